// Library records from outside: any bytes imported as a library must either be refused with
// a kvx::Error or give a library whose export imports back to the same names and bytes.
// Files that hold records themselves are opened too, by a work list rather than recursion,
// with the total work bounded by a multiple of the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "archive/PCKLibraryClass.h"
#include "core/Error.h"

using namespace kvx;

namespace {

void requireSame(PCKLibraryClass& a, PCKLibraryClass& b) {
  if (a.LibraryName != b.LibraryName || a.LibraryFilesGroup->Count != b.LibraryFilesGroup->Count) std::abort();
  for (Long i = 1; i <= a.LibraryFilesGroup->Count; ++i) {
    auto fa = a.LibraryFile_ByIndex(i);
    auto fb = b.LibraryFile_ByIndex(i);
    const auto ba = fa->Bytes();
    const auto bb = fb->Bytes();
    if (fa->Filename != fb->Filename || ba.size() != bb.size() || !std::equal(ba.begin(), ba.end(), bb.begin())) {
      std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto record = MakeRef<PCKFileClass>();
  record->SetContents(std::span<const Byte>(data, size));
  std::vector<Ref<PCKFileClass>> work{record};
  std::size_t budget = 8 * size + 4096;
  while (!work.empty()) {
    Ref<PCKFileClass> file = work.back();
    work.pop_back();
    const std::size_t cost = file->Bytes().size() + 1;
    if (cost > budget) break;
    budget -= cost;
    Ref<PCKLibraryClass> library;
    try {
      library = file->GetContainedLibrary();
    } catch (const Error&) {
      continue;
    }
    auto again = library->ExportToPCKFile()->GetContainedLibrary();
    requireSame(*library, *again);
    for (Long i = 1; i <= library->LibraryFilesGroup->Count; ++i) work.push_back(library->LibraryFile_ByIndex(i));
  }
  return 0;
}

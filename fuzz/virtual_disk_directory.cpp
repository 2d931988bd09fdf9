// Library files on disk read piecewise by the virtual disk: any file either is refused with
// a kvx::Error or lists a directory that agrees with reading the same bytes as a whole
// library, and every listed file fetched alone has the bytes the whole library holds.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "archive/PCKLibraryClass.h"
#include "archive/PCKVirtualDiskClass.h"
#include "core/Error.h"
#include "core/StringUtil.h"
#include "storage/ByteStore.h"

using namespace kvx;

namespace {
// The one scratch disk file of this process, removed when the process ends.
struct ScratchFile {
  std::string path = "/tmp/kvx-fuzz-virtual-disk-" + std::to_string(::getpid()) + ".pck";
  ~ScratchFile() { std::remove(path.c_str()); }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const ScratchFile scratch;
  const std::string& path = scratch.path;
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);
  } else {
    std::abort();
  }
  auto disk = MakeRef<PCKVirtualDiskClass>();
  try {
    disk->SetDiskFile(FromUtf8(path));
  } catch (const Error&) {
    return 0;
  }
  auto record = MakeRef<PCKFileClass>();
  record->SetContents(std::span<const Byte>(data, size));
  auto library = record->GetContainedLibrary();  // must accept what the disk accepted
  if (library->LibraryFilesGroup->Count != disk->Contents->Count) std::abort();

  const Long checked = std::min<Long>(disk->Contents->Count, 32);
  for (Long i = 1; i <= checked; ++i) {
    const String name = disk->Contents->Value(i).RawString();
    // The disk shows names as stored while the library reads the sentinel as empty, so the
    // sentinel and a stored empty name are the same name to one and different to the other.
    if (name.empty() || EqualsIgnoreCase(name, ByteStore::kNullString)) continue;
    auto fetched = disk->StoredFile(name);
    auto whole = library->LibraryFile_ByFileName(name);
    if (!fetched || !whole) std::abort();
    const auto a = fetched->Bytes();
    const auto b = whole->Bytes();
    if (a.size() != b.size() || !std::equal(a.begin(), a.end(), b.begin())) std::abort();
  }
  return 0;
}

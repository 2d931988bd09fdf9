// Storage throughput: value puts, library export and import beside a plain memcpy of the
// same bytes, and fetching one small file from a 1 GiB library file through a virtual disk.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "archive/PCKLibraryClass.h"
#include "archive/PCKVirtualDiskClass.h"
#include "core/StringUtil.h"
#include "storage/DiskFile.h"

using namespace kvx;

namespace {

void PutVariableLong(benchmark::State& state) {
  const auto n = static_cast<std::int32_t>(state.range(0));
  for (auto _ : state) {
    auto file = MakeRef<PCKFileClass>();
    file->LockFile(LM_WRITE);
    for (std::int32_t i = 0; i < n; ++i) file->PutVariable(Variant(i));
    benchmark::DoNotOptimize(file->Size);
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(PutVariableLong)->Arg(1'000'000)->Arg(10'000'000)->Unit(benchmark::kMillisecond);

// files x bytes: 10,000 files of 1 KiB, or one file of 256 MiB.
Ref<PCKLibraryClass> makeLibrary(std::int64_t files, std::int64_t bytes) {
  auto lib = MakeRef<PCKLibraryClass>();
  for (std::int64_t i = 0; i < files; ++i) {
    auto f = lib->CreateBlankFile();
    f->Filename = FromUtf8("file" + std::to_string(i) + ".dat");
    f->Allocate(static_cast<Long>(bytes));
    std::memset(reinterpret_cast<void*>(f->GetPointerToContents()), static_cast<int>(i & 0xFF),
                static_cast<std::size_t>(bytes));
  }
  return lib;
}

void LibraryExport(benchmark::State& state) {
  auto lib = makeLibrary(state.range(0), state.range(1));
  for (auto _ : state) {
    auto record = lib->ExportToPCKFile();
    benchmark::DoNotOptimize(record->Size);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0) * state.range(1));
}

void LibraryImport(benchmark::State& state) {
  auto record = makeLibrary(state.range(0), state.range(1))->ExportToPCKFile();
  for (auto _ : state) {
    auto lib = record->GetContainedLibrary();
    benchmark::DoNotOptimize(lib->LibraryFilesGroup->Count);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0) * state.range(1));
}

// Import followed by opening every file: an import makes its files when first asked for, so
// this is the whole cost of a game that reads every file of the library.
void LibraryImportAndOpenAll(benchmark::State& state) {
  auto record = makeLibrary(state.range(0), state.range(1))->ExportToPCKFile();
  for (auto _ : state) {
    auto lib = record->GetContainedLibrary();
    const Long count = lib->LibraryFilesGroup->Count;
    for (Long i = 1; i <= count; ++i) benchmark::DoNotOptimize(lib->LibraryFile_ByIndex(i)->Size);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0) * state.range(1));
}

// The same bytes copied by memcpy into a new allocation, as export and import must allocate.
void MemcpyFresh(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0) * state.range(1));
  std::vector<Byte> source(n, 1);
  for (auto _ : state) {
    std::unique_ptr<Byte[]> dest(new Byte[n]);
    std::memcpy(dest.get(), source.data(), n);
    benchmark::DoNotOptimize(dest.get());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(n));
}

// The same bytes copied into a destination that is already mapped: the fastest copy there is.
void MemcpyWarm(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0) * state.range(1));
  std::vector<Byte> source(n, 1), dest(n, 0);
  for (auto _ : state) {
    std::memcpy(dest.data(), source.data(), n);
    benchmark::DoNotOptimize(dest.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(n));
}

#define KVX_LIBRARY_SHAPES ->Args({10'000, 1024})->Args({1, 256 << 20})->Unit(benchmark::kMillisecond)
BENCHMARK(LibraryExport) KVX_LIBRARY_SHAPES;
BENCHMARK(LibraryImport) KVX_LIBRARY_SHAPES;
BENCHMARK(LibraryImportAndOpenAll) KVX_LIBRARY_SHAPES;
BENCHMARK(MemcpyFresh) KVX_LIBRARY_SHAPES;
BENCHMARK(MemcpyWarm) KVX_LIBRARY_SHAPES;

// A library record nested depth levels deep: each level a library "level" holding one file
// "inner", the next level's record; the innermost holds one byte. Written straight as bytes,
// outermost header first, because exporting level by level would itself copy every inner
// level again.
std::vector<Byte> nestedRecord(std::int64_t depth) {
  std::vector<Byte> header;
  ByteStore::AppendString(header, u"level");
  ByteStore::AppendLong(header, 1);
  ByteStore::AppendString(header, u"inner");
  std::vector<Byte> core;
  ByteStore::AppendString(core, u"core");
  ByteStore::AppendLong(core, 1);
  ByteStore::AppendString(core, u"leaf");
  ByteStore::AppendLong(core, 1);
  core.push_back(42);
  const auto perLevel = static_cast<std::int64_t>(header.size()) + 4;
  std::vector<Byte> out;
  out.reserve(static_cast<std::size_t>(depth * perLevel) + core.size());
  for (std::int64_t level = depth; level >= 1; --level) {
    out.insert(out.end(), header.begin(), header.end());
    ByteStore::AppendLong(out,
                          static_cast<std::int32_t>((level - 1) * perLevel + static_cast<std::int64_t>(core.size())));
  }
  out.insert(out.end(), core.begin(), core.end());
  return out;
}

// Opening every level of a nested chain, outermost first, as a reader of nested libraries
// does: the cost should grow with the record's length, not with its square.
void NestedLibraryWalk(benchmark::State& state) {
  const std::vector<Byte> bytes = nestedRecord(state.range(0));
  for (auto _ : state) {
    auto file = MakeRef<PCKFileClass>(u"outer", std::vector<Byte>(bytes));
    std::int64_t levels = 0;
    Ref<PCKLibraryClass> lib = file->GetContainedLibrary();
    while (lib->LibraryName == u"level") {
      lib = lib->LibraryFile_ByIndex(1)->GetContainedLibrary();
      ++levels;
    }
    if (levels != state.range(0)) state.SkipWithError("the chain did not open to its end");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(NestedLibraryWalk)->Arg(5'000)->Arg(50'000)->Unit(benchmark::kMillisecond);

// A library file of 1 GiB + 1 KiB: a sparse 1 GiB file, then the 1 KiB file fetched.
class HugeLibraryFile {
 public:
  HugeLibraryFile() {
    path_ = (std::filesystem::temp_directory_path() / ("kvx-bench-" + std::to_string(::getpid()) + ".pck")).string();
    std::vector<Byte> dir;
    ByteStore::AppendString(dir, u"Huge");
    ByteStore::AppendLong(dir, 2);
    ByteStore::AppendString(dir, u"big.raw");
    ByteStore::AppendLong(dir, 1 << 30);
    ByteStore::AppendString(dir, u"small.bin");
    ByteStore::AppendLong(dir, 1024);
    const std::vector<Byte> small(1024, 7);
    const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const bool ok = fd >= 0 && ::pwrite(fd, dir.data(), dir.size(), 0) == static_cast<ssize_t>(dir.size()) &&
                    ::pwrite(fd, small.data(), small.size(), static_cast<off_t>(dir.size()) + (1 << 30)) == 1024;
    if (fd >= 0) ::close(fd);
    if (!ok) throw std::runtime_error("cannot write " + path_);
  }
  ~HugeLibraryFile() { std::filesystem::remove(path_); }
  String Path() const { return FromUtf8(path_); }

 private:
  std::string path_;
};

void StoredFileFromHugeLibrary(benchmark::State& state) {
  HugeLibraryFile huge;
  auto disk = MakeRef<PCKVirtualDiskClass>();
  disk->SetDiskFile(huge.Path());
  const std::uint64_t before = DiskFile::BytesRead();
  for (auto _ : state) {
    auto file = disk->StoredFile(u"small.bin");
    benchmark::DoNotOptimize(file->Size);
  }
  state.counters["disk_bytes_read_per_call"] =
      static_cast<double>(DiskFile::BytesRead() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(StoredFileFromHugeLibrary)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

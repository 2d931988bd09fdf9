/*
 * Checks a disk object that serves named files out of one library file. Each test writes a real
 * file into a temporary directory, as a saved library or as raw bytes, and points the disk at it
 * with SetDiskFile, which reads the names into Contents. Later calls go back to the file itself,
 * so the tests compare the mirrored names, the fetched bytes and what is left on disk.
 */
#include "archive/PCKVirtualDiskClass.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "archive/PCKLibraryClass.h"
#include "core/ClassRegistry.h"
#include "storage/DiskFile.h"
#include "storage/StorageTestSupport.h"

namespace kvx::test {
namespace {

// Copies the names in directory order, so tests compare order as well as membership. Contents
// counts from 1.
std::vector<String> Listed(const PCKVirtualDiskClass& disk) {
  std::vector<String> names;
  for (Long i = 1; i <= disk.Contents->Count; ++i) names.push_back(disk.Contents->Value(i).RawString());
  return names;
}

// Starts each test with a holding 3 bytes, then b holding 5; the expected lists below depend on
// that order.
class VirtualDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    auto lib = MakeRef<PCKLibraryClass>();
    lib->LibraryName = u"L";
    lib->LibraryFilesGroup->Add(FileOf(u"a", B({1, 2, 3})));
    lib->LibraryFilesGroup->Add(FileOf(u"b", B({4, 5, 6, 7, 8})));
    lib->SavePCKLibrary(path());
    disk->SetDiskFile(path());
  }
  String path() const { return dir.Path("disk.pck"); }

  TempDir dir;
  Ref<PCKVirtualDiskClass> disk = MakeRef<PCKVirtualDiskClass>();
};

TEST_F(VirtualDisk, MirrorsTheDirectory) {
  EXPECT_EQ(Listed(*disk), (std::vector<String>{u"a", u"b"}));
  EXPECT_EQ(disk->LibraryName, u"L");
}

// The lookup ignores case, and the result carries the name as asked for: B finds the stored b but
// comes back as B. An unknown name gives Nothing without an error.
TEST_F(VirtualDisk, StoredFileReadsOneFileNamedAsAsked) {
  auto b = disk->StoredFile(u"B");
  ASSERT_FALSE(b.IsNothing());
  EXPECT_EQ(b->Filename, u"B");
  EXPECT_EQ(Held(*b), B({4, 5, 6, 7, 8}));
  EXPECT_EQ(b->FilePosition, 1);
  EXPECT_EQ(b->Locked, kFalse);
  EXPECT_TRUE(disk->StoredFile(u"c").IsNothing());
}

// Replacing drops the old entry and appends the new one, so a, b becomes b, a, and the bytes of b
// must survive the shift.
TEST_F(VirtualDisk, StoreFileReplacesAndMovesTheFileToTheEnd) {
  disk->StoreFile(FileOf(u"a", B({9, 9})));
  EXPECT_EQ(Listed(*disk), (std::vector<String>{u"b", u"a"}));
  EXPECT_EQ(Held(*disk->StoredFile(u"a")), B({9, 9}));
  EXPECT_EQ(Held(*disk->StoredFile(u"b")), B({4, 5, 6, 7, 8}));
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"disk.pck"});  // no scratch file left
}

// StoreFile only replaces: a name missing from the directory is neither added nor reported as an
// error.
TEST_F(VirtualDisk, StoreFileOfANewNameLeavesTheDiskAsItWas) {
  const Bytes before = dir.Read("disk.pck");
  disk->StoreFile(FileOf(u"c", B({1})));
  EXPECT_EQ(dir.Read("disk.pck"), before);
  EXPECT_EQ(Listed(*disk), (std::vector<String>{u"a", u"b"}));
}

TEST_F(VirtualDisk, DeleteFileRemovesTheFirstMatch) {
  disk->DeleteFile(u"A");
  EXPECT_EQ(Listed(*disk), std::vector<String>{u"b"});
  EXPECT_TRUE(disk->StoredFile(u"a").IsNothing());
  disk->DeleteFile(u"zzz");
  EXPECT_EQ(Listed(*disk), std::vector<String>{u"b"});
}

TEST_F(VirtualDisk, AFailedLoadKeepsTheDirectoryMirror) {
  // The file vanishes after its names were read, so StoreFile fails on loading it. Contents keeps
  // a, b here, whereas a failed SetDiskFile leaves it empty.
  std::filesystem::remove(dir.Native("disk.pck"));
  ExpectError(ErrorNumber::FileNotFound, "disk.pck", [&] { disk->StoreFile(FileOf(u"a", B({1}))); });
  EXPECT_EQ(Listed(*disk), (std::vector<String>{u"a", u"b"}));
}

TEST_F(VirtualDisk, AFailedRewriteLeavesTheDiskFileWhole) {
  const Bytes before = dir.Read("disk.pck");
  {
    // The limit holds only inside the braces. Both rewrites fail under it, and the checks that
    // follow require the old bytes, the old list and no scratch file.
    FileSizeLimit limit(16);
    ExpectError(ErrorNumber::DeviceIoError, "disk.pck", [&] { disk->StoreFile(FileOf(u"a", B({9, 9}))); });
    ExpectError(ErrorNumber::DeviceIoError, "disk.pck", [&] { disk->DeleteFile(u"a"); });
  }
  EXPECT_EQ(dir.Read("disk.pck"), before);
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"disk.pck"});
  EXPECT_EQ(Listed(*disk), (std::vector<String>{u"a", u"b"}));
}

TEST(VirtualDiskDirectory, ListsMoreThan255FilesAndNamesAsStored) {
  TempDir dir;
  auto lib = MakeRef<PCKLibraryClass>();
  lib->LibraryName = u"";
  // Each file holds the low byte of its number, so f257 holds 257 & 0xFF = 1.
  for (int i = 0; i < 300; ++i) lib->LibraryFilesGroup->Add(FileOf(FromUtf8("f" + std::to_string(i)), B({i & 0xFF})));
  lib->LibraryFilesGroup->Add(FileOf(u"", B({7})));
  lib->SavePCKLibrary(dir.Path("many.pck"));
  auto disk = MakeRef<PCKVirtualDiskClass>();
  disk->SetDiskFile(dir.Path("many.pck"));
  ASSERT_EQ(disk->Contents->Count, 301);
  // Positions count from 1, so f299 sits at 300 and the file added after the loop at 301.
  EXPECT_EQ(disk->Contents->Value(300).RawString(), u"f299");
  EXPECT_EQ(disk->Contents->Value(301).RawString(), u"KVX_NULLSTRING");
  EXPECT_EQ(disk->LibraryName, u"KVX_NULLSTRING");
  EXPECT_EQ(Held(*disk->StoredFile(u"F257")), B({257 & 0xFF}));
  EXPECT_EQ(Held(*disk->StoredFile(u"KVX_NULLSTRING")), B({7}));
}

TEST(VirtualDiskDirectory, NamesOfLengthZeroShowEmpty) {
  TempDir dir;
  // In order: library name length 0, file count 1, file name length 0, contents length 1, then the
  // one content byte.
  dir.Write("zero.pck", Cat({LongBytes(0), LongBytes(1), LongBytes(0), LongBytes(1), B({4})}));
  auto disk = MakeRef<PCKVirtualDiskClass>();
  disk->SetDiskFile(dir.Path("zero.pck"));
  EXPECT_EQ(disk->LibraryName, u"");
  EXPECT_EQ(Listed(*disk), std::vector<String>{u""});
  EXPECT_EQ(Held(*disk->StoredFile(u"")), B({4}));
}

TEST(VirtualDiskDirectory, DamagedOrMissingDiskFilesAreRefused) {
  TempDir dir;
  auto disk = MakeRef<PCKVirtualDiskClass>();
  ExpectError(ErrorNumber::InvalidArgument, "SetDiskFile", [&] { disk->StoredFile(u"a"); });
  dir.Write("good.pck", Cat({StringBytes("L"), LongBytes(1), StringBytes("a"), LongBytes(1), B({5})}));
  disk->SetDiskFile(dir.Path("good.pck"));
  ASSERT_EQ(disk->Contents->Count, 1);

  struct Case {
    const char* name;
    Bytes stored;
    Long number;
    const char* fragment;
  };
  // The cases are a count of 3 with one incomplete entry, 10 content bytes promised but 1 present,
  // a name length of 1, which is odd, and no bytes at all.
  const Case cases[] = {
      {"a directory past the end", Cat({StringBytes("L"), LongBytes(3), StringBytes("a")}),
       ErrorNumber::InvalidFileFormat, "file count 3"},
      {"contents past the end", Cat({StringBytes("L"), LongBytes(1), StringBytes("a"), LongBytes(10), B({5})}),
       ErrorNumber::InvalidFileFormat, "contents of entry 1"},
      {"an odd name", Cat({LongBytes(1), B({0x41}), LongBytes(0)}), ErrorNumber::InvalidFileFormat, "odd"},
      {"an empty file", {}, ErrorNumber::InvalidFileFormat, "library name"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dir.Write("bad.pck", c.stored);
    // Loading the good file first puts one name in Contents, so the count of 0 below must come
    // from the failed load.
    disk->SetDiskFile(dir.Path("good.pck"));
    ExpectError(c.number, c.fragment, [&] { disk->SetDiskFile(dir.Path("bad.pck")); });
    EXPECT_EQ(disk->Contents->Count, 0);  // emptied before the read
    // The failed path stays set, so the fetch reads the bad file and meets the same error.
    ExpectError(c.number, c.fragment, [&] { disk->StoredFile(u"a"); });
  }
  disk->SetDiskFile(dir.Path("good.pck"));
  ExpectError(ErrorNumber::FileNotFound, "missing.pck", [&] { disk->SetDiskFile(dir.Path("missing.pck")); });
  EXPECT_EQ(disk->Contents->Count, 0);
}

// A library file of more than 1 GiB whose first file is a sparse 1 GiB block: fetching the
// small file after it must read the directory and those 1,024 bytes, nothing more.
TEST(VirtualDiskDirectory, StoredFileReadsOnlyTheDirectoryAndThatFile) {
  TempDir dir;
  constexpr std::int64_t kBig = std::int64_t{1} << 30;
  // Contents follow the directory in the same order, so small.bin starts at dirEnd + kBig - 1,
  // right after big.raw, and tail starts 1,024 bytes later.
  const Bytes directory = Cat({StringBytes("Huge"), LongBytes(3), StringBytes("big.raw"), LongBytes(kBig - 1),
                               StringBytes("small.bin"), LongBytes(1024), StringBytes("tail"), LongBytes(3)});
  Bytes small(1024);
  // The pattern repeats only every 256 bytes, so a read from a slightly wrong offset would not
  // match.
  for (std::size_t i = 0; i < small.size(); ++i) small[i] = static_cast<Byte>(i * 7);
  const std::string native = dir.Native("huge.pck");
  {
    const int fd = ::open(native.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    const auto dirEnd = static_cast<off_t>(directory.size());
    ASSERT_EQ(::pwrite(fd, directory.data(), directory.size(), 0), static_cast<ssize_t>(directory.size()));
    // Nothing is written for big.raw; jumping over it leaves a hole in the file.
    ASSERT_EQ(::pwrite(fd, small.data(), small.size(), dirEnd + kBig - 1), 1024);
    ASSERT_EQ(::pwrite(fd, "xyz", 3, dirEnd + kBig - 1 + 1024), 3);
    ::close(fd);
  }
  auto disk = MakeRef<PCKVirtualDiskClass>();
  std::uint64_t before = DiskFile::BytesRead();
  disk->SetDiskFile(FromUtf8(native));
  EXPECT_EQ(DiskFile::BytesRead() - before, directory.size());
  EXPECT_EQ(Listed(*disk), (std::vector<String>{u"big.raw", u"small.bin", u"tail"}));

  before = DiskFile::BytesRead();
  auto file = disk->StoredFile(u"SMALL.BIN");
  // A fetch reads the directory again before the contents, and an absent name costs the directory
  // alone.
  EXPECT_EQ(DiskFile::BytesRead() - before, directory.size() + 1024);
  EXPECT_EQ(Held(*file), small);
  EXPECT_EQ(file->Filename, u"SMALL.BIN");

  before = DiskFile::BytesRead();
  EXPECT_TRUE(disk->StoredFile(u"absent").IsNothing());
  EXPECT_EQ(DiskFile::BytesRead() - before, directory.size());
}

TEST(VirtualDiskDirectory, ByNameMembersReachTheSameOperations) {
  TempDir dir;
  auto lib = MakeRef<PCKLibraryClass>();
  lib->LibraryFilesGroup->Add(FileOf(u"x", B({1})));
  lib->SavePCKLibrary(dir.Path("d.pck"));
  ObjectRef obj = ClassRegistry::Create(u"KVX.PCKVirtualDiskClass");
  Variant path(dir.Path("d.pck"));
  obj->Invoke(u"SetDiskFile", std::span<Variant>(&path, 1));
  EXPECT_EQ(obj->GetProperty(u"LibraryName").RawString(), u"NONAME");
  Variant name(u"X");
  Variant got = obj->Invoke(u"StoredFile", std::span<Variant>(&name, 1));
  EXPECT_EQ(got.ToObjectOf<PCKFileClass>()->Size, 1);
}

}  // namespace
}  // namespace kvx::test

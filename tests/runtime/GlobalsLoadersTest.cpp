// The global entry object's loaders of packed files, called by name as a game calls them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "core/Error.h"
#include "core/StringUtil.h"
#include "runtime/GlobalsClass.h"

namespace kvx {
namespace {

class LoadersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's own name is part of the directory, so tests of this fixture do not share files.
    dir_ = std::filesystem::temp_directory_path() /
           ("kvx_loaders_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Leftovers of a run that never reached TearDown are cleared first, since an extra file would
    // be imported too.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_ / "sub");
    std::ofstream(dir_ / "a.txt", std::ios::binary) << "alpha";
    std::ofstream(dir_ / "b.bin", std::ios::binary) << "bb";
    // A file one level down, there to show that the import does not descend into directories.
    std::ofstream(dir_ / "sub" / "inner", std::ios::binary) << "not taken";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  // Appending an empty name to a filesystem path adds a trailing separator, so path("") is the
  // directory with its separator. The import test relies on this for its first form.
  String path(const std::string& name = "") const { return FromUtf8((dir_ / name).string()); }

  std::filesystem::path dir_;
};

TEST_F(LoadersTest, LoadPCKFileReadsTheBytesAndTakesTheFileName) {
  std::vector<Variant> args{Variant(path("a.txt"))};
  Ref<PCKFileClass> f = RefCast<PCKFileClass>(Globals().Invoke(u"LoadPCKFile", args).ToObject());
  ASSERT_TRUE(f);
  EXPECT_EQ(f->Size, 5);
  // Only the last component of the path is kept as the name, not the directory that was passed in.
  EXPECT_EQ(f->Filename, u"a.txt");
  std::vector<Variant> missing{Variant(path("nothing-here"))};
  EXPECT_THROW(Globals().Invoke(u"LoadPCKFile", missing), Error);
}

TEST_F(LoadersTest, ImportDirectoryTakesPlainFilesWithOrWithoutTheSeparator) {
  for (const String& p : {path(""), FromUtf8(dir_.string())}) {  // with and without a trailing separator
    Ref<PCKLibraryClass> lib = Globals().ImportDirectoryToPCKLibrary(p);
    ASSERT_TRUE(lib);
    ASSERT_TRUE(lib->LibraryFile_ByFileName(u"a.txt"));
    ASSERT_TRUE(lib->LibraryFile_ByFileName(u"B.BIN"));  // names ignore letter case
    EXPECT_EQ(lib->LibraryFile_ByFileName(u"b.bin")->Size, 2);
    EXPECT_FALSE(lib->LibraryFile_ByFileName(u"sub"));
    EXPECT_FALSE(lib->LibraryFile_ByFileName(u"inner"));
  }
}

TEST_F(LoadersTest, LoadPCKLibraryReadsWhatSavePCKLibraryWrote) {
  // The library is built from disk, written and read back, so the size of 5 for "alpha" has to
  // survive both the import and the round trip.
  Ref<PCKLibraryClass> lib = Globals().ImportDirectoryToPCKLibrary(path(""));
  lib->SavePCKLibrary(path("lib.pck"));
  std::vector<Variant> args{Variant(path("lib.pck"))};
  Ref<PCKLibraryClass> back = RefCast<PCKLibraryClass>(Globals().Invoke(u"LoadPCKLibrary", args).ToObject());
  ASSERT_TRUE(back);
  ASSERT_TRUE(back->LibraryFile_ByFileName(u"a.txt"));
  EXPECT_EQ(back->LibraryFile_ByFileName(u"a.txt")->Size, 5);
  // The file exists, so the error comes from its contents and not from a failed open.
  EXPECT_THROW(Globals().LoadPCKLibrary(path("a.txt")), Error);  // not a library record
}

}  // namespace
}  // namespace kvx

#include "archive/PCKLibraryClass.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>

#include "AllocationWatch.h"
#include "core/ClassRegistry.h"
#include "storage/StorageTestSupport.h"

namespace kvx::test {
namespace {

Ref<PCKLibraryClass> LibraryOf(const char16_t* name, std::initializer_list<Ref<PCKFileClass>> files) {
  auto lib = MakeRef<PCKLibraryClass>();
  lib->LibraryName = name;
  for (const auto& f : files) lib->LibraryFilesGroup->Add(f);
  return lib;
}

std::vector<String> Names(const PCKLibraryClass& lib) {
  std::vector<String> names;
  for (Long i = 1; i <= lib.LibraryFilesGroup->Count; ++i) names.push_back(lib.LibraryFile_ByIndex(i)->Filename);
  return names;
}

Ref<PCKFileClass> RecordFile(const Bytes& record) { return FileOf(u"record", record); }

// ---- the record, byte for byte -----------------------------------------------------------

struct RecordCase {
  const char* name;
  std::function<Ref<PCKLibraryClass>()> build;
  Bytes record;
};

std::vector<RecordCase> RecordCases() {
  return {
      {"a new library: NONAME and a count of 0, 20 bytes", [] { return MakeRef<PCKLibraryClass>(); },
       Cat({B({0x0C, 0, 0, 0}), Utf16("NONAME"), B({0, 0, 0, 0})})},
      {"library L with file a",
       [] {
         return LibraryOf(u"L", {FileOf(u"a", B({1, 2, 3}))});
       },
       B({0x02, 0, 0, 0, 0x4C, 0, 0x01, 0, 0, 0, 0x02, 0, 0, 0, 0x61, 0, 0x03, 0, 0, 0, 0x01, 0x02, 0x03})},
      {"an empty name is stored as the sentinel", [] { return LibraryOf(u"", {}); },
       Cat({StringBytes("KVX_NULLSTRING"), LongBytes(0)})},
      {"an empty file has a directory entry and no content",
       [] {
         return LibraryOf(u"L", {FileOf(u"e", {}), FileOf(u"f", B({9}))});
       },
       Cat({StringBytes("L"), LongBytes(2), StringBytes("e"), LongBytes(0), StringBytes("f"), LongBytes(1), B({9})})},
      {"contents follow the directory in order",
       [] {
         return LibraryOf(u"Lib", {FileOf(u"x", B({1, 2})), FileOf(u"", B({3})), FileOf(u"yy", B({4, 5, 6}))});
       },
       Cat({StringBytes("Lib"), LongBytes(3), StringBytes("x"), LongBytes(2), StringBytes("KVX_NULLSTRING"),
            LongBytes(1), StringBytes("yy"), LongBytes(3), B({1, 2, 3, 4, 5, 6})})},
  };
}

TEST(PCKLibraryRecord, ExportsEveryLayoutByteForByteAndImportsItBack) {
  for (const auto& c : RecordCases()) {
    SCOPED_TRACE(c.name);
    auto lib = c.build();
    auto file = lib->ExportToPCKFile();
    EXPECT_EQ(Held(*file), c.record);
    EXPECT_EQ(file->Filename, lib->LibraryName);
    EXPECT_EQ(file->FilePosition, 1);
    EXPECT_EQ(file->Locked, kFalse);

    auto back = MakeRef<PCKLibraryClass>();
    back->ImportPCKLibrary(file);
    EXPECT_EQ(back->LibraryName, lib->LibraryName);
    ASSERT_EQ(back->LibraryFilesGroup->Count, lib->LibraryFilesGroup->Count);
    for (Long i = 1; i <= lib->LibraryFilesGroup->Count; ++i) {
      EXPECT_EQ(back->LibraryFile_ByIndex(i)->Filename, lib->LibraryFile_ByIndex(i)->Filename);
      EXPECT_EQ(Held(*back->LibraryFile_ByIndex(i)), Held(*lib->LibraryFile_ByIndex(i)));
      EXPECT_NE(back->LibraryFile_ByIndex(i), lib->LibraryFile_ByIndex(i));  // new objects
    }
  }
}

TEST(PCKLibraryRecord, LargeFilesTravelByteForByte) {
  // Blocks of megabytes take another copy path; odd sizes and offsets exercise its edges.
  Bytes big((5 << 20) + 37);
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<Byte>((i * 2654435761u) >> 13);
  auto lib = LibraryOf(u"Lib", {FileOf(u"x", B({1, 2, 3})), FileOf(u"big", big), FileOf(u"y", B({4}))});
  auto record = lib->ExportToPCKFile();
  const Bytes directory = Cat({StringBytes("Lib"), LongBytes(3), StringBytes("x"), LongBytes(3), StringBytes("big"),
                               LongBytes(static_cast<std::int32_t>(big.size())), StringBytes("y"), LongBytes(1)});
  const Bytes expected = Cat({directory, B({1, 2, 3}), big, B({4})});
  EXPECT_TRUE(Held(*record) == expected);
  auto back = record->GetContainedLibrary();
  EXPECT_TRUE(Held(*back->LibraryFile_ByIndex(2)) == big);
  EXPECT_EQ(Held(*back->LibraryFile_ByIndex(3)), B({4}));
  auto grown = FileOf(u"g", B({9, 8, 7}));
  grown->AddPCKFileContents(back->LibraryFile_ByIndex(2));
  EXPECT_TRUE(Held(*grown) == Cat({B({9, 8, 7}), big}));
}

TEST(PCKLibraryRecord, ImportReplacesTheLibraryAndLeavesTheFileUnlocked) {
  auto old = FileOf(u"old", B({1}));
  auto lib = LibraryOf(u"Before", {old});
  auto record = LibraryOf(u"After", {FileOf(u"n1", B({2})), FileOf(u"n2", B({3}))})->ExportToPCKFile();
  record->LockFile(LM_READ);
  record->FilePosition = 7;
  lib->ImportPCKLibrary(record);
  EXPECT_EQ(lib->LibraryName, u"After");
  EXPECT_EQ(Names(*lib), (std::vector<String>{u"n1", u"n2"}));
  EXPECT_EQ(record->FilePosition, 1);
  EXPECT_EQ(record->Locked, kFalse);
  EXPECT_EQ(record->LockMode, LM_NONE);
  EXPECT_EQ(Held(*old), B({1}));  // taken out before, still valid

  // A library may import one of its own files.
  auto self = LibraryOf(u"S", {});
  self->LibraryFilesGroup->Add(LibraryOf(u"Inner", {FileOf(u"i", B({7}))})->ExportToPCKFile());
  self->ImportFrom(*self->LibraryFile_ByIndex(1));
  EXPECT_EQ(self->LibraryName, u"Inner");
  EXPECT_EQ(Names(*self), std::vector<String>{u"i"});
}

TEST(PCKLibraryRecord, GetContainedLibraryReadsAFileAsALibrary) {
  auto record = LibraryOf(u"L", {FileOf(u"a", B({1, 2, 3}))})->ExportToPCKFile();
  record->FilePosition = 5;
  auto lib = record->GetContainedLibrary();
  EXPECT_EQ(lib->LibraryName, u"L");
  EXPECT_EQ(Held(*lib->LibraryFile_ByFileName(u"A")), B({1, 2, 3}));
  EXPECT_EQ(record->FilePosition, 1);
}

TEST(PCKLibraryRecord, DamagedRecordsAreRefusedAndChangeNothing) {
  const Bytes noname = StringBytes("NONAME");
  struct Case {
    const char* name;
    Bytes record;
    const char* fragment;
  };
  const Case cases[] = {
      {"a count of 2147483647 in 20 bytes", Cat({noname, LongBytes(0x7FFFFFFF)}), "file count 2147483647"},
      {"a negative count", Cat({noname, LongBytes(-1)}), "file count -1 is negative"},
      {"no count at all", noname, "file count"},
      {"an empty file", {}, "library name"},
      {"a negative name length", LongBytes(-2), "negative"},
      {"an odd name length", Cat({LongBytes(3), B({0x41, 0, 0}), LongBytes(0)}), "odd"},
      {"a name past the end", Cat({LongBytes(100), Utf16("AB")}), "runs past the end"},
      {"an entry name past the end", Cat({noname, LongBytes(1), LongBytes(0x7FFFFFF0), LongBytes(0)}),
       "name of entry 1"},
      {"a negative size", Cat({noname, LongBytes(1), StringBytes("a"), LongBytes(-5)}), "size of entry 1 is negative"},
      {"a size past the end", Cat({noname, LongBytes(1), StringBytes("a"), LongBytes(4), B({1, 2, 3})}),
       "contents of entry 1"},
      {"a second size past the end",
       Cat({noname, LongBytes(2), StringBytes("a"), LongBytes(1), StringBytes("b"), LongBytes(0x7FFFFFFF), B({1, 2})}),
       "contents of entry 2"},
      {"a directory cut short", Cat({noname, LongBytes(2), StringBytes("a"), LongBytes(1), StringBytes("b")}),
       "size of entry 2"},
  };
  {
    // The watch sees what a sound record of three 1 MiB files allocates once its files are
    // opened, so it would see a big one. (Each is a third of the record, so it is copied
    // rather than shared.)
    auto big = LibraryOf(u"Big", {FileOf(u"m", Bytes(1 << 20, 1)), FileOf(u"n", Bytes(1 << 20, 2)),
                                  FileOf(u"o", Bytes(1 << 20, 3))})
                   ->ExportToPCKFile();
    AllocationWatch watch;
    EXPECT_EQ(Names(*big->GetContainedLibrary()), (std::vector<String>{u"m", u"n", u"o"}));
    EXPECT_GE(watch.Largest(), 1u << 20);
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto lib = LibraryOf(u"Kept", {FileOf(u"k", B({1}))});
    auto record = RecordFile(c.record);
    record->FilePosition = 3;
    {
      AllocationWatch watch;
      ExpectError(ErrorNumber::InvalidFileFormat, c.fragment, [&] { lib->ImportPCKLibrary(record); });
      EXPECT_LT(watch.Largest(), 64u * 1024u) << "a damaged record allocated " << watch.Largest() << " bytes";
    }
    EXPECT_EQ(lib->LibraryName, u"Kept");
    EXPECT_EQ(Names(*lib), std::vector<String>{u"k"});
    EXPECT_EQ(record->FilePosition, 3);
  }
}

// A damaged name reaches the description quoted, escaped and cut short, so the description
// holds every byte it was built with (a raw NUL would end what() there).
TEST(PCKLibraryRecord, StoredNamesInDescriptionsAreQuotedEscapedAndBounded) {
  struct Case {
    const char* name;
    String stored;
    std::string shown;
  };
  const Case cases[] = {
      {"plain", u"Tree.x", "'Tree.x'"},
      {"NUL and controls", String(u"a\0b\r\n", 5), "'a\\x00b\\x0D\\x0A'"},
      {"quote and backslash", u"it's\\", "'it\\x27s\\x5C'"},
      {"beyond ASCII", u"\u00E9\u4E2D\uFFFF", "'\\xE9\\u4E2D\\uFFFF'"},
      {"long", String(100, u'n'), "'" + std::string(40, 'n') + "...'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes record = Held(*LibraryOf(u"L", {FileOf(c.stored, B({1, 2}))})->ExportToPCKFile());
    record.pop_back();  // the contents of entry 1 now run past the end
    try {
      MakeRef<PCKLibraryClass>()->ImportPCKLibrary(RecordFile(record));
      ADD_FAILURE() << "the damaged record was read";
    } catch (const Error& e) {
      const std::string what = e.what();
      EXPECT_NE(what.find("contents of entry 1 (" + c.shown + ", 2 bytes)"), std::string::npos) << what;
      EXPECT_EQ(what.size(), std::strlen(e.what()));
      EXPECT_EQ(what.find('\0'), std::string::npos);
    }
  }
}

TEST(PCKLibraryRecord, ForeignButSoundRecordsAreRead) {
  // Bytes after the last file's contents are no part of the record.
  auto lib = RecordFile(Cat({StringBytes("L"), LongBytes(1), StringBytes("a"), LongBytes(1), B({5, 6, 7})}))
                 ->GetContainedLibrary();
  EXPECT_EQ(Held(*lib->LibraryFile_ByIndex(1)), B({5}));
  // Names of length 0, which the engine never writes, read as the empty string.
  lib = RecordFile(Cat({LongBytes(0), LongBytes(1), LongBytes(0), LongBytes(2), B({8, 9})}))->GetContainedLibrary();
  EXPECT_EQ(lib->LibraryName, u"");
  EXPECT_EQ(lib->LibraryFile_ByIndex(1)->Filename, u"");
  EXPECT_EQ(Held(*lib->LibraryFile_ByIndex(1)), B({8, 9}));
}

TEST(PCKLibraryRecord, ALibraryNestedAThousandLevelsDeepIsWalkedWithoutRecursion) {
  constexpr int kDepth = 1000;
  Ref<PCKFileClass> record = LibraryOf(u"core", {FileOf(u"leaf", B({42}))})->ExportToPCKFile();
  for (int level = 0; level < kDepth; ++level) {
    record->Filename = u"inner";
    record = LibraryOf(u"level", {record})->ExportToPCKFile();
  }
  int depth = 0;
  Ref<PCKLibraryClass> lib = record->GetContainedLibrary();
  while (lib->LibraryName == u"level") {
    lib = lib->LibraryFile_ByFileName(u"inner")->GetContainedLibrary();
    ++depth;
  }
  EXPECT_EQ(depth, kDepth);
  EXPECT_EQ(Held(*lib->LibraryFile_ByFileName(u"leaf")), B({42}));
}

// The record of a chain nested depth levels deep ("level" libraries each holding "inner",
// the innermost "core" holding "leaf" = 42), written as bytes: exporting level by level
// would itself copy every inner level again.
Bytes NestedRecord(int depth) {
  const Bytes core = Cat({StringBytes("core"), LongBytes(1), StringBytes("leaf"), LongBytes(1), B({42})});
  const Bytes header = Cat({StringBytes("level"), LongBytes(1), StringBytes("inner")});
  const auto perLevel = static_cast<std::int32_t>(header.size() + 4);
  Bytes out;
  for (int level = depth; level >= 1; --level) {
    out.insert(out.end(), header.begin(), header.end());
    const Bytes size = LongBytes((level - 1) * perLevel + static_cast<std::int32_t>(core.size()));
    out.insert(out.end(), size.begin(), size.end());
  }
  out.insert(out.end(), core.begin(), core.end());
  return out;
}

// Opens every level of the chain, outermost first; returns the levels and the bytes
// allocated on the way.
std::pair<int, std::size_t> WalkChain(const Bytes& record) {
  auto file = RecordFile(record);
  AllocationWatch watch;
  int levels = 0;
  Ref<PCKLibraryClass> lib = file->GetContainedLibrary();
  while (lib->LibraryName == u"level") {
    lib = lib->LibraryFile_ByFileName(u"inner")->GetContainedLibrary();
    ++levels;
  }
  EXPECT_EQ(lib->LibraryName, u"core");
  EXPECT_EQ(Held(*lib->LibraryFile_ByFileName(u"leaf")), B({42}));
  return {levels, watch.Total()};
}

// Each level used to copy the files inside it again, so opening a chain cost the square of
// its depth (50,000 levels: gigabytes copied). The bytes allocated must grow with the
// record: twice the depth, about twice the work, where copying gave four times.
TEST(PCKLibraryRecord, OpeningANestedChainCostsWorkLinearInItsLength) {
  const auto [levels, work] = WalkChain(NestedRecord(25'000));
  const auto [levels2, work2] = WalkChain(NestedRecord(50'000));
  EXPECT_EQ(levels, 25'000);
  EXPECT_EQ(levels2, 50'000);
  EXPECT_LT(work2, 3 * work) << "25,000 levels allocated " << work << " bytes, 50,000 levels " << work2;
}

// The files read out of a record share its bytes until one side changes; whatever changes
// one of them, through the object interface or through a raw address, must not show in any
// other. Each case changes one file; the others keep their bytes.
TEST(PCKLibraryRecord, FilesSharingARecordStayIndependentWhenOneChanges) {
  const Bytes big(100, 7);
  struct Case {
    const char* name;
    std::function<void(PCKFileClass&)> change;
  };
  const Case cases[] = {
      {"PutVariable", [](PCKFileClass& f) { f.PutVariable(Variant(std::int32_t{-1})); }},
      {"PutTextLine", [](PCKFileClass& f) { f.PutTextLine(u"xyz"); }},
      {"Allocate", [](PCKFileClass& f) { f.Allocate(3); }},
      {"SetSize", [](PCKFileClass& f) { f.SetSize(2); }},
      {"Clear", [](PCKFileClass& f) { f.Clear(); }},
      {"a write lock", [](PCKFileClass& f) { f.LockFile(LM_WRITE); }},
      {"SetContents",
       [](PCKFileClass& f) {
         f.SetContents(B({1, 2}));
       }},
      {"AddPCKFileContents of itself", [](PCKFileClass& f) { f.AddPCKFileContents(Ref<PCKFileClass>(&f)); }},
      {"a write through GetPointerToContents",
       [](PCKFileClass& f) { reinterpret_cast<Byte*>(f.GetPointerToContents())[0] = 9; }},
      {"a write through GetPointerToCurrentByte",
       [](PCKFileClass& f) {
         f.FilePosition = 2;
         reinterpret_cast<Byte*>(f.GetPointerToCurrentByte())[0] = 9;
       }},
  };
  // A file large enough to share the record's block, and small ones that share a block
  // gathered from them (an empty one among them).
  const std::vector<Bytes> contents = {big, Bytes(10, 1), Bytes{}, Bytes(10, 2)};
  const auto holdsAsMade = [&](PCKLibraryClass& lib, Long except) {
    for (Long i = 1; i <= 4; ++i) {
      if (i != except) {
        EXPECT_EQ(Held(*lib.LibraryFile_ByIndex(i)), contents[static_cast<std::size_t>(i - 1)]) << i;
      }
    }
  };
  for (const Long changed : {Long{1}, Long{2}}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " of file " + std::to_string(changed));
      auto record = LibraryOf(u"L", {FileOf(u"big", contents[0]), FileOf(u"a", contents[1]), FileOf(u"e", contents[2]),
                                     FileOf(u"b", contents[3])})
                        ->ExportToPCKFile();
      const Bytes recordBytes = Held(*record);
      auto lib = record->GetContainedLibrary();
      auto again = record->GetContainedLibrary();
      auto first = lib->LibraryFile_ByIndex(changed);
      // Changing a file read from the record leaves the record and its siblings alone.
      c.change(*first);
      EXPECT_NE(Held(*first), contents[static_cast<std::size_t>(changed - 1)]);
      holdsAsMade(*lib, changed);
      holdsAsMade(*again, 0);
      EXPECT_EQ(Held(*record), recordBytes);
      // Changing the record leaves the files read from it alone.
      const Bytes firstChanged = Held(*first);
      c.change(*record);
      holdsAsMade(*again, 0);
      EXPECT_EQ(Held(*first), firstChanged);
    }
  }
}

// A library read from a record holds its small files as neighbouring slices of shared
// blocks, which export copies a run at a time; whatever was changed, moved or repeated since
// must come out as the files hold it now. The larger library's record is big enough for its
// contents to be written around the cache; odd sizes put the runs' ends off line boundaries.
TEST(PCKLibraryRecord, ReexportWritesWhatEachFileHoldsNow) {
  struct Member {
    String name;
    Bytes bytes;
  };
  using Members = std::vector<Member>;
  struct Case {
    const char* name;
    std::function<void(PCKLibraryClass&, Members&)> edit;
  };
  const Case cases[] = {
      {"nothing changed", [](PCKLibraryClass&, Members&) {}},
      {"a file inside a run rewritten",
       [](PCKLibraryClass& lib, Members& m) {
         lib.LibraryFile_ByIndex(20)->PutVariable(Variant(std::int32_t{-1}));
         m[19].bytes = LongBytes(-1);
       }},
      {"a file renamed",
       [](PCKLibraryClass& lib, Members& m) {
         lib.LibraryFile_ByIndex(7)->Filename = u"renamed";
         m[6].name = u"renamed";
       }},
      {"a file moved to the end",
       [](PCKLibraryClass& lib, Members& m) {
         auto f = lib.LibraryFile_ByIndex(2);
         lib.LibraryFilesGroup->Remove(2);
         lib.LibraryFilesGroup->Add(f);
         m.push_back(m[1]);
         m.erase(m.begin() + 1);
       }},
      {"a file held twice",
       [](PCKLibraryClass& lib, Members& m) {
         lib.LibraryFilesGroup->Add(lib.LibraryFile_ByIndex(1));
         m.push_back(m[0]);
       }},
      {"a Size field written smaller",
       [](PCKLibraryClass& lib, Members& m) {
         lib.LibraryFile_ByIndex(30)->Size = 10;
         m[29].bytes.resize(10);
       }},
      {"a file emptied",
       [](PCKLibraryClass& lib, Members& m) {
         lib.LibraryFile_ByIndex(31)->Clear();
         m[30].bytes.clear();
       }},
  };
  for (const int count : {50, 5000}) {
    Members made;
    for (int i = 0; i < count; ++i) {
      Bytes bytes(static_cast<std::size_t>(1001 + i % 7));
      for (std::size_t j = 0; j < bytes.size(); ++j) bytes[j] = static_cast<Byte>(i * 31 + static_cast<int>(j));
      made.push_back({FromUtf8("f" + std::to_string(i)), std::move(bytes)});
    }
    auto original = MakeRef<PCKLibraryClass>();
    original->LibraryName = u"L";
    for (const auto& m : made) original->LibraryFilesGroup->Add(FileOf(m.name, m.bytes));
    const auto record = original->ExportToPCKFile();
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(count) + " files");
      auto lib = record->GetContainedLibrary();
      Members expected = made;
      c.edit(*lib, expected);
      Bytes directory = Cat({StringBytes("L"), LongBytes(static_cast<std::int32_t>(expected.size()))});
      Bytes contents;
      for (const auto& m : expected) {
        for (const Bytes& part : {StringBytes(ToUtf8(m.name)), LongBytes(static_cast<std::int32_t>(m.bytes.size()))}) {
          directory.insert(directory.end(), part.begin(), part.end());
        }
        contents.insert(contents.end(), m.bytes.begin(), m.bytes.end());
      }
      EXPECT_TRUE(Held(*lib->ExportToPCKFile()) == Cat({directory, contents}));
    }
  }
}

TEST(PCKLibraryRecord, AWriteThroughAnAddressTakenBeforeTheImportDoesNotReachTheFiles) {
  const Bytes big(100, 7);
  auto record = LibraryOf(u"L", {FileOf(u"big", big)})->ExportToPCKFile();
  auto* raw = reinterpret_cast<Byte*>(record->GetPointerToContents());
  auto file = record->GetContainedLibrary()->LibraryFile_ByIndex(1);
  raw[record->Size - 1] = 9;  // the last byte of the file's contents, inside the record
  EXPECT_EQ(Held(*file), big);
  EXPECT_EQ(Held(*record).back(), 9);
}

TEST(PCKLibraryRecord, AFileOutlivesTheRecordItWasReadFrom) {
  Ref<PCKFileClass> file;
  {
    auto record = LibraryOf(u"L", {FileOf(u"big", Bytes(100, 7))})->ExportToPCKFile();
    file = record->GetContainedLibrary()->LibraryFile_ByIndex(1);
  }
  EXPECT_EQ(Held(*file), Bytes(100, 7));
  file->AddPCKFileContents(file);  // reads the shared bytes while it stops sharing them
  EXPECT_EQ(Held(*file), Bytes(200, 7));
}

TEST(PCKLibraryRecord, ExportRefusesMembersThatAreNotPCKFiles) {
  auto lib = LibraryOf(u"L", {FileOf(u"a", B({1}))});
  lib->LibraryFilesGroup->Add(MakeRef<PCKLibraryClass>());
  ExpectError(ErrorNumber::TypeMismatch, "position 2 holds PCKLibraryClass", [&] { lib->ExportToPCKFile(); });
}

// ---- lookups and changes -------------------------------------------------------------

TEST(PCKLibraryClass, LooksUpFilesIgnoringLetterCase) {
  auto tree = FileOf(u"Tree.x", B({1}));
  auto lib = LibraryOf(u"L", {FileOf(u"Rock.bmp", {}), tree, FileOf(u"tree.X", B({2}))});
  EXPECT_EQ(lib->LibraryFile_ByFileName(u"TREE.X"), tree);  // the first match, the library's own
  EXPECT_TRUE(lib->LibraryFile_ByFileName(u"Tree").IsNothing());
  EXPECT_EQ(lib->LibraryFile_ByIndex(2), tree);
  ExpectError(ErrorNumber::SubscriptOutOfRange, "4", [&] { lib->LibraryFile_ByIndex(4); });
  ExpectError(ErrorNumber::SubscriptOutOfRange, "0", [&] { lib->LibraryFile_ByIndex(0); });
}

// An imported library makes each file when it is first asked for; lookups by name compare
// the stored names of the files not yet made and the Filename of those made, so nothing shows
// but the cost.
TEST(PCKLibraryClass, AnImportedLibraryMakesAFileOnlyWhenAskedAndLooksItUpAsMade) {
  auto record = LibraryOf(u"L", {FileOf(u"Rock.bmp", B({1})), FileOf(u"Tree.x", B({2})), FileOf(u"tree.X", B({3})),
                                 FileOf(u"", B({4}))})
                    ->ExportToPCKFile();
  auto lib = record->GetContainedLibrary();
  record = nullptr;  // the files still to be made keep what they need
  const ObjectGroupClass& group = *lib->LibraryFilesGroup;
  EXPECT_EQ(group.Count, 4);
  auto tree = lib->LibraryFile_ByFileName(u"TREE.X");
  ASSERT_FALSE(tree.IsNothing());
  EXPECT_EQ(Held(*tree), B({2}));  // the first match
  EXPECT_EQ((std::vector<bool>{group.IsMade(1), group.IsMade(2), group.IsMade(3), group.IsMade(4)}),
            (std::vector<bool>{false, true, false, false}));
  EXPECT_EQ(lib->LibraryFile_ByIndex(2), tree);  // the same object each time
  tree->Filename = u"Bush.x";
  EXPECT_EQ(lib->LibraryFile_ByFileName(u"bush.X"), tree);
  EXPECT_EQ(Held(*lib->LibraryFile_ByFileName(u"tree.x")), B({3}));
  EXPECT_EQ(Held(*lib->LibraryFile_ByFileName(u"")), B({4}));  // the empty name as stored reads back empty
  EXPECT_TRUE(lib->LibraryFile_ByFileName(u"KVX_NULLSTRING").IsNothing());
  EXPECT_TRUE(lib->LibraryFile_ByFileName(u"Tree").IsNothing());
  EXPECT_FALSE(group.IsMade(1));
  lib->StoreFile(FileOf(u"ROCK.BMP", B({9})));
  EXPECT_EQ(Names(*lib), (std::vector<String>{u"Bush.x", u"tree.X", u"", u"ROCK.BMP"}));
  EXPECT_EQ(Held(*lib->LibraryFile_ByIndex(4)), B({9}));
}

TEST(PCKLibraryClass, StoreFileOnlyReplaces) {
  struct Case {
    const char16_t* stored;
    std::vector<String> after;
  };
  const Case cases[] = {
      {u"B", {u"A", u"C", u"B"}},
      {u"b", {u"A", u"C", u"b"}},
      {u"D", {u"A", u"B", u"C"}},
      {u"C", {u"A", u"B", u"C"}},
  };
  for (const auto& c : cases) {
    auto lib = LibraryOf(u"L", {FileOf(u"A", B({1})), FileOf(u"B", B({2})), FileOf(u"C", B({3}))});
    auto incoming = FileOf(c.stored, B({9, 9}));
    lib->StoreFile(incoming);
    EXPECT_EQ(Names(*lib), c.after);
    if (c.after.size() == 3 && c.after[2] == String(c.stored)) {
      EXPECT_EQ(lib->LibraryFile_ByIndex(3), incoming);
    }
  }
  ExpectError(ErrorNumber::ObjectVariableNotSet, "StoreFile", [] { MakeRef<PCKLibraryClass>()->StoreFile(nullptr); });
}

TEST(PCKLibraryClass, CreatesFilesBlankOrFromDisk) {
  TempDir dir;
  dir.Write("Map.Bmp", B({0x42, 0x4D, 0}));
  auto lib = MakeRef<PCKLibraryClass>();
  auto blank = lib->CreateBlankFile();
  EXPECT_EQ(blank->Filename, u"NOFILENAME");
  auto fromDisk = lib->CreateFileFromExistingDiskFile(dir.Path() + u"\\Map.Bmp");
  EXPECT_EQ(fromDisk->Filename, u"Map.Bmp");
  EXPECT_EQ(Held(*fromDisk), B({0x42, 0x4D, 0}));
  EXPECT_EQ(Names(*lib), (std::vector<String>{u"NOFILENAME", u"Map.Bmp"}));
  ExpectError(ErrorNumber::FileNotFound, "absent", [&] { lib->CreateFileFromExistingDiskFile(dir.Path("absent")); });
  EXPECT_EQ(lib->LibraryFilesGroup->Count, 2);
}

// ---- disk ------------------------------------------------------------------------------

TEST(PCKLibraryClassDisk, SavesAndLoadsThroughOneDiskFile) {
  TempDir dir;
  auto lib = LibraryOf(u"L", {FileOf(u"a", B({1, 2, 3})), FileOf(u"b", B({4, 5, 6, 7, 8}))});
  lib->SavePCKLibrary(dir.Path("lib.pck"));
  EXPECT_EQ(dir.Read("lib.pck"), Held(*lib->ExportToPCKFile()));
  lib->SavePCKLibrary(dir.Path("lib.pck"));  // over the old file
  auto back = PCKLibraryClass::NewFromDisk(dir.Path("lib.pck"));
  EXPECT_EQ(back->LibraryName, u"L");
  EXPECT_EQ(Names(*back), (std::vector<String>{u"a", u"b"}));
  EXPECT_EQ(Held(*back->LibraryFile_ByIndex(2)), B({4, 5, 6, 7, 8}));
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"lib.pck"});
  ExpectError(ErrorNumber::FileNotFound, "none.pck", [&] { PCKLibraryClass::NewFromDisk(dir.Path("none.pck")); });
}

TEST(PCKLibraryClassDisk, ImportsTheDirectorysPlainFiles) {
  TempDir dir;
  dir.Write("b.txt", B({2, 2}));
  dir.Write("a.bin", B({1}));
  dir.Write(".hidden", B({3}));
  std::filesystem::create_directory(dir.Native("sub"));
  std::filesystem::create_symlink(dir.Native("a.bin"), dir.Native("link"));
  const String forms[] = {dir.Path(), dir.Path() + u"/", dir.Path() + u"\\"};
  for (const auto& path : forms) {
    auto lib = PCKLibraryClass::NewFromDirectory(path);
    EXPECT_EQ(lib->LibraryName, u"NONAME");
    EXPECT_EQ(Names(*lib), (std::vector<String>{u"a.bin", u"b.txt", u"link"}));
    EXPECT_EQ(Held(*lib->LibraryFile_ByFileName(u"b.txt")), B({2, 2}));
  }
  ExpectError(ErrorNumber::PathNotFound, "nowhere", [&] { PCKLibraryClass::NewFromDirectory(dir.Path("nowhere")); });
}

TEST(PCKLibraryClass, ByNameMembersReachTheSameOperations) {
  ObjectRef obj = ClassRegistry::Create(u"KVX.PCKLibraryClass");
  Variant file = obj->Invoke(u"CreateBlankFile");
  file.ToObjectOf<PCKFileClass>()->Filename = u"Tree.x";
  Variant name(u"TREE.X");
  Variant found = obj->Invoke(u"LibraryFile_ByFileName", std::span<Variant>(&name, 1));
  EXPECT_EQ(found.ToObject(), file.ToObject());
  Variant record = obj->Invoke(u"ExportToPCKFile");
  EXPECT_EQ(record.ToObjectOf<PCKFileClass>()->Filename, u"NONAME");
  EXPECT_EQ(obj->GetProperty(u"LibraryFilesGroup").ToObjectOf<ObjectGroupClass>()->Count, 1);
}

}  // namespace
}  // namespace kvx::test

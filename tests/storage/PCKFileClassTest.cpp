#include "storage/PCKFileClass.h"

#include <gtest/gtest.h>

#include "StorageTestSupport.h"
#include "core/ClassRegistry.h"
#include "storage/DataBufferClass.h"

namespace kvx::test {
namespace {

Bytes Held(const PCKFileClass& f) {
  auto s = f.Bytes();
  return Bytes(s.begin(), s.end());
}

Ref<PCKFileClass> FileOf(const Bytes& bytes, const char16_t* name = u"NOFILENAME") {
  auto f = MakeRef<PCKFileClass>();
  f->SetContents(std::span<const Byte>(bytes));
  f->Filename = name;
  return f;
}

TEST(PCKFileClass, StartsEmptyNamedNoFilename) {
  auto f = MakeRef<PCKFileClass>();
  EXPECT_EQ(f->Filename, u"NOFILENAME");
  EXPECT_EQ(f->Size, 0);
  EXPECT_EQ(f->FilePosition, 1);
  EXPECT_EQ(f->Locked, kFalse);
  EXPECT_EQ(f->LockMode, LM_NONE);
  Bytes all;
  f->GetContents(all);
  EXPECT_EQ(all, B({0}));
}

TEST(PCKFileClass, LockingForWritingEmptiesAndUnlockingReturnsToOne) {
  auto f = FileOf(Bytes(50, 7));
  f->LockFile(LM_READ);
  EXPECT_EQ(f->Size, 50);
  EXPECT_EQ(f->FilePosition, 1);
  f->FilePosition = 20;
  f->UnlockFile();
  EXPECT_EQ(f->FilePosition, 1);
  EXPECT_EQ(f->Locked, kFalse);
  f->LockFile(LM_WRITE);
  EXPECT_EQ(f->Size, 0);
  EXPECT_EQ(f->Locked, kTrue);
  EXPECT_EQ(f->LockMode, LM_WRITE);
}

TEST(PCKFileClass, ARecordReadsBackInOrder) {
  auto f = MakeRef<PCKFileClass>();
  f->LockFile(LM_WRITE);
  f->PutVariable(std::int32_t{1234567});
  f->PutVariable(u"Tree.x");
  f->PutVariable(0.25f);
  f->PutVariant(Variant(std::int16_t{-3}));
  f->UnlockFile();
  f->LockFile(LM_READ);
  std::int32_t n = 0;
  String name;
  float x = 0;
  Variant tagged;
  f->GetVariable(n);
  f->GetVariable(name);
  f->GetVariable(x);
  f->GetVariant(tagged);
  f->UnlockFile();
  EXPECT_EQ(n, 1234567);
  EXPECT_EQ(name, u"Tree.x");
  EXPECT_EQ(x, 0.25f);
  EXPECT_EQ(tagged.RawInteger(), -3);
}

TEST(PCKFileClass, WholeStorageCopiesCarryTheKeptByte) {
  auto empty = MakeRef<PCKFileClass>();
  empty->Filename = String(u"E");  // a literal's assign draws a false -Wrestrict from g++ 12 at -O3
  auto copy = empty->CreateCopy();
  EXPECT_EQ(copy->Size, 1);
  EXPECT_EQ(copy->Filename, u"E");
  auto buffer = empty->GetDataBuffer();
  EXPECT_EQ(buffer->Size, 1);
  auto six = FileOf(B({1, 2, 3, 4, 5, 6}));
  six->AddPCKFileContents(empty);
  EXPECT_EQ(Held(*six), B({1, 2, 3, 4, 5, 6, 0}));
}

TEST(PCKFileClass, CopiesAreIndependent) {
  auto a = FileOf(Bytes(10, 3), u"A");
  a->FilePosition = 5;
  a->LockFile(LM_READ);
  auto b = a->CreateCopy();
  EXPECT_EQ(b->Filename, u"A");
  EXPECT_EQ(b->Size, 10);
  EXPECT_EQ(b->FilePosition, 1);
  EXPECT_EQ(b->Locked, kFalse);
  b->LockFile(LM_WRITE);
  b->PutVariable(std::uint8_t{9});
  EXPECT_EQ(Held(*a), Bytes(10, 3));
}

TEST(PCKFileClass, AddingContentsAppendsAfterSize) {
  auto six = FileOf(B({1, 2, 3, 4, 5, 6}));
  six->FilePosition = 2;
  six->AddPCKFileContents(FileOf(B({7, 8, 9, 10})));
  EXPECT_EQ(six->Size, 10);
  EXPECT_EQ(Held(*six), B({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(six->FilePosition, 2);
  six->AddPCKFileContents(six);
  EXPECT_EQ(six->Size, 20);
  EXPECT_EQ(Held(*six)[19], 10);
  ExpectError(ErrorNumber::ObjectVariableNotSet, "PCK file", [&] { six->AddPCKFileContents(nullptr); });
}

TEST(PCKFileClass, DataBuffersExchangeTheWholeStorage) {
  auto f = FileOf(B({1, 2, 3}));
  auto buffer = f->GetDataBuffer();
  EXPECT_EQ(buffer->Size, 3);
  EXPECT_EQ(buffer->BufferPosition, 1);
  buffer->LockBuffer(LM_WRITE);
  buffer->PutVariant(Variant(std::int32_t{5}));
  f->SetFromDataBuffer(buffer);
  EXPECT_EQ(Held(*f), B({3, 0, 0, 0, 5, 0, 0, 0}));
  ExpectError(ErrorNumber::ObjectVariableNotSet, "data buffer", [&] { f->SetFromDataBuffer(nullptr); });
}

TEST(PCKFileClass, SetContentsKeepsThePosition) {
  auto f = MakeRef<PCKFileClass>();
  f->FilePosition = 3;
  f->SetContents(B({4, 5, 6}));
  EXPECT_EQ(f->Size, 3);
  EXPECT_EQ(f->FilePosition, 3);
  EXPECT_EQ(reinterpret_cast<const Byte*>(f->GetPointerToContents())[1], 5);
  EXPECT_EQ(f->GetPointerToCurrentByte(), f->GetPointerToContents() + 2);
}

// ---- disk ------------------------------------------------------------------------------

TEST(PCKFileClassDisk, ExportAndImportKeepTheBytesAndTakeTheNamePart) {
  TempDir dir;
  auto f = FileOf(B({1, 2, 3}), u"inside");
  f->ExportToDisk(dir.Path("three.bin"));
  EXPECT_EQ(dir.Read("three.bin"), B({1, 2, 3}));
  auto back = MakeRef<PCKFileClass>();
  back->FilePosition = 2;
  back->ImportFromDisk(dir.Path("three.bin"));
  EXPECT_EQ(back->Filename, u"three.bin");
  EXPECT_EQ(Held(*back), B({1, 2, 3}));
  EXPECT_EQ(back->FilePosition, 2);
}

TEST(PCKFileClassDisk, BackslashPathsNameTheFileByTheirLastPart) {
  TempDir dir;
  dir.Write("Map.Bmp", B({0x42, 0x4D}));
  String windowsStyle = dir.Path() + u"\\Map.Bmp";
  auto f = PCKFileClass::NewFromDisk(windowsStyle);
  EXPECT_EQ(f->Filename, u"Map.Bmp");
  EXPECT_EQ(Held(*f), B({0x42, 0x4D}));
  auto g = MakeRef<PCKFileClass>();
  ExpectError(ErrorNumber::FileNotFound, "Map.Bmp", [&] { g->ImportFromDisk(u"C:\\maps\\Map.Bmp"); });
  EXPECT_EQ(g->Filename, u"Map.Bmp");  // named before the read failed
}

TEST(PCKFileClassDisk, EmptyFilesOnDiskAndInMemory) {
  TempDir dir;
  dir.Write("empty", {});
  auto f = PCKFileClass::NewFromDisk(dir.Path("empty"));
  EXPECT_EQ(f->Size, 0);
  MakeRef<PCKFileClass>()->ExportToDisk(dir.Path("one"));
  EXPECT_EQ(dir.Read("one"), B({0}));  // the kept byte of an empty file
}

TEST(PCKFileClassDisk, ExportReplacesAnExistingFileAndLeavesNoScratchFiles) {
  TempDir dir;
  dir.Write("save.pck", Bytes(100, 0xAA));
  FileOf(B({5}))->ExportToDisk(dir.Path("save.pck"));
  EXPECT_EQ(dir.Read("save.pck"), B({5}));
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"save.pck"});
}

TEST(PCKFileClassDisk, AFailedExportLeavesTheOldFileWhole) {
  TempDir dir;
  const Bytes old(4096, 0x11);
  dir.Write("save.pck", old);
  {
    FileSizeLimit limit(1000);
    ExpectError(ErrorNumber::DeviceIoError, "save.pck",
                [&] { FileOf(Bytes(20000, 0x22))->ExportToDisk(dir.Path("save.pck")); });
  }
  EXPECT_EQ(dir.Read("save.pck"), old);
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"save.pck"});
}

TEST(PCKFileClassDisk, UnreadableAndUnwritablePathsRaiseFileErrors) {
  TempDir dir;
  ExpectError(ErrorNumber::FileNotFound, "missing", [&] { PCKFileClass::NewFromDisk(dir.Path("missing")); });
  ExpectError(75, "Cannot read", [&] { PCKFileClass::NewFromDisk(dir.Path()); });
  ExpectError(ErrorNumber::PathNotFound, "no/such",
              [&] { MakeRef<PCKFileClass>()->ExportToDisk(dir.Path("no/such/dir.pck")); });
}

TEST(PCKFileClass, ByNameMembersReachTheSameOperations) {
  ObjectRef obj = ClassRegistry::Create(u"KVX.PCKFileClass");
  ASSERT_EQ(obj->ClassName(), u"PCKFileClass");
  EXPECT_EQ(obj->GetProperty(u"Filename").RawString(), u"NOFILENAME");
  Variant text(u"line");
  obj->Invoke(u"PutTextLine", std::span<Variant>(&text, 1));
  EXPECT_EQ(obj->GetProperty(u"TextLines").ToLong(), 1);
  obj->Invoke(u"UnlockFile");
  Variant out(u"");
  obj->Invoke(u"GetTextLine", std::span<Variant>(&out, 1));
  EXPECT_EQ(out.RawString(), u"line");
  Variant copy = obj->Invoke(u"CreateCopy");
  EXPECT_EQ(copy.ToObjectOf<PCKFileClass>()->Size, 5);
}

}  // namespace
}  // namespace kvx::test

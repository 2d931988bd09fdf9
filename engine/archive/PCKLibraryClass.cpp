#include "archive/PCKLibraryClass.h"

#include <algorithm>

#include "archive/LibraryRecord.h"
#include "core/ClassRegistry.h"
#include "core/Error.h"
#include "core/StringUtil.h"
#include "storage/DiskFile.h"

namespace kvx {

std::vector<Ref<PCKFileClass>> PCKLibraryClass::files() const {
  const Long count = LibraryFilesGroup->Count;
  std::vector<Ref<PCKFileClass>> out;
  out.reserve(static_cast<std::size_t>(std::max<Long>(count, 0)));
  for (Long i = 1; i <= count; ++i) {
    ObjectRef member = LibraryFilesGroup->StoredObjects(i);
    auto file = RefCast<PCKFileClass>(member);
    if (!file) {
      ThrowError(ErrorNumber::TypeMismatch, "LibraryFilesGroup position " + std::to_string(i) + " holds " +
                                                ToUtf8(ClassNameOf(member.Get())) + ", not a PCKFileClass");
    }
    out.push_back(std::move(file));
  }
  return out;
}

Long PCKLibraryClass::positionOf(StringView Name) const {
  const Long count = LibraryFilesGroup->Count;
  for (Long i = 1; i <= count; ++i) {
    auto file = LibraryFilesGroup->StoredAs<PCKFileClass>(i);
    if (file && EqualsIgnoreCase(file->Filename, Name)) return i;
  }
  return 0;
}

Ref<PCKFileClass> PCKLibraryClass::ExportToPCKFile() const {
  auto out = MakeRef<PCKFileClass>();
  out->SetContents(LibraryRecord::Write(LibraryName, files()));
  out->Filename = LibraryName;
  return out;
}

void PCKLibraryClass::ImportPCKLibrary(const Ref<PCKFileClass>& File) {
  if (!File) ThrowNothing("PCKLibraryClass.ImportPCKLibrary needs a PCK file");
  ImportFrom(*File);
}

namespace {

// Whether a file of size bytes is kept as a slice of a block of blockLength bytes rather than
// copied. A slice keeps its whole block alive, so only files of at least half their block
// share it: a file kept on its own holds at most twice its size. Nested libraries stay
// linear under this rule: each level's inner file shares the block until the levels left
// are less than half of it, then one copy of that smaller rest starts a new block, so
// opening every level copies at most the series 1/2 + 1/4 + ... of the outer record.
bool sharesBlock(Long size, std::size_t blockLength) {
  return size > 0 && 2 * static_cast<std::uint64_t>(size) >= blockLength;
}

}  // namespace

void PCKLibraryClass::ImportFrom(PCKFileClass& File) {
  // The file may be one of this library's own, released when the group is cleared.
  const Ref<PCKFileClass> keepAlive = File.RefCount() > 0 ? Ref<PCKFileClass>(&File) : Ref<PCKFileClass>();
  LibraryRecord::MemorySource source(File.Bytes());
  LibraryRecord record = LibraryRecord::ReadDirectory(source, false, "library record");
  // The record is whole: only now are the files made, and the library replaced.
  const std::size_t blockLength = File.SharedBlockLength();
  const bool anyShared = std::any_of(record.entries.begin(), record.entries.end(),
                                     [&](const LibraryRecord::Entry& e) { return sharesBlock(e.size, blockLength); });
  ByteStore::SharedBytes shared;
  if (anyShared) shared = File.ShareBytes();
  const std::span<const Byte> bytes = anyShared ? shared.data : File.Bytes();
  std::vector<Ref<PCKFileClass>> made;
  made.reserve(record.entries.size());
  for (auto& entry : record.entries) {
    const auto contents = bytes.subspan(static_cast<std::size_t>(entry.offset), static_cast<std::size_t>(entry.size));
    if (anyShared && sharesBlock(entry.size, blockLength)) {
      made.push_back(MakeRef<PCKFileClass>(std::move(entry.name), shared.block, contents));
      continue;
    }
    std::vector<Byte> copy;
    ByteStore::Reserve(copy, contents.size());
    ByteStore::AppendCopy(copy, contents);
    made.push_back(MakeRef<PCKFileClass>(std::move(entry.name), std::move(copy)));
  }
  LibraryFilesGroup->Clear();
  for (auto& file : made) LibraryFilesGroup->Add(file);
  LibraryName = std::move(record.libraryName);
  File.LockFile(LM_READ);
  File.UnlockFile();
}

void PCKLibraryClass::SavePCKLibrary(const String& FName) const { ExportToPCKFile()->ExportToDisk(FName); }

void PCKLibraryClass::LoadPCKLibrary(const String& FName) { ImportFrom(*PCKFileClass::NewFromDisk(FName)); }

Ref<PCKFileClass> PCKLibraryClass::LibraryFile_ByFileName(const String& Name) const {
  const Long at = positionOf(Name);
  return at == 0 ? Ref<PCKFileClass>() : LibraryFilesGroup->StoredAs<PCKFileClass>(at);
}

Ref<PCKFileClass> PCKLibraryClass::LibraryFile_ByIndex(Long Index) const {
  ObjectRef member = LibraryFilesGroup->StoredObjects(Index);
  auto file = RefCast<PCKFileClass>(member);
  if (member && !file) {
    ThrowError(ErrorNumber::TypeMismatch, "LibraryFilesGroup position " + std::to_string(Index) + " holds " +
                                              ToUtf8(ClassNameOf(member.Get())) + ", not a PCKFileClass");
  }
  return file;
}

Ref<PCKFileClass> PCKLibraryClass::CreateBlankFile() {
  auto file = MakeRef<PCKFileClass>();
  LibraryFilesGroup->Add(file);
  return file;
}

Ref<PCKFileClass> PCKLibraryClass::CreateFileFromExistingDiskFile(const String& SourceFilename) {
  auto file = PCKFileClass::NewFromDisk(SourceFilename);
  LibraryFilesGroup->Add(file);
  return file;
}

void PCKLibraryClass::StoreFile(const Ref<PCKFileClass>& File) {
  if (!File) ThrowNothing("PCKLibraryClass.StoreFile needs a PCK file");
  const Long at = positionOf(File->Filename);
  if (at == 0) return;
  LibraryFilesGroup->Remove(at);
  LibraryFilesGroup->Add(File);
}

Ref<PCKLibraryClass> PCKLibraryClass::NewFromDisk(const String& Filename) {
  auto library = MakeRef<PCKLibraryClass>();
  library->LoadPCKLibrary(Filename);
  return library;
}

Ref<PCKLibraryClass> PCKLibraryClass::NewFromDirectory(const String& Path) {
  auto library = MakeRef<PCKLibraryClass>();
  for (const std::string& name : DiskFile::PlainFileNames(Path)) {
    library->LibraryFilesGroup->Add(
        MakeRef<PCKFileClass>(FromUtf8(name), DiskFile::ReadWholeNative(DiskFile::JoinNative(Path, name))));
  }
  return library;
}

KVX_DEFINE_MEMBERS(PCKLibraryClass, Object) {
  using C = PCKLibraryClass;
  return {
      Field<&C::LibraryFilesGroup>(u"LibraryFilesGroup"),
      Field<&C::LibraryName>(u"LibraryName"),
      Method<&C::ExportToPCKFile>(u"ExportToPCKFile"),
      Method<&C::ImportPCKLibrary>(u"ImportPCKLibrary"),
      Method<&C::SavePCKLibrary>(u"SavePCKLibrary"),
      Method<&C::LoadPCKLibrary>(u"LoadPCKLibrary"),
      ReadOnlyProperty<&C::LibraryFile_ByFileName>(u"LibraryFile_ByFileName"),
      ReadOnlyProperty<&C::LibraryFile_ByIndex>(u"LibraryFile_ByIndex"),
      Method<&C::CreateBlankFile>(u"CreateBlankFile"),
      Method<&C::CreateFileFromExistingDiskFile>(u"CreateFileFromExistingDiskFile"),
      Method<&C::StoreFile>(u"StoreFile"),
  };
}

KVX_REGISTER_CLASS(PCKLibraryClass)

}  // namespace kvx

#include "archive/PCKLibraryClass.h"

#include <typeinfo>

#include "archive/internal/PendingLibraryFiles.h"
#include "core/ClassRegistry.h"
#include "core/Error.h"
#include "core/StringUtil.h"
#include "storage/DiskFile.h"
#include "storage/LibraryRecord.h"

namespace kvx {

std::vector<const PCKFileClass*> PCKLibraryClass::files() const {
  const ObjectGroupClass& group = *LibraryFilesGroup;
  const Long count = group.Count;
  std::vector<const PCKFileClass*> out;
  out.reserve(static_cast<std::size_t>(std::max<Long>(count, 0)));
  for (Long i = 1; i <= count; ++i) {
    // No reference is taken: the export reads each member once, and counting one would
    // bring every object into the cache a second time, to give the reference back.
    const Object* const object = group.Peek(i);
    // Members are PCK files all but always, and comparing the exact class costs a tenth of
    // a library's export less than a cast that walks the class tree for each of them.
    const PCKFileClass* file = object != nullptr && typeid(*object) == typeid(PCKFileClass)
                                   ? static_cast<const PCKFileClass*>(object)
                                   : dynamic_cast<const PCKFileClass*>(object);
    if (file == nullptr) {
      ThrowError(ErrorNumber::TypeMismatch, "LibraryFilesGroup position " + std::to_string(i) + " holds " +
                                                ToUtf8(ClassNameOf(object)) + ", not a PCKFileClass");
    }
    out.push_back(file);
  }
  return out;
}

Long PCKLibraryClass::positionOf(StringView Name) const {
  const ObjectGroupClass& group = *LibraryFilesGroup;
  const Long count = group.Count;
  // A file not yet made from the record it was imported from still has its stored name:
  // that is compared instead, so a lookup makes only the file it finds.
  const auto* pending = dynamic_cast<const PendingLibraryFiles*>(group.Pending());
  String scratch;
  for (Long i = 1; i <= count; ++i) {
    if (pending && !group.IsMade(i)) {
      if (EqualsIgnoreCase(pending->Files().Name(static_cast<std::size_t>(i - 1), scratch), Name)) return i;
      continue;
    }
    auto file = group.StoredAs<PCKFileClass>(i);
    if (file && EqualsIgnoreCase(file->Filename, Name)) return i;
  }
  return 0;
}

Ref<PCKFileClass> PCKLibraryClass::ExportToPCKFile() const { return LibraryRecord::Pack(LibraryName, files()); }

void PCKLibraryClass::ImportPCKLibrary(const Ref<PCKFileClass>& File) {
  if (!File) ThrowNothing("PCKLibraryClass.ImportPCKLibrary needs a PCK file");
  ImportFrom(*File);
}

void PCKLibraryClass::ImportFrom(PCKFileClass& File) {
  // The record is whole and File is done with before the group is refilled, which may
  // release File when it is one of this library's own. The files are made when first
  // asked for: a game reads a few files of a large library, and the rest cost nothing.
  auto files = std::make_unique<PendingLibraryFiles>(File, "library record");
  String name = files->Files().LibraryName();
  const auto count = static_cast<Long>(files->Files().Count());
  LibraryFilesGroup->FillPending(std::move(files), count);
  LibraryName = std::move(name);
}

// Defined with the library class: PCK files sit in the layer below libraries.
Ref<PCKLibraryClass> PCKFileClass::GetContainedLibrary() {
  auto library = MakeRef<PCKLibraryClass>();
  library->ImportFrom(*this);
  return library;
}

namespace {
// The by-name GetContainedLibrary of PCK files reaches the definition above through this.
[[maybe_unused]] const bool containedLibraryMakerInstalled = [] {
  PCKFileClass::SetContainedLibraryMaker([](PCKFileClass& file) { return ObjectRef(file.GetContainedLibrary()); });
  return true;
}();
}  // namespace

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

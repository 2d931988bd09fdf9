/*
 * Keeps a named block of bytes in memory and hands nearly all the byte work to the ByteStore in
 * store_. The store works directly on the public fields Size and FilePosition, so the object and
 * its store share one length and one position. The lock calls add only bookkeeping: nothing here
 * tests Locked or LockMode before a read or write. Import, export, copying and exchange with data
 * buffers pass the store's bytes on as a whole. The member table at the end opens these operations
 * to callers by name, and a function pointer installed at run time connects the library layer
 * above.
 */
#include "storage/PCKFileClass.h"

#include "core/ClassRegistry.h"
#include "core/Error.h"
#include "storage/DataBufferClass.h"
#include "storage/DiskFile.h"

namespace kvx {

// store_ is declared after Size and FilePosition in the class, so both fields hold their defaults
// before the store is bound to them. Declared the other way round, their initializers would run
// later and overwrite a length set by the store.
PCKFileClass::PCKFileClass() : store_(Size, FilePosition, "PCKFileClass", "FilePosition") {}

PCKFileClass::PCKFileClass(String filename, std::vector<Byte>&& contents)
    : Filename(std::move(filename)), store_(Size, FilePosition, "PCKFileClass", "FilePosition", std::move(contents)) {}

PCKFileClass::PCKFileClass(String filename, ByteStore::Block block, std::span<const Byte> slice)
    : Filename(std::move(filename)),
      store_(Size, FilePosition, "PCKFileClass", "FilePosition", std::move(block), slice) {}

void PCKFileClass::LockFile(kvxBufferLockModeConstants Mode) {
  // The store goes first because it raises error 5 for an unknown mode; LockMode and Locked then
  // keep their old values.
  store_.Lock(Mode, "LockFile");
  LockMode = Mode;
  Locked = kTrue;
}

// Contents and Size stay as they are, so a record just written can be locked for reading next.
void PCKFileClass::UnlockFile() {
  FilePosition = 1;
  LockMode = LM_NONE;
  Locked = kFalse;
}

void PCKFileClass::PutVariable(const Variant& Data) { store_.PutVariable(Data); }
void PCKFileClass::GetVariable(Variant& Data) { store_.GetVariable(Data); }
void PCKFileClass::PutVariant(const Variant& Data) { store_.PutVariant(Data); }
void PCKFileClass::GetVariant(Variant& Data) { store_.GetVariant(Data); }
void PCKFileClass::PutTextLine(const String& TxtLine) { store_.PutTextLine(TxtLine); }
// OutText is assigned only once the store has returned a line, so a read that throws leaves the
// caller's string alone.
void PCKFileClass::GetTextLine(String& OutText) { OutText = store_.GetTextLine(); }
Long PCKFileClass::TextLines() const { return store_.TextLineAmount(); }
void PCKFileClass::Allocate(Long Amount) { store_.Allocate(Amount); }
void PCKFileClass::SetSize(Long NewSize) { store_.SetSize(NewSize); }
void PCKFileClass::Clear() { store_.Clear(); }

void PCKFileClass::GetContents(std::vector<Byte>& ByteArray) const {
  const auto all = store_.Storage();
  ByteArray.assign(all.begin(), all.end());
}

void PCKFileClass::SetContents(std::span<const Byte> ByteArray) { store_.Assign(ByteArray); }
void PCKFileClass::SetContents(std::vector<Byte>&& ByteArray) { store_.Assign(std::move(ByteArray)); }

void PCKFileClass::ExportToDisk(const String& FName) const { DiskFile::WriteReplacing(FName, store_.Storage()); }

void PCKFileClass::ImportFromDisk(const String& FName) {
  Filename = DiskFile::NamePart(FName);
  // The disk read finishes before Assign starts, so a failed read leaves the previous bytes and
  // Size in place.
  store_.Assign(DiskFile::ReadWhole(FName));
}

Ref<PCKFileClass> PCKFileClass::CreateCopy() const {
  // The copy starts as a default object and takes over only name and contents: it stands at
  // position 1 and unlocked, whatever the state of this file.
  auto copy = MakeRef<PCKFileClass>();
  copy->Filename = Filename;
  copy->SetContents(store_.Storage());
  return copy;
}

Ref<DataBufferClass> PCKFileClass::GetDataBuffer() const {
  auto buffer = MakeRef<DataBufferClass>();
  buffer->SetData(store_.Storage());
  return buffer;
}

void PCKFileClass::SetFromDataBuffer(const Ref<DataBufferClass>& DataBuffer) {
  if (!DataBuffer) ThrowNothing("PCKFileClass.SetFromDataBuffer needs a data buffer");
  std::vector<Byte> all;
  DataBuffer->GetData(all);
  store_.Assign(std::move(all));
}

void PCKFileClass::AddPCKFileContents(const Ref<PCKFileClass>& File) {
  if (!File) ThrowNothing("PCKFileClass.AddPCKFileContents needs a PCK file");
  store_.Append(File->store_.Storage());
}

namespace {
// A static inside a function is set up on first use, so the maker can be installed during program
// start-up whatever the order in which source files are initialized. It is null until then.
PCKFileClass::ContainedLibraryMaker& containedLibraryMaker() noexcept {
  static PCKFileClass::ContainedLibraryMaker maker = nullptr;
  return maker;
}
}  // namespace

void PCKFileClass::SetContainedLibraryMaker(ContainedLibraryMaker maker) noexcept { containedLibraryMaker() = maker; }

ObjectRef PCKFileClass::containedLibraryObject() {
  // Always installed in the engine library; the check keeps a missing archive layer an error.
  const ContainedLibraryMaker maker = containedLibraryMaker();
  if (!maker) ThrowError(429, "Can't create object: PCK libraries are not part of this build");
  return maker(*this);
}

Address PCKFileClass::GetPointerToContents() const { return store_.AddressOfFirst(); }
Address PCKFileClass::GetPointerToCurrentByte() const { return store_.AddressOfCurrent(); }

Ref<PCKFileClass> PCKFileClass::NewFromDisk(const String& Filename) {
  auto file = MakeRef<PCKFileClass>();
  file->ImportFromDisk(Filename);
  return file;
}

// Byte arrays and raw addresses have no Variant form; those members are C++ only.
KVX_DEFINE_MEMBERS(PCKFileClass, Object) {
  using C = PCKFileClass;
  // GetVariable also has a template overload for typed reads, so the cast selects the Variant
  // form. GetContainedLibrary is bound to the private forwarder, which reaches the upper layer
  // through the installed maker.
  return {
      Field<&C::Filename>(u"Filename"),
      Field<&C::Size>(u"Size"),
      Field<&C::FilePosition>(u"FilePosition"),
      Field<&C::Locked>(u"Locked"),
      Field<&C::LockMode>(u"LockMode"),
      Method<&C::LockFile>(u"LockFile"),
      Method<&C::UnlockFile>(u"UnlockFile"),
      Method<&C::PutVariable>(u"PutVariable"),
      Method<static_cast<void (C::*)(Variant&)>(&C::GetVariable)>(u"GetVariable"),
      Method<&C::PutVariant>(u"PutVariant"),
      Method<&C::GetVariant>(u"GetVariant"),
      Method<&C::PutTextLine>(u"PutTextLine"),
      Method<&C::GetTextLine>(u"GetTextLine"),
      ReadOnlyProperty<&C::TextLines>(u"TextLines"),
      Method<&C::Allocate>(u"Allocate"),
      Method<&C::SetSize>(u"SetSize"),
      Method<&C::Clear>(u"Clear"),
      Method<&C::ExportToDisk>(u"ExportToDisk"),
      Method<&C::ImportFromDisk>(u"ImportFromDisk"),
      Method<&C::CreateCopy>(u"CreateCopy"),
      Method<&C::GetDataBuffer>(u"GetDataBuffer"),
      Method<&C::SetFromDataBuffer>(u"SetFromDataBuffer"),
      Method<&C::AddPCKFileContents>(u"AddPCKFileContents"),
      Method<&C::containedLibraryObject>(u"GetContainedLibrary"),
  };
}

KVX_REGISTER_CLASS(PCKFileClass)

}  // namespace kvx

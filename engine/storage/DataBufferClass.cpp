#include "storage/DataBufferClass.h"

#include "core/ClassRegistry.h"
#include "core/Error.h"

namespace kvx {

DataBufferClass::DataBufferClass() : store_(Size, BufferPosition, "DataBufferClass", "BufferPosition") {}

void DataBufferClass::LockBuffer(kvxBufferLockModeConstants Mode) {
  store_.Lock(Mode, "LockBuffer");
  LockMode = Mode;
  Locked = kTrue;
}

void DataBufferClass::UnlockBuffer() {
  BufferPosition = 0;
  LockMode = LM_NONE;
  Locked = kFalse;
}

void DataBufferClass::PutVariable(const Variant& Data) { store_.PutVariable(Data); }
void DataBufferClass::GetVariable(Variant& Data) { store_.GetVariable(Data); }
void DataBufferClass::PutVariant(const Variant& Data) { store_.PutVariant(Data); }
void DataBufferClass::GetVariant(Variant& Data) { store_.GetVariant(Data); }
void DataBufferClass::PutTextLine(const String& TxtLine) { store_.PutTextLine(TxtLine); }
void DataBufferClass::GetTextLine(String& OutText) { OutText = store_.GetTextLine(); }
Long DataBufferClass::TextLineAmount() const { return store_.TextLineAmount(); }
void DataBufferClass::Allocate(Long Amount) { store_.Allocate(Amount); }
void DataBufferClass::SetSize(Long NewSize) { store_.SetSize(NewSize); }
void DataBufferClass::Clear() { store_.Clear(); }

void DataBufferClass::GetData(std::vector<Byte>& ByteArray) const {
  const auto all = store_.Storage();
  ByteArray.assign(all.begin(), all.end());
}

void DataBufferClass::SetData(std::span<const Byte> ByteArray) { store_.Assign(ByteArray); }
void DataBufferClass::SetData(std::vector<Byte>&& ByteArray) { store_.Assign(std::move(ByteArray)); }
void DataBufferClass::AddData(std::span<const Byte> DataBuffer) { store_.Append(DataBuffer); }

void DataBufferClass::GetSection(Long Start, Long Finish, std::vector<Byte>& OutData) const {
  OutData = store_.Section(Start, Finish);
}

void DataBufferClass::RemoveSection(Long StartByte, Long EndByte) { store_.RemoveSection(StartByte, EndByte); }

void DataBufferClass::TransferData(const Ref<DataBufferClass>& DestDataObject) const {
  if (!DestDataObject) ThrowNothing("DataBufferClass.TransferData needs a destination buffer");
  const auto all = store_.Storage();
  DestDataObject->SetData(std::vector<Byte>(all.begin(), all.end()));
}

Address DataBufferClass::GetPointerToData() const { return store_.AddressOfFirst(); }
Address DataBufferClass::GetPointerToCurrentByte() const { return store_.AddressOfCurrent(); }

// Byte arrays and raw addresses have no Variant form; those members are C++ only.
KVX_DEFINE_MEMBERS(DataBufferClass, Object) {
  using C = DataBufferClass;
  return {
      Field<&C::Size>(u"Size"),
      Field<&C::BufferPosition>(u"BufferPosition"),
      Field<&C::Locked>(u"Locked"),
      Field<&C::LockMode>(u"LockMode"),
      Method<&C::LockBuffer>(u"LockBuffer"),
      Method<&C::UnlockBuffer>(u"UnlockBuffer"),
      Method<&C::PutVariable>(u"PutVariable"),
      Method<&C::GetVariable>(u"GetVariable"),
      Method<&C::PutVariant>(u"PutVariant"),
      Method<&C::GetVariant>(u"GetVariant"),
      Method<&C::PutTextLine>(u"PutTextLine"),
      Method<&C::GetTextLine>(u"GetTextLine"),
      ReadOnlyProperty<&C::TextLineAmount>(u"TextLineAmount"),
      Method<&C::Allocate>(u"Allocate"),
      Method<&C::SetSize>(u"SetSize"),
      Method<&C::Clear>(u"Clear"),
      Method<&C::RemoveSection>(u"RemoveSection"),
      Method<&C::TransferData>(u"TransferData"),
  };
}

KVX_REGISTER_CLASS(DataBufferClass)

}  // namespace kvx

// DataBufferClass: a growable byte buffer with a 1-based read/write position. It carries
// network messages and is exchanged with PCK files; its value operations write and read the
// engine's value encoding byte for byte as PCKFileClass does (both sit on ByteStore).
//
// Byte arrays of the object interface are 1-based; here element 0 of a std::vector or span is
// byte 1. Raw addresses are pointer-sized (kvx::Address, 64 bits in our build) and stay valid
// until the buffer is next resized.
#pragma once

#include <span>
#include <vector>

#include "core/MemberTable.h"
#include "core/Object.h"
#include "storage/ByteStore.h"
#include "storage/kvxBufferLockModeConstants.h"

namespace kvx {

class DataBufferClass : public Object {
  KVX_OBJECT(DataBufferClass)

 public:
  DataBufferClass();

  Long Size = 0;            // bytes held
  Long BufferPosition = 1;  // next byte to read or write; Size + 1 is the end
  Boolean Locked = kFalse;  // informational only
  kvxBufferLockModeConstants LockMode = LM_NONE;

  // Position 1 and the mode; LM_WRITE also empties the buffer. Error 5 for an unknown mode.
  void LockBuffer(kvxBufferLockModeConstants Mode);
  // Position 0: the next access follows a new lock or an explicit BufferPosition.
  void UnlockBuffer();

  void PutVariable(const Variant& Data);
  // Reads by the kind Data already has (a typed variable); other kinds read nothing.
  void GetVariable(Variant& Data);
  void PutVariant(const Variant& Data);
  // Reads a stored tag, then its payload; tags without payload leave Data unchanged.
  void GetVariant(Variant& Data);

  void PutTextLine(const String& TxtLine);
  void GetTextLine(String& OutText);
  Long TextLineAmount() const;

  void Allocate(Long Amount);  // keeps the bytes that fit; error 5 when negative
  void SetSize(Long NewSize);  // NewSize zero bytes; error 5 when negative
  void Clear();

  // The whole storage: one zero byte for an empty buffer.
  void GetData(std::vector<Byte>& ByteArray) const;
  void SetData(std::span<const Byte> ByteArray);
  void SetData(std::vector<Byte>&& ByteArray);
  void AddData(std::span<const Byte> DataBuffer);
  // Bytes Start..Finish; Finish = Start - 1 gives an empty array. Error 9 outside 1..Size.
  void GetSection(Long Start, Long Finish, std::vector<Byte>& OutData) const;
  void RemoveSection(Long StartByte, Long EndByte);
  // Dest becomes a copy of this buffer's whole storage. Error 91 for Nothing.
  void TransferData(const Ref<DataBufferClass>& DestDataObject) const;

  Address GetPointerToData() const;
  Address GetPointerToCurrentByte() const;  // error 9 when BufferPosition is outside the storage

  // Bytes 1..Size, for the engine's own readers (the socket's send step).
  std::span<const Byte> Bytes() const noexcept { return store_.Data(); }

 private:
  ByteStore store_;
};

}  // namespace kvx

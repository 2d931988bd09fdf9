// PCKFileClass: the engine's unit of persistence, a named block of bytes in memory with a
// 1-based read/write position. Save returns one; Load takes one. Its value operations write
// and read the engine's value encoding byte for byte as DataBufferClass does.
//
// A record is written after LockFile(LM_WRITE) and read after LockFile(LM_READ), in the same
// order and kinds. Reads past Size, positions below 1 and damaged string lengths raise error
// 9 and change nothing. Byte arrays are 0-based here (element 0 is byte 1); raw addresses
// are pointer-sized (kvx::Address) and stay valid until the contents are next resized.
#pragma once

#include <span>
#include <type_traits>
#include <vector>

#include "core/MemberTable.h"
#include "core/Object.h"
#include "storage/ByteStore.h"
#include "storage/kvxBufferLockModeConstants.h"

namespace kvx {

class DataBufferClass;
class PCKLibraryClass;

class PCKFileClass : public Object {
  KVX_OBJECT(PCKFileClass)

 public:
  PCKFileClass();
  // A file of that name holding those bytes, positioned at 1 and unlocked.
  PCKFileClass(String filename, std::vector<Byte>&& contents);
  // A file whose contents are a slice of a block shared with other files (see ByteStore);
  // it gets its own copy when it is first changed or its address is taken.
  PCKFileClass(String filename, ByteStore::Block block, std::span<const Byte> slice);

  String Filename = u"NOFILENAME";  // the name inside a library
  Long Size = 0;                    // bytes held
  Long FilePosition = 1;            // next byte to read or write; Size + 1 is the end
  Boolean Locked = kFalse;          // informational only
  kvxBufferLockModeConstants LockMode = LM_NONE;

  // Position 1 and the mode; LM_WRITE also empties the file. Error 5 for an unknown mode.
  void LockFile(kvxBufferLockModeConstants Mode);
  void UnlockFile();  // position back at 1

  void PutVariable(const Variant& Data);
  void GetVariable(Variant& Data);
  void PutVariant(const Variant& Data);
  void GetVariant(Variant& Data);

  // Typed reads for C++ callers: reads the kind of the variable's type (int16_t, int32_t,
  // float, double, uint8_t or String), as GetVariable does for a Variant of that kind.
  template <class T>
  requires(std::is_same_v<T, std::int16_t> || std::is_same_v<T, std::int32_t> || std::is_same_v<T, float> ||
           std::is_same_v<T, double> || std::is_same_v<T, std::uint8_t> ||
           std::is_same_v<T, String>) void GetVariable(T& value);

  void PutTextLine(const String& TxtLine);
  void GetTextLine(String& OutText);
  Long TextLines() const;

  void Allocate(Long Amount);
  void SetSize(Long NewSize);
  void Clear();

  // The whole storage: one zero byte for an empty file.
  void GetContents(std::vector<Byte>& ByteArray) const;
  // Size becomes the array's length; FilePosition is not changed.
  void SetContents(std::span<const Byte> ByteArray);
  void SetContents(std::vector<Byte>&& ByteArray);

  // Writes the whole storage beside FName and renames it over FName: a failure leaves an
  // existing file whole.
  void ExportToDisk(const String& FName) const;
  // Filename becomes the name part of FName (before the read, so it stays on failure).
  void ImportFromDisk(const String& FName);

  Ref<PCKFileClass> CreateCopy() const;
  Ref<DataBufferClass> GetDataBuffer() const;
  void SetFromDataBuffer(const Ref<DataBufferClass>& DataBuffer);
  void AddPCKFileContents(const Ref<PCKFileClass>& File);

  // A new library imported from this file as a library record (error 321 when it is
  // damaged). The file is read from its first byte and left unlocked.
  // Libraries sit in the layer above (archive/), which defines this and installs the maker
  // that the by-name member calls.
  Ref<PCKLibraryClass> GetContainedLibrary();
  using ContainedLibraryMaker = ObjectRef (*)(PCKFileClass& file);
  static void SetContainedLibraryMaker(ContainedLibraryMaker maker) noexcept;

  Address GetPointerToContents() const;
  Address GetPointerToCurrentByte() const;  // error 9 when FilePosition is outside the storage

  // A new PCK file read from disk (the global object's LoadPCKFile).
  static Ref<PCKFileClass> NewFromDisk(const String& Filename);

  // Bytes 1..Size, for the engine's own readers.
  std::span<const Byte> Bytes() const noexcept { return store_.Data(); }
  // Bytes 1..Size as a block that other files may share slices of, and the length of that
  // block (which a slice keeps alive), for the library reader.
  ByteStore::SharedBytes ShareBytes() { return store_.Share(); }
  std::size_t SharedBlockLength() const noexcept { return store_.BlockLength(); }

 private:
  ObjectRef containedLibraryObject();
  ByteStore store_;
};

template <class T>
requires(std::is_same_v<T, std::int16_t> || std::is_same_v<T, std::int32_t> || std::is_same_v<T, float> ||
         std::is_same_v<T, double> || std::is_same_v<T, std::uint8_t> ||
         std::is_same_v<T, String>) void PCKFileClass::GetVariable(T& value) {
  Variant v(value);
  store_.GetVariable(v);
  if constexpr (std::is_same_v<T, std::int16_t>) {
    value = v.RawInteger();
  } else if constexpr (std::is_same_v<T, std::int32_t>) {
    value = v.RawLong();
  } else if constexpr (std::is_same_v<T, float>) {
    value = v.RawSingle();
  } else if constexpr (std::is_same_v<T, double>) {
    value = v.RawDouble();
  } else if constexpr (std::is_same_v<T, std::uint8_t>) {
    value = v.RawByte();
  } else {
    value = v.RawString();
  }
}

}  // namespace kvx

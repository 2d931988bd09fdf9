// A fixed block of raw memory handed out by the engine. Access is checked: an offset outside
// the chunk, or any access after FreeChunk, raises error 9 and touches nothing.
#pragma once

#include <memory>

#include "core/MemberTable.h"
#include "core/Object.h"

namespace kvx {

class MemoryChunkClass : public Object {
  KVX_OBJECT(MemoryChunkClass)

  // Made only by EngineDeviceClass::AllocateMemoryChunk; a negative size raises error 5.
  explicit MemoryChunkClass(Long size);

  Long Size = 0;
  // The address of the first byte: pointer-sized in a 64-bit build (0 after FreeChunk).
  Address ChunkPointer = 0;

  void FreeChunk() noexcept;
  Byte GetChunkByte(Long Index) const;
  void LetChunkByte(Long Index, Byte value);

  bool IsAllocated() const noexcept { return static_cast<bool>(block_); }

 private:
  Byte* at(Long index) const;
  // By-name readers: the address as a double is exact for every user-space address.
  double chunkPointerValue() const noexcept { return static_cast<double>(ChunkPointer); }
  Long sizeValue() const noexcept { return Size; }

  std::unique_ptr<Byte[]> block_;
};

}  // namespace kvx

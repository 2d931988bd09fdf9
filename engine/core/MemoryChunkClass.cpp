#include "core/MemoryChunkClass.h"

#include <string>

#include "core/Error.h"

namespace kvx {

KVX_DEFINE_MEMBERS(MemoryChunkClass, Object) {
  using C = MemoryChunkClass;
  return {
      ReadOnlyProperty<&C::sizeValue>(u"Size"),
      ReadOnlyProperty<&C::chunkPointerValue>(u"ChunkPointer"),
      Method<&C::FreeChunk>(u"FreeChunk"),
      Property<&C::GetChunkByte, &C::LetChunkByte>(u"ChunkByte"),
  };
}

MemoryChunkClass::MemoryChunkClass(Long size) {
  if (size < 0)
    ThrowError(ErrorNumber::InvalidArgument,
               "A memory chunk cannot have a negative size (" + std::to_string(size) + ")");
  block_ = std::make_unique<Byte[]>(static_cast<std::size_t>(size) + 1);  // + 1: a 0-byte chunk still has an address
  Size = size;
  ChunkPointer = reinterpret_cast<Address>(block_.get());
}

void MemoryChunkClass::FreeChunk() noexcept {
  block_.reset();
  ChunkPointer = 0;
}

Byte* MemoryChunkClass::at(Long index) const {
  if (!block_) ThrowError(ErrorNumber::SubscriptOutOfRange, "The memory chunk has been freed");
  if (index < 0 || index >= Size) ThrowOutOfRange("ChunkByte offset", index, 0, Size - 1);
  return block_.get() + index;
}

Byte MemoryChunkClass::GetChunkByte(Long Index) const { return *at(Index); }

void MemoryChunkClass::LetChunkByte(Long Index, Byte value) { *at(Index) = value; }

}  // namespace kvx

// MessageFramer: cuts a byte stream into messages of a 32-bit signed little-endian body
// length followed by that many bytes, however the stream was split or joined on the way.
// A length that is negative or above the maximum refuses the stream: nothing of that
// message is delivered and the framer stays refused until Reset.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/Types.h"
#include "platform/net/UninitializedAllocator.h"

namespace kvx {

class MessageFramer {
 public:
  enum class Result { NeedMore, Message, Refused };

  explicit MessageFramer(Long maxBody) noexcept : maxBody_(maxBody) {}

  void SetMaxBody(Long maxBody) noexcept { maxBody_ = maxBody; }
  Long MaxBody() const noexcept { return maxBody_; }

  void Append(std::span<const Byte> bytes);
  // The storage new bytes are appended to directly, saving a copy; invalidates bodies.
  ByteBuffer& Input();

  // Takes the next complete message; `body` stays valid until the next Append or Next.
  Result Next(std::span<const Byte>& body);
  // Forgets every byte held and a refusal: the state of a new connection.
  void Reset() noexcept;

  // Bytes held that belong to no delivered message yet (a length counts once consumed).
  std::size_t Pending() const noexcept { return bytes_.size() - head_; }
  bool Refused() const noexcept { return refused_; }

 private:
  void compact();

  Long maxBody_;
  ByteBuffer bytes_;
  std::size_t head_ = 0;
  bool haveLength_ = false;  // phase 1: the length was read, its body is awaited
  std::uint32_t length_ = 0;
  bool refused_ = false;
};

}  // namespace kvx

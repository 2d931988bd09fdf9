/*
 * Collects stream bytes in one vector and moves a read offset across it in two phases, the 4-byte
 * length and then the body, keeping its place when either is incomplete. Delivered bodies are
 * views into that vector, so consumed bytes are dropped only when input is about to be added,
 * never while taking messages.
 */
#include "platform/net/MessageFramer.h"

namespace kvx {

void MessageFramer::Append(std::span<const Byte> bytes) {
  compact();
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
}

ByteBuffer& MessageFramer::Input() {
  compact();
  return bytes_;
}

void MessageFramer::compact() {
  // Consumed bytes are dropped in bulk, so that a run of small messages costs no shifting.
  if (head_ == bytes_.size()) {
    bytes_.clear();
    head_ = 0;
  } else if (head_ > 0 && head_ >= bytes_.size() / 2) {
    bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(head_));
    head_ = 0;
  }
}

MessageFramer::Result MessageFramer::Next(std::span<const Byte>& body) {
  if (refused_) return Result::Refused;
  if (!haveLength_) {
    if (Pending() < 4) return Result::NeedMore;
    const Byte* p = bytes_.data() + head_;
    const auto raw = static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                     static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
    const auto length = static_cast<std::int32_t>(raw);
    // Zero passes and yields an empty body; four 0xFF bytes read as -1 and are refused.
    if (length < 0 || length > maxBody_) {
      refused_ = true;
      return Result::Refused;
    }
    head_ += 4;
    length_ = static_cast<std::uint32_t>(length);
    haveLength_ = true;
  }
  if (Pending() < length_) return Result::NeedMore;
  body = std::span<const Byte>(bytes_.data() + head_, length_);
  head_ += length_;
  haveLength_ = false;
  return Result::Message;
}

// The maximum body length survives a reset.
void MessageFramer::Reset() noexcept {
  bytes_.clear();
  head_ = 0;
  haveLength_ = false;
  length_ = 0;
  refused_ = false;
}

}  // namespace kvx

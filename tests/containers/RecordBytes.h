// Building expected records byte by byte: little-endian integers and the UTF-16 string
// payload, so that test vectors read as the layouts they check.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/Types.h"

namespace kvx::test {

class RecordBytes {
 public:
  RecordBytes& Long32(std::int32_t v) {
    for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<Byte>(static_cast<std::uint32_t>(v) >> (8 * i)));
    return *this;
  }
  // The string payload: byte length, then UTF-16LE text; "" is stored as KVX_NULLSTRING.
  RecordBytes& Text(StringView s) {
    if (s.empty()) s = u"KVX_NULLSTRING";
    Long32(static_cast<std::int32_t>(s.size() * 2));
    for (char16_t c : s) {
      bytes_.push_back(static_cast<Byte>(c & 0xFF));
      bytes_.push_back(static_cast<Byte>(c >> 8));
    }
    return *this;
  }
  RecordBytes& Raw(std::initializer_list<int> bs) {
    for (int b : bs) bytes_.push_back(static_cast<Byte>(b));
    return *this;
  }
  RecordBytes& Append(std::span<const Byte> bs) {
    bytes_.insert(bytes_.end(), bs.begin(), bs.end());
    return *this;
  }
  const std::vector<Byte>& Bytes() const { return bytes_; }
  operator std::vector<Byte>() const { return bytes_; }  // NOLINT(google-explicit-constructor)

 private:
  std::vector<Byte> bytes_;
};

inline std::vector<Byte> BytesOf(std::span<const Byte> s) { return {s.begin(), s.end()}; }

}  // namespace kvx::test

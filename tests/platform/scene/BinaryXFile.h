// A binary X file written token by token, for tests that need files no writer makes.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace kvx::scene::test {

class BinaryXFile {
 public:
  // header: the 16 bytes "xof 0302bin 0032" or "... 0064".
  explicit BinaryXFile(std::string_view header) : bytes_(header.begin(), header.end()) {}

  BinaryXFile& Token(std::uint16_t t) {
    bytes_.push_back(static_cast<std::uint8_t>(t & 255));
    bytes_.push_back(static_cast<std::uint8_t>(t >> 8));
    return *this;
  }
  BinaryXFile& Name(std::string_view s) {
    Token(1), u32(static_cast<std::uint32_t>(s.size()));
    bytes_.insert(bytes_.end(), s.begin(), s.end());
    return *this;
  }
  BinaryXFile& Open() { return Token(10); }
  BinaryXFile& Close() { return Token(11); }
  BinaryXFile& Integers(std::initializer_list<std::uint32_t> values) {
    Token(6), u32(static_cast<std::uint32_t>(values.size()));
    values_ = bytes_.size(), valueSize_ = 4;
    for (std::uint32_t v : values) u32(v);
    return *this;
  }
  // A float list in the header's size: 32-bit floats, or doubles when `doubles`.
  BinaryXFile& Floats(std::initializer_list<double> values, bool doubles = false) {
    Token(7), u32(static_cast<std::uint32_t>(values.size()));
    values_ = bytes_.size(), valueSize_ = doubles ? 8 : 4;
    for (double d : values) {
      std::uint8_t b[8];
      const float f = static_cast<float>(d);
      doubles ? std::memcpy(b, &d, 8) : std::memcpy(b, &f, 4);
      bytes_.insert(bytes_.end(), b, b + (doubles ? 8 : 4));
    }
    return *this;
  }

  std::size_t Size() const { return bytes_.size(); }
  // Where the i-th value of the last list stands.
  std::size_t ValueAt(std::size_t i) const { return values_ + valueSize_ * i; }
  const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

 private:
  void u32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  std::vector<std::uint8_t> bytes_;
  std::size_t values_ = 0, valueSize_ = 4;
};

}  // namespace kvx::scene::test

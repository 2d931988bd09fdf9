// Conversions at the operating-system edge and small string helpers shared by every module.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "core/Types.h"

namespace kvx {

std::string ToUtf8(StringView text);
String FromUtf8(std::string_view utf8);  // invalid sequences become U+FFFD

// A name read from stored data, as an error description shows it: in single quotes, its
// first 40 code units with "..." after a longer one, printable ASCII as it is and every other
// code unit (NUL, control, quote, backslash, non-ASCII) escaped as \xNN or \uNNNN, so no
// unit of a damaged name reaches a description raw or cuts it short.
std::string QuotedName(StringView name);

// Letter case folding for names: ASCII and Latin-1 letters. Inline: every by-name call
// folds its member name.
inline char16_t FoldCase(char16_t c) noexcept {
  if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(c + 32);
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<char16_t>(c + 32);
  return c;
}

// Case-insensitive comparison the way the engine's lookups ignore letter case: ASCII letters
// and the Latin-1 letters fold; other code units compare exactly.
inline bool EqualsIgnoreCase(StringView a, StringView b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i] && FoldCase(a[i]) != FoldCase(b[i])) return false;
  }
  return true;
}

// Whether two strings of n code units are the same, exactly. No loop below five units: the
// loads of the last word (or pair) overlap the first ones and never reach past either
// string. Inline: a by-name call with a string compares its name once.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
// Inlined where a short literal is passed, g++ may warn of the word loads on the paths for
// longer strings, which that call never takes.
#pragma GCC diagnostic ignored "-Warray-bounds"
#endif
inline bool SameCodeUnits(const char16_t* a, const char16_t* b, std::size_t n) noexcept {
  const auto word = [](const char16_t* p) {
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
  };
  const auto pair = [](const char16_t* p) {
    std::uint32_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
  };
  if (n >= 4) {
    std::uint64_t diff = word(a + n - 4) ^ word(b + n - 4);
    for (std::size_t i = 0; i + 4 < n; i += 4) diff |= word(a + i) ^ word(b + i);
    return diff == 0;
  }
  if (n >= 2) return ((pair(a) ^ pair(b)) | (pair(a + n - 2) ^ pair(b + n - 2))) == 0;
  return n == 0 || a[0] == b[0];
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

// Number formatting in the style of the object interface's text conversion of numbers.
String NumberToText(double value);

}  // namespace kvx

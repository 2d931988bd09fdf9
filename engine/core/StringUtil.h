// Conversions at the operating-system edge and small string helpers shared by every module.
#pragma once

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

// Number formatting in the style of the object interface's text conversion of numbers.
String NumberToText(double value);

}  // namespace kvx

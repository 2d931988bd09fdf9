// Conversions at the operating-system edge and small string helpers shared by every module.
#pragma once

#include <string>
#include <string_view>

#include "core/Types.h"

namespace kvx {

std::string ToUtf8(StringView text);
String FromUtf8(std::string_view utf8);  // invalid sequences become U+FFFD

// Case-insensitive comparison the way the engine's lookups ignore letter case: ASCII letters
// and the Latin-1 letters fold; other code units compare exactly.
bool EqualsIgnoreCase(StringView a, StringView b) noexcept;
char16_t FoldCase(char16_t c) noexcept;

// Number formatting in the style of the object interface's text conversion of numbers.
String NumberToText(double value);

}  // namespace kvx

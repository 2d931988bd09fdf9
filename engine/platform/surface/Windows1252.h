// The single-byte code page in which the engine draws text (the Western code page of the
// platform it was written for): text reaches the drawing context as one byte a character.
#pragma once

#include <string>

#include "core/Types.h"

namespace kvx {

class Windows1252 {
 public:
  // The Unicode character of a byte; the five bytes the code page leaves undefined map to
  // the C1 control of the same number.
  static char16_t ToUnicode(unsigned char byte) noexcept;
  // The byte of a character; '?' for one the code page lacks.
  static unsigned char FromUnicode(char16_t ch) noexcept;
  static std::string Encode(StringView text);
};

}  // namespace kvx

/*
 * Converts between UTF-16 and UTF-8, formats numbers as text and escapes names for error
 * descriptions. Malformed text never stops a conversion: both directions put U+FFFD in place of
 * what they cannot convert and carry on. NumberToText passes its printf output through FromUtf8,
 * while QuotedName needs no conversion because its output is plain ASCII.
 */
#include "core/StringUtil.h"

#include <cmath>
#include <cstdio>

namespace kvx {

std::string ToUtf8(StringView text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      // Each half carries 10 bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The
      // extra increment steps over the low half.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;  // a lone surrogate has no UTF-8 form
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

String FromUtf8(std::string_view s) {
  String out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    char32_t c = 0xFFFD;
    size_t len = 1;
    if (b < 0x80) {
      c = b;
    } else if ((b >> 5) == 0x6) {
      len = 2;
    } else if ((b >> 4) == 0xE) {
      len = 3;
    } else if ((b >> 3) == 0x1E) {
      len = 4;
    }
    if (len > 1) {
      // A sequence cut off by the end of the input yields U+FFFD for its lead byte, and decoding
      // resumes at the next byte.
      if (i + len > s.size()) {
        len = 1;
      } else {
        // Masks off the length bits: for E2 82 AC the mask is 0x0F, and c goes from 2 to 0x82 to
        // 0x20AC.
        c = b & (0x7F >> len);
        bool ok = true;
        for (size_t k = 1; k < len; ++k) {
          unsigned char cont = static_cast<unsigned char>(s[i + k]);
          if ((cont >> 6) != 0x2) {
            ok = false;
            break;
          }
          c = (c << 6) | (cont & 0x3F);
        }
        // The smallest code point allowed for each length, indexed by len; a smaller one is an
        // overlong form, such as C0 80 for NUL.
        static constexpr char32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (!ok || c < kMin[len] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
          c = 0xFFFD;
          // Only the lead byte is consumed, so a valid character right after a broken sequence is
          // still decoded: E2 41 gives U+FFFD and then "A".
          len = 1;
        }
      }
    }
    i += len;
    if (c >= 0x10000) {
      // The reverse of the pairing in ToUtf8: 0x1F600 leaves 0xF600, which splits into D83D and
      // DE00.
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return out;
}

String NumberToText(double value) {
  if (std::isnan(value)) return u"NaN";
  if (std::isinf(value)) return value > 0 ? u"Infinity" : u"-Infinity";
  char buf[64];
  // Up to 15 significant digits, trailing zeros dropped: 1.5 -> "1.5", 2 -> "2".
  std::snprintf(buf, sizeof buf, "%.15g", value);
  return FromUtf8(buf);
}

std::string QuotedName(StringView name) {
  static constexpr std::size_t kShown = 40;
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "'";
  for (std::size_t i = 0; i < name.size() && i < kShown; ++i) {
    const char16_t c = name[i];
    if (c >= 0x20 && c < 0x7F && c != u'\\' && c != u'\'') {
      out += static_cast<char>(c);
      continue;
    }
    const int digits = c < 0x100 ? 2 : 4;
    out += digits == 2 ? "\\x" : "\\u";
    for (int d = digits - 1; d >= 0; --d) out += kHex[(c >> (4 * d)) & 15];
  }
  if (name.size() > kShown) out += "...";
  return out + "'";
}

}  // namespace kvx

// Scalar types of the object interface. Strings are UTF-16 everywhere in the object model;
// UTF-8 appears only at the operating-system edge (see StringUtil.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kvx {

using String = std::u16string;
using StringView = std::u16string_view;

// The 16-bit boolean of the object interface: true is -1, so a stored 1 reads back as 1 and
// any non-zero value tests as true.
// A 16-bit boolean of the object interface (true = -1; any non-zero value tests true). A type
// of its own, so that by-name calls and saved records tag it as a boolean, not an integer.
enum Boolean : std::int16_t {};
inline constexpr Boolean kTrue = static_cast<Boolean>(-1);
inline constexpr Boolean kFalse = static_cast<Boolean>(0);

inline constexpr Boolean ToBoolean(bool b) noexcept { return b ? kTrue : kFalse; }

using Integer = std::int16_t;  // 16-bit integer of the object interface
using Long = std::int32_t;     // 32-bit integer of the object interface
using Single = float;          // stored single precision; computed in double
using Byte = std::uint8_t;

// Raw addresses handed out by the containers and buffers. The object interface of the
// original platform used 32 bits; our 64-bit build hands out pointer-sized integers.
using Address = std::uintptr_t;

}  // namespace kvx

// SDL key codes to the virtual-key numbers of the object interface (letters 65-90, digits
// 48-57, arrows 37-40, ...), which are what key events and keyboard states carry.
#pragma once

#include <cstdint>

#include "core/Types.h"

namespace kvx {

class VirtualKeyMap {
 public:
  // The virtual-key number of an SDL key code (SDL_Keycode), 0 for a key without one.
  static Long FromSdlKey(std::int32_t sdlKeycode) noexcept;
  // The character a key produces without text input (Enter 13, Backspace 8, Tab 9,
  // Escape 27, and Control with a letter 1-26), or 0.
  static Long ControlCharacter(Long virtualKey, Long shift) noexcept;
};

}  // namespace kvx

// The keyboard: the state of every key (codes 0..255, the window system's virtual-key
// numbers: 16 Shift, 17 Control, 18 Alt, 32 space, 37-40 arrows, 48-57 digits, 65-90
// letters) and the last character typed, for the game to poll, and the KeyDown / KeyUp
// events. The display window writes into it and the device group's Update clears the
// typed character once per cycle (input/internal/InputDeviceControl.h). The device group
// creates one when it opens and makes it the current keyboard (CurrentKeyboard); a game may
// create its own.
//
// Key indexes outside 0..255 raise error 9 naming the index and the range. Events are
// raised synchronously; a handler receives the key code by reference and may change it
// (the raiser sees the change after the call).
#pragma once

#include <array>

#include "core/Event.h"
#include "core/MemberTable.h"
#include "core/Object.h"

namespace kvx {

class InputDeviceClass_Keyboard : public Object {
  KVX_OBJECT(InputDeviceClass_Keyboard)

  static constexpr Long kKeys = 256;
  static constexpr Long kShiftKey = 16;
  static constexpr Long kControlKey = 17;
  static constexpr Long kAltKey = 18;

  // The one character typed last in this cycle, or empty.
  String CharacterPressed;

  Boolean GetKeyState(Long KeyIndex) const;
  void LetKeyState(Long KeyIndex, Boolean value);
  Boolean ControlKey_ShiftDown() const noexcept { return keys_[kShiftKey]; }
  Boolean ControlKey_ControlDown() const noexcept { return keys_[kControlKey]; }
  Boolean ControlKey_AltDown() const noexcept { return keys_[kAltKey]; }

  // Raise KeyDown / KeyUp with Key, changing no key state: the window's key presses and
  // releases raise them, and a game may call them to inject key events.
  void RaiseKeyDown(Long& Key);
  void RaiseKeyUp(Long& Key);

  Event<Long&> KeyDown{this};
  Event<Long&> KeyUp{this};

 private:
  // The display window and the device group feed the keyboard through
  // input/internal/InputDeviceControl.h, where these are described.
  friend class InputDeviceControl;
  void pressKey(Long key);
  void releaseKey(Long key);
  void typeCharacter(Long codePageCharacter);
  void resetCycleFlags() noexcept { CharacterPressed.clear(); }

  static std::size_t slot(Long index);

  std::array<Boolean, kKeys> keys_{};
};

// The keyboard of the current device group while it is open, or empty. The lookup does not
// own the keyboard: it reads empty once that keyboard has ended.
Ref<InputDeviceClass_Keyboard> CurrentKeyboard() noexcept;

}  // namespace kvx

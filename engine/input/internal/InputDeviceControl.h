// What only the engine does to the input devices: the display window feeds them its events
// and its pointer sampling, the engine cycle steps the mouse, and the device group resets
// their one-cycle flags and makes them the current ones. Kept out of the devices' installed
// headers: a game reads the devices (and may raise key events, RaiseKeyDown / RaiseKeyUp),
// the window writes them.
#pragma once

#include "core/Ref.h"
#include "core/Types.h"

namespace kvx {

class InputDeviceClass_Keyboard;
class InputDeviceClass_Mouse;

class InputDeviceControl {
 public:
  // A button went down at (x, y) in resolution pixels: the drag rectangle collapses to that
  // point, which becomes the press position a drag is measured from. Error 9 for a button
  // outside 1..3.
  static void PressButton(InputDeviceClass_Mouse& mouse, Long button, Long x, Long y);
  static void ReleaseButton(InputDeviceClass_Mouse& mouse, Long button);
  // A click or double click: it is of the button pressed last.
  static void NoteClick(InputDeviceClass_Mouse& mouse) noexcept;
  static void NoteDoubleClick(InputDeviceClass_Mouse& mouse) noexcept;
  // The once-per-frame pointer sampling, (x, y) already in resolution pixels: the position
  // is kept within 1..resolution - 1, a drag starts once the pointer leaves the square of
  // half-side DragThreshhold around the press position while the last pressed button is
  // held, and the drag rectangle follows the pointer while dragging.
  static void SamplePointer(InputDeviceClass_Mouse& mouse, Long x, Long y, Long resolutionX, Long resolutionY);
  static Long PressX(const InputDeviceClass_Mouse& mouse) noexcept;
  static Long PressY(const InputDeviceClass_Mouse& mouse) noexcept;
  // First step of every engine cycle: ends a finished drag, then remembers the button states.
  static void RunCycle(InputDeviceClass_Mouse& mouse) noexcept;
  // The device group's per-cycle reset: the one-cycle click flags clear.
  static void ResetCycleFlags(InputDeviceClass_Mouse& mouse) noexcept;

  // A key went down: the first press marks it held and raises KeyDown; the window's repeats
  // of a held key change nothing. Error 9 for a key outside 0..255.
  static void PressKey(InputDeviceClass_Keyboard& keyboard, Long key);
  // A key went up: it is no longer held, and KeyUp is raised.
  static void ReleaseKey(InputDeviceClass_Keyboard& keyboard, Long key);
  // A character was typed, as a byte of the drawing code page.
  static void TypeCharacter(InputDeviceClass_Keyboard& keyboard, Long codePageCharacter);
  // The device group's per-cycle reset: the typed character clears.
  static void ResetCycleFlags(InputDeviceClass_Keyboard& keyboard) noexcept;

  // The device group makes its new devices the current ones when it opens and empties the
  // lookups when it closes (CurrentMouse, CurrentKeyboard).
  static void SetCurrentMouse(const Ref<InputDeviceClass_Mouse>& mouse);
  static void SetCurrentKeyboard(const Ref<InputDeviceClass_Keyboard>& keyboard);
};

}  // namespace kvx

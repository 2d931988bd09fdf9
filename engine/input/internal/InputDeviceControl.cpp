/*
 * Passes each call on to a private member of a device, which is allowed because both devices
 * declare this class a friend. It holds no state and adds no checks of its own: range errors and
 * events come from the devices, and the order of calls is up to the caller.
 */
#include "input/internal/InputDeviceControl.h"

#include "input/InputDeviceClass_Keyboard.h"
#include "input/InputDeviceClass_Mouse.h"

namespace kvx {

// SetCurrentMouse and SetCurrentKeyboard are defined beside the lookups they set.

void InputDeviceControl::PressButton(InputDeviceClass_Mouse& mouse, Long button, Long x, Long y) {
  mouse.pressButton(button, x, y);
}

void InputDeviceControl::ReleaseButton(InputDeviceClass_Mouse& mouse, Long button) { mouse.releaseButton(button); }

// Copies LastDown, so the press must have been passed on first; before any press the click is
// recorded as MouseButton_None.
void InputDeviceControl::NoteClick(InputDeviceClass_Mouse& mouse) noexcept { mouse.noteClick(); }

void InputDeviceControl::NoteDoubleClick(InputDeviceClass_Mouse& mouse) noexcept { mouse.noteDoubleClick(); }

void InputDeviceControl::SamplePointer(InputDeviceClass_Mouse& mouse, Long x, Long y, Long resolutionX,
                                       Long resolutionY) {
  mouse.samplePointer(x, y, resolutionX, resolutionY);
}

// The press point stays put while a drag moves the rectangle, and is 0 until the first press.
Long InputDeviceControl::PressX(const InputDeviceClass_Mouse& mouse) noexcept { return mouse.pressX_; }

Long InputDeviceControl::PressY(const InputDeviceClass_Mouse& mouse) noexcept { return mouse.pressY_; }

void InputDeviceControl::RunCycle(InputDeviceClass_Mouse& mouse) noexcept { mouse.runCycle(); }

void InputDeviceControl::ResetCycleFlags(InputDeviceClass_Mouse& mouse) noexcept { mouse.resetCycleFlags(); }

// KeyDown handlers run before this returns, so it may also end with a handler's error.
void InputDeviceControl::PressKey(InputDeviceClass_Keyboard& keyboard, Long key) { keyboard.pressKey(key); }

void InputDeviceControl::ReleaseKey(InputDeviceClass_Keyboard& keyboard, Long key) { keyboard.releaseKey(key); }

void InputDeviceControl::TypeCharacter(InputDeviceClass_Keyboard& keyboard, Long codePageCharacter) {
  keyboard.typeCharacter(codePageCharacter);
}

// Held keys stay held; only the typed character is dropped.
void InputDeviceControl::ResetCycleFlags(InputDeviceClass_Keyboard& keyboard) noexcept { keyboard.resetCycleFlags(); }

}  // namespace kvx

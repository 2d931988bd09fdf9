/*
 * Keeps one held flag per key code and turns key presses and releases into flag changes followed
 * by events. The flag changes before the event is raised, so a handler that polls GetKeyState sees
 * the new state. Typed text is recorded apart from the keys. The current keyboard is a single weak
 * reference, set through InputDeviceControl and read through CurrentKeyboard.
 */
#include "input/InputDeviceClass_Keyboard.h"

#include "core/ClassRegistry.h"
#include "core/Error.h"
#include "core/WeakRef.h"
#include "input/internal/InputDeviceControl.h"
#include "platform/surface/Windows1252.h"

namespace kvx {

namespace {
// Not a counted reference: the device group owns the keyboard.
WeakRef<InputDeviceClass_Keyboard>& currentKeyboard() noexcept {
  static WeakRef<InputDeviceClass_Keyboard> current;
  return current;
}
}  // namespace

Ref<InputDeviceClass_Keyboard> CurrentKeyboard() noexcept { return currentKeyboard().Get(); }

void InputDeviceControl::SetCurrentKeyboard(const Ref<InputDeviceClass_Keyboard>& keyboard) {
  currentKeyboard() = keyboard;
}

KVX_DEFINE_MEMBERS(InputDeviceClass_Keyboard, Object) {
  using C = InputDeviceClass_Keyboard;
  return {
      EventMember<&C::KeyDown>(u"KeyDown"),
      EventMember<&C::KeyUp>(u"KeyUp"),
      Field<&C::CharacterPressed>(u"CharacterPressed"),
      Property<&C::GetKeyState, &C::LetKeyState>(u"KeyState"),
      ReadOnlyProperty<&C::ControlKey_ShiftDown>(u"ControlKey_ShiftDown"),
      ReadOnlyProperty<&C::ControlKey_ControlDown>(u"ControlKey_ControlDown"),
      ReadOnlyProperty<&C::ControlKey_AltDown>(u"ControlKey_AltDown"),
      Method<&C::RaiseKeyDown>(u"RaiseKeyDown"),
      Method<&C::RaiseKeyUp>(u"RaiseKeyUp"),
  };
}
KVX_REGISTER_CLASS(InputDeviceClass_Keyboard)

std::size_t InputDeviceClass_Keyboard::slot(Long index) {
  // Checked before the cast, because a negative Long converted to size_t would become a huge
  // index.
  if (index < 0 || index >= kKeys) ThrowOutOfRange("key index", index, 0, kKeys - 1);
  return static_cast<std::size_t>(index);
}

Boolean InputDeviceClass_Keyboard::GetKeyState(Long KeyIndex) const { return keys_[slot(KeyIndex)]; }

void InputDeviceClass_Keyboard::LetKeyState(Long KeyIndex, Boolean value) { keys_[slot(KeyIndex)] = value; }

void InputDeviceClass_Keyboard::RaiseKeyDown(Long& Key) { KeyDown.Raise(Key); }

void InputDeviceClass_Keyboard::RaiseKeyUp(Long& Key) { KeyUp.Raise(Key); }

void InputDeviceClass_Keyboard::pressKey(Long key) {
  Boolean& state = keys_[slot(key)];
  // A key already marked held raises nothing, and that includes one marked through LetKeyState.
  if (state != kFalse) return;
  state = kTrue;
  // The handler may change key, but this is the method's own copy: neither the flag nor the caller
  // sees the change.
  RaiseKeyDown(key);
}

void InputDeviceClass_Keyboard::releaseKey(Long key) {
  // Unlike pressKey, this does not look at the old state, so releasing a key that was not marked
  // held still raises KeyUp.
  keys_[slot(key)] = kFalse;
  RaiseKeyUp(key);
}

void InputDeviceClass_Keyboard::typeCharacter(Long codePageCharacter) {
  if (codePageCharacter < 0 || codePageCharacter > 255) {
    ThrowOutOfRange("typed character", codePageCharacter, 0, 255);
  }
  // Assigning replaces the text, so of several characters typed in one cycle only the last
  // remains.
  CharacterPressed.assign(1, Windows1252::ToUnicode(static_cast<unsigned char>(codePageCharacter)));
}

}  // namespace kvx

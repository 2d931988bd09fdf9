/*
 * Turns the level of one polled key into press and release edges. Setup picks the key and the hold
 * mode; each Run compares the key's present state with Pressed and firedSincePress_, left by the
 * Run before, then updates the flags and raises the parent controller's events synchronously.
 * Clear wipes that history, and CreateDuplicate copies the settings without it.
 */
#include "input/ControllerButtonClass.h"

#include <string>

#include "core/Error.h"
#include "core/Variant.h"
#include "input/ControllerClass.h"
#include "input/InputDeviceClass_Keyboard.h"

namespace kvx {

namespace {

// By name the key index may be left off, or passed as the missing marker (an error value).
Variant setupByName(Object& self, std::span<Variant> args) {
  if (args.empty()) ThrowError(ErrorNumber::ArgumentNotOptional, "Argument not optional");
  if (args.size() > 2) ThrowError(ErrorNumber::WrongNumberOfArguments, "Wrong number of arguments");
  std::optional<Long> key;
  if (args.size() == 2 && args[1].Type() != VarType::Error) key = args[1].ToLong();
  static_cast<ControllerButtonClass&>(self).Setup(args[0].ToBoolean(), key);
  return Variant();
}

// The keyboard is tested first, so without one even an index outside 0..255 raises no error. A
// button that was pressed when the keyboard went away gets its release on the next Run.
bool keyDown(Long key) {
  const Ref<InputDeviceClass_Keyboard> keyboard = CurrentKeyboard();
  return keyboard && keyboard->GetKeyState(key) != kFalse;
}

}  // namespace

KVX_DEFINE_MEMBERS(ControllerButtonClass, Object) {
  using C = ControllerButtonClass;
  return {
      Field<&C::ParentController>(u"ParentController"),
      Field<&C::Stimulus_KeyIndex>(u"Stimulus_KeyIndex"),
      Field<&C::Triggered>(u"Triggered"),
      Field<&C::UnTriggered>(u"UnTriggered"),
      Field<&C::Pressed>(u"Pressed"),
      Field<&C::CanBeHeldDown>(u"CanBeHeldDown"),
      MemberDef{String(u"Setup"), &setupByName, nullptr, true, SignatureFor<void(Boolean, Long), 1>()},
      Method<&C::Run>(u"Run"),
      Method<&C::Clear>(u"Clear"),
      Method<&C::CreateDuplicate>(u"CreateDuplicate"),
  };
}

void ControllerButtonClass::Setup(Boolean TriggerOnce, std::optional<Long> KeyIndex) {
  // The sense is inverted: TriggerOnce true stores CanBeHeldDown false. A KeyIndex left out
  // becomes -1, which Run takes as no key.
  CanBeHeldDown = TriggerOnce != kFalse ? kFalse : kTrue;
  Stimulus_KeyIndex = KeyIndex.value_or(-1);
}

Ref<ControllerClass> ControllerButtonClass::requireParent(const char* event) const {
  // Get turns the weak reference into a counted one, which keeps the controller alive while its
  // event is being raised.
  Ref<ControllerClass> parent = ParentController.Get();
  if (!parent) {
    ThrowNothing(std::string("ControllerButtonClass has no ParentController to raise ") + event +
                 " (buttons are made by ControllerClass.CreateButtons)");
  }
  return parent;
}

void ControllerButtonClass::Run() {
  UnTriggered = kFalse;
  if (Stimulus_KeyIndex == -1) return;
  const bool down = keyDown(Stimulus_KeyIndex);
  Ref<ControllerButtonClass> self(this);  // the handlers may drop the controller's reference
  if (down) {
    // For a once-per-press button held for three cycles, the first Run raises the event and sets
    // Triggered; the second and third end here with Triggered false. The first Run with the key up
    // clears firedSincePress_, so the next press fires again.
    if (CanBeHeldDown == kFalse && firedSincePress_) {
      Pressed = kTrue;
      Triggered = kFalse;
      return;
    }
    // Checked before anything changes, so a failed cycle leaves the button as it was.
    Ref<ControllerClass> parent = requireParent("ButtonTriggered");
    // Recorded before the event, so a handler that fails or calls Run again does not make a
    // once-per-press button fire twice for one press.
    Pressed = kTrue;
    if (CanBeHeldDown == kFalse) firedSincePress_ = true;
    parent->ButtonTriggered.Raise(self);
    Triggered = kTrue;
    return;
  }
  // Pressed still holds the previous Run's state, so only the first cycle with the key up raises
  // the event. Triggered is cleared after it, and handlers still see its old value.
  if (Pressed != kFalse) {
    Ref<ControllerClass> parent = requireParent("ButtonUnTriggered");
    Pressed = kFalse;
    UnTriggered = kTrue;
    parent->ButtonUnTriggered.Raise(self);
  }
  Pressed = kFalse;
  firedSincePress_ = false;
  Triggered = kFalse;
}

void ControllerButtonClass::Clear() noexcept {
  UnTriggered = kFalse;
  Pressed = kFalse;
  Triggered = kFalse;
  firedSincePress_ = false;
}

Ref<ControllerButtonClass> ControllerButtonClass::CreateDuplicate() const {
  Ref<ControllerButtonClass> copy = MakeRef<ControllerButtonClass>();
  copy->Stimulus_KeyIndex = Stimulus_KeyIndex;
  copy->CanBeHeldDown = CanBeHeldDown;
  return copy;
}

}  // namespace kvx

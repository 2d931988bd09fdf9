// A controller's button: watches one key of the current keyboard and, each time its Run is
// called (once per engine cycle, by its controller), reports the key's press as a trigger and
// its release as an untrigger, as flags here and as its controller's events.
//
// Ownership: the controller holds its buttons; ParentController names the controller without
// keeping it (it reads Nothing once the controller has ended). Only controllers create
// buttons (CreateButtons, and CreateDuplicate for a copy that has no controller yet).
//
// Errors: a button with no ParentController fails with error 91 when it has an event to
// raise, and changes nothing then; a Stimulus_KeyIndex outside 0..255 raises the keyboard's
// error 9 when it is read. With no keyboard open every key reads as up.
#pragma once

#include <optional>

#include "core/MemberTable.h"
#include "core/Object.h"
#include "core/WeakRef.h"

namespace kvx {

class ControllerClass;

class ControllerButtonClass : public Object {
  KVX_OBJECT(ControllerButtonClass)

  WeakRef<ControllerClass> ParentController;
  Long Stimulus_KeyIndex = -1;     // the key watched; -1 none
  Boolean Triggered = kFalse;      // fired in this cycle
  Boolean UnTriggered = kFalse;    // the key was released in this cycle
  Boolean Pressed = kFalse;        // the key's state at the last Run
  Boolean CanBeHeldDown = kFalse;  // fire every cycle while held, not once per press

  // TriggerOnce: fire once per press. Without KeyIndex the button watches no key.
  void Setup(Boolean TriggerOnce, std::optional<Long> KeyIndex = {});
  // One cycle of the button. ButtonTriggered is raised before Triggered is set, so a handler
  // still sees the previous cycle's value.
  void Run();
  // Forgets the key's history: the button fires again at the next cycle the key is down.
  void Clear() noexcept;
  // Same key and hold mode, no controller, all flags clear.
  Ref<ControllerButtonClass> CreateDuplicate() const;

 private:
  Ref<ControllerClass> requireParent(const char* event) const;

  bool firedSincePress_ = false;
};

}  // namespace kvx

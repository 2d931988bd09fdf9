// A controller turns keys into named game actions: a group of buttons, each watching one
// key, run once per engine cycle by the RunObjects event of the controller's object thread
// (the engine's primary thread unless the game sets another), raising ButtonTriggered and
// ButtonUnTriggered for them. It also names an analog position (the mouse's, with
// AnalogDevice InputDevice_Mouse), and carries a free group of selected entities and an
// extension for the game.
//
// Ownership: the controller holds its buttons, its extension container and its subscription
// to the thread (which holds the thread, as any subscriber does). The buttons and the
// extension container name the controller without keeping it. The controller runs its
// buttons for as long as it exists and its thread raises RunObjects.
//
// Errors: Buttons(Index) outside 1..Count raise error 9; a button's error (91 for one with no
// controller, 9 for a key index outside 0..255) stops the cycle's run and reaches whoever ran
// the thread.
#pragma once

#include "containers/ObjectGroupClass.h"
#include "core/AutoRef.h"
#include "core/Event.h"
#include "core/MemberTable.h"
#include "core/Object.h"
#include "core/Subscription.h"
#include "core/ThreadClass.h"
#include "extensions/ExtentionContainerClass.h"
#include "geometry/Point3DClass.h"
#include "input/kvxDeviceConstants.h"

namespace kvx {

class ControllerButtonClass;

class ControllerClass : public Object {
  KVX_OBJECT(ControllerClass)

  // Subscribes to the primary thread's RunObjects (none when no engine runs) and makes the
  // extension container, whose owner is this controller.
  ControllerClass();
  ~ControllerClass() override;

  Boolean Active = kFalse;  // the game's flag; the controller does not read it
  AutoRef<ObjectGroupClass> ButtonGroup;
  Ref<ExtentionContainerClass> Extention;
  Ref<Point3DClass> AnalogInputPosition;
  Ref<ObjectGroupClass> SelectedEntities;  // the game's; no controller operation uses it

  // The thread whose RunObjects runs the buttons. Setting it moves the subscription; Nothing
  // subscribes to none.
  Ref<ThreadClass> GetObjectThread() const { return thread_; }
  void LetObjectThread(const Ref<ThreadClass>& thread);
  // With InputDevice_Mouse, AnalogInputPosition becomes the current mouse's MousePosition
  // object itself (shared, so it follows the pointer); other values are only stored. Error 91
  // for the mouse while no mouse is open, and nothing changes then.
  kvxDeviceConstants GetAnalogDevice() const noexcept { return analogDevice_; }
  void LetAnalogDevice(kvxDeviceConstants device);

  // Appends ButtonAmount new buttons whose controller is this one; existing buttons stay.
  void CreateButtons(Long ButtonAmount);
  // The button at a position of ButtonGroup; writing replaces the reference there and leaves
  // the new button's ParentController as it is.
  Ref<ControllerButtonClass> GetButtons(Long Index) const;
  void LetButtons(Long Index, const Ref<ControllerButtonClass>& button);
  // Clear on every button, in order.
  void Reset();

  // The buttons' Run, in order: what RunObjects calls.
  void RunButtons();

  Event<Ref<ControllerButtonClass>&> ButtonTriggered{this};
  Event<Ref<ControllerButtonClass>&> ButtonUnTriggered{this};

 private:
  Ref<ThreadClass> thread_;
  Subscription runObjects_;
  kvxDeviceConstants analogDevice_ = kvxDeviceConstants::InputDevice_Nothing;
};

}  // namespace kvx

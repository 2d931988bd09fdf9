/*
 * Links a thread's RunObjects event to a group of buttons. Construction looks for the engine's
 * primary thread and subscribes to it; each raise then goes through RunButtons to the buttons'
 * Run, and they raise their events on this object. Buttons are created in bulk into ButtonGroup
 * and reached by position from 1. Setting another thread replaces the subscription.
 */
#include "input/ControllerClass.h"

#include "core/ClassRegistry.h"
#include "core/EngineBase.h"
#include "core/Error.h"
#include "core/Variant.h"
#include "input/ControllerButtonClass.h"
#include "input/InputDeviceClass_Mouse.h"

namespace kvx {

namespace {

// The engine device sits in the top layer: its primary thread is asked for by name, the way
// any object of the interface offers it.
Ref<ThreadClass> primaryThread() {
  // With no engine, or one that lacks the member, the result is empty and the controller starts
  // without a subscription until a thread is set.
  const Ref<EngineBase> engine = CurrentEngineBase();
  if (!engine || !engine->HasMember(u"GetPrimaryThread")) return nullptr;
  return RefCast<ThreadClass>(engine->Invoke(u"GetPrimaryThread").ToObject());
}

}  // namespace

KVX_DEFINE_MEMBERS(ControllerClass, Object) {
  using C = ControllerClass;
  return {
      EventMember<&C::ButtonTriggered>(u"ButtonTriggered"),
      EventMember<&C::ButtonUnTriggered>(u"ButtonUnTriggered"),
      Field<&C::Active>(u"Active"),
      Field<&C::ButtonGroup>(u"ButtonGroup"),
      Field<&C::Extention>(u"Extention"),
      Field<&C::AnalogInputPosition>(u"AnalogInputPosition"),
      Field<&C::SelectedEntities>(u"SelectedEntities"),
      Property<&C::GetObjectThread, &C::LetObjectThread>(u"ObjectThread"),
      Property<&C::GetAnalogDevice, &C::LetAnalogDevice>(u"AnalogDevice"),
      Method<&C::CreateButtons>(u"CreateButtons"),
      Property<&C::GetButtons, &C::LetButtons>(u"Buttons"),
      Method<&C::Reset>(u"Reset"),
  };
}
KVX_REGISTER_CLASS(ControllerClass)

ControllerClass::ControllerClass() : Extention(MakeRef<ExtentionContainerClass>()) {
  Extention->SetParentObject(ObjectRef(this));
  LetObjectThread(primaryThread());
}

ControllerClass::~ControllerClass() {
  // The container may outlive the controller in a game's hands; it must not name a dead owner.
  Extention->SetParentObject(nullptr);
}

void ControllerClass::LetObjectThread(const Ref<ThreadClass>& thread) {
  // The old subscription is dropped before the new thread is stored, so the buttons are not run by
  // two threads' events. The new callback captures this uncounted and relies on runObjects_ being
  // a member of the same controller.
  runObjects_.Reset();
  thread_ = thread;
  if (thread_) runObjects_ = thread_->RunObjects.Subscribe([this] { RunButtons(); });
}

void ControllerClass::LetAnalogDevice(kvxDeviceConstants device) {
  if (device == kvxDeviceConstants::InputDevice_Mouse) {
    const Ref<InputDeviceClass_Mouse> mouse = CurrentMouse();
    if (!mouse) ThrowNothing("ControllerClass.AnalogDevice: no mouse is open to follow");
    AnalogInputPosition = mouse->MousePosition.Get();
  }
  // Only the mouse branch assigns AnalogInputPosition, so switching from the mouse to another
  // device leaves it on the mouse's position object.
  analogDevice_ = device;
}

void ControllerClass::CreateButtons(Long ButtonAmount) {
  ObjectGroupClass& group = *ButtonGroup;
  // A zero or negative amount adds nothing.
  for (Long i = 0; i < ButtonAmount; ++i) {
    Ref<ControllerButtonClass> button = MakeRef<ControllerButtonClass>();
    // Set before the button joins the group, so a button made here is not found there without its
    // controller.
    button->ParentController = Ref<ControllerClass>(this);
    group.Add(button);
  }
}

Ref<ControllerButtonClass> ControllerClass::GetButtons(Long Index) const {
  return ButtonGroup->StoredAs<ControllerButtonClass>(Index);
}

void ControllerClass::LetButtons(Long Index, const Ref<ControllerButtonClass>& button) {
  ButtonGroup->LetStoredObjects(Index, button);
}

void ControllerClass::Reset() {
  ObjectGroupClass& group = *ButtonGroup;
  // Positions run from 1 to Count, and Count is read again on each pass. An entry that does not
  // come back as a button is skipped.
  for (Long i = 1; i <= group.Count; ++i) {
    if (Ref<ControllerButtonClass> b = group.StoredAs<ControllerButtonClass>(i)) b->Clear();
  }
}

void ControllerClass::RunButtons() {
  Ref<ControllerClass> keep(this);  // a handler may drop the game's last reference
  ButtonGroup->Invoke_Run();
}

}  // namespace kvx

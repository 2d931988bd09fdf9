#include "devices/DeviceGroupClass.h"

#include "audio/OutputDeviceClass_Audio.h"
#include "core/ClassRegistry.h"
#include "core/MessagePump.h"
#include "display/OutputDeviceClass_Display.h"
#include "input/InputDeviceClass_Keyboard.h"
#include "input/InputDeviceClass_Mouse.h"
#include "platform/audio/AudioSystem.h"
#include "platform/scene/Frame.h"
#include "platform/scene/Root.h"
#include "platform/surface/SurfacePlatform.h"
#include "platform/window/Window.h"

namespace kvx {

KVX_DEFINE_MEMBERS(DeviceGroupClass, DeviceGroupBase) {
  using C = DeviceGroupClass;
  return {
      EventMember<&C::ShuttingDown>(u"ShuttingDown"),
      EventMember<&C::Opened>(u"Opened"),
      EventMember<&C::Closed>(u"Closed"),
      Field<&C::DeviceGroupOpen>(u"DeviceGroupOpen"),
      Field<&C::Display>(u"Display"),
      Field<&C::Audio>(u"Audio"),
      Field<&C::Mouse>(u"Mouse"),
      Field<&C::Keyboard>(u"Keyboard"),
      Method<&C::OpenDevices>(u"OpenDevices"),
      Method<&C::CloseDevices>(u"CloseDevices"),
      Method<&C::Update>(u"Update"),
      Method<&C::Shutdown>(u"Shutdown"),
  };
}
KVX_REGISTER_CLASS(DeviceGroupClass)

DeviceGroupClass::DeviceGroupClass() = default;

// Raises nothing: a group dropped while open was shut down as its last reference went.
DeviceGroupClass::~DeviceGroupClass() {
  if (DeviceGroupOpen != kFalse) closeAndRelease();
}

void DeviceGroupClass::LastReferenceReleased() noexcept {
  if (DeviceGroupOpen == kFalse) return;
  try {
    Shutdown();
  } catch (...) {
    // Nobody is left to report to; subscribers that fail here lose their error.
  }
}

void DeviceGroupClass::OpenDevices(const String& Caption, Long ResolutionX, Long ResolutionY, Integer Bitdepth,
                                   Boolean Fullscreen, Boolean Sizeable) {
  Ref<DeviceGroupClass> keep(this);
  if (DeviceGroupOpen != kFalse) CloseDevices();
  surfaces_ = SurfacePlatform::Create();
  audio_ = AudioSystem::Create();
  scene_ = MakeRef<scene::Root>();
  Display = MakeRef<OutputDeviceClass_Display>();
  Audio = MakeRef<OutputDeviceClass_Audio>();
  Mouse = MakeRef<InputDeviceClass_Mouse>();
  Keyboard = MakeRef<InputDeviceClass_Keyboard>();
  Audio->DeviceGroup = this;
  OutputDeviceClass_Display& display = *Display;
  display.DeviceGroup = this;
  display.SetPlatform(surfaces_, scene_);
  display.SetInputDevices(Mouse, Keyboard);
  display.ResolutionX = ResolutionX;
  display.ResolutionY = ResolutionY;
  display.Bitdepth = Bitdepth;
  display.Fullscreen = Fullscreen != kFalse ? kTrue : kFalse;
  display.LetSizeable(Sizeable);
  display.OpenDisplay(Caption);
  try {
    Audio->Open(audio_, display.FormWindow().Get());
  } catch (...) {
    display.CloseDisplay();
    throw;
  }
  SetCurrentMouse(Mouse);
  SetCurrentKeyboard(Keyboard);
  DeviceGroupOpen = kTrue;
  Opened.Raise();
  MessagePump::ProcessPendingMessages();
}

void DeviceGroupClass::CloseDevices() {
  // Closing a group that is not open has no devices to close.
  if (DeviceGroupOpen == kFalse) return;
  Ref<DeviceGroupClass> keep(this);
  Closed.Raise();
  MessagePump::ProcessPendingMessages();
  if (DeviceGroupOpen == kFalse) return;  // a subscriber closed or shut the group down
  closeAndRelease();
}

void DeviceGroupClass::Update() {
  if (Mouse) Mouse->ResetCycleFlags();
  if (Keyboard) Keyboard->ResetCycleFlags();
}

scene::Frame* DeviceGroupClass::UniverseFrame() const noexcept {
  return Display ? Display->UniverseFrame().Get() : nullptr;
}

void DeviceGroupClass::Shutdown() {
  Ref<DeviceGroupClass> keep(this);
  ShuttingDown.Raise();
  MessagePump::ProcessPendingMessages();
  if (DeviceGroupOpen == kFalse) return;
  closeAndRelease();
}

void DeviceGroupClass::closeAndRelease() noexcept {
  DeviceGroupOpen = kFalse;
  if (Display) {
    try {
      Display->CloseDisplay();
    } catch (...) {
      // Closing releases memory surfaces and a window; the devices go either way.
    }
  }
  if (Audio) Audio->Close();
  if (CurrentMouse() == Mouse) SetCurrentMouse(nullptr);
  if (CurrentKeyboard() == Keyboard) SetCurrentKeyboard(nullptr);
  if (Display) {
    Display->DeviceGroup = nullptr;
    Display->SetInputDevices(nullptr, nullptr);
    Display->SetPlatform(nullptr, nullptr);
  }
  if (Audio) Audio->DeviceGroup = nullptr;
  Display = nullptr;
  Audio = nullptr;
  Mouse = nullptr;
  Keyboard = nullptr;
  scene_ = nullptr;
  audio_ = nullptr;
  surfaces_ = nullptr;
}

}  // namespace kvx

#include "devices/DeviceGroupClass.h"

#include "audio/OutputDeviceClass_Audio.h"
#include "audio/internal/AudioDeviceControl.h"
#include "core/ClassRegistry.h"
#include "core/MessagePump.h"
#include "display/OutputDeviceClass_Display.h"
#include "display/internal/DisplayControl.h"
#include "input/InputDeviceClass_Keyboard.h"
#include "input/InputDeviceClass_Mouse.h"
#include "input/internal/InputDeviceControl.h"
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
  DisplayControl::SetPlatform(display, surfaces_, scene_);
  DisplayControl::SetInputDevices(display, Mouse, Keyboard);
  display.ResolutionX = ResolutionX;
  display.ResolutionY = ResolutionY;
  display.Bitdepth = Bitdepth;
  display.Fullscreen = Fullscreen != kFalse ? kTrue : kFalse;
  DisplayControl::OpenDisplay(display, Caption, Sizeable);
  try {
    AudioDeviceControl::Open(*Audio, audio_, DisplayControl::FormWindow(display).Get());
  } catch (...) {
    DisplayControl::CloseDisplay(display);
    throw;
  }
  InputDeviceControl::SetCurrentMouse(Mouse);
  InputDeviceControl::SetCurrentKeyboard(Keyboard);
  DeviceGroupOpen = kTrue;
  ++opening_;
  // An Opened handler may close the group again; the messages are then not this opening's.
  if (!Opened.RaiseThenCheck(stillThisOpening())) return;
  MessagePump::ProcessPendingMessages();
}

std::function<bool()> DeviceGroupClass::stillThisOpening() const {
  return [this, opening = opening_] { return DeviceGroupOpen != kFalse && opening_ == opening; };
}

void DeviceGroupClass::CloseDevices() {
  // Closing a group that is not open has no devices to close.
  if (DeviceGroupOpen == kFalse) return;
  Ref<DeviceGroupClass> keep(this);
  // A subscriber that closed the group (or closed it and opened it again) has done the
  // closing of these devices; a newer opening is not this close's to end.
  const std::function<bool()> stillOpen = stillThisOpening();
  if (!Closed.RaiseThenCheck(stillOpen)) return;
  MessagePump::ProcessPendingMessages();
  if (!stillOpen()) return;
  closeAndRelease();
}

void DeviceGroupClass::Update() {
  if (Mouse) InputDeviceControl::ResetCycleFlags(*Mouse);
  if (Keyboard) InputDeviceControl::ResetCycleFlags(*Keyboard);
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
      DisplayControl::CloseDisplay(*Display);
    } catch (...) {
      // Closing releases memory surfaces and a window; the devices go either way.
    }
  }
  if (Audio) AudioDeviceControl::Close(*Audio);
  if (CurrentMouse() == Mouse) InputDeviceControl::SetCurrentMouse(nullptr);
  if (CurrentKeyboard() == Keyboard) InputDeviceControl::SetCurrentKeyboard(nullptr);
  if (Display) {
    Display->DeviceGroup = nullptr;
    DisplayControl::SetInputDevices(*Display, nullptr, nullptr);
    DisplayControl::SetPlatform(*Display, nullptr, nullptr);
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

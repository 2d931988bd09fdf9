// The device group: owns the engine's four devices (display, audio, mouse, keyboard) from
// OpenDevices to the next close and tells the holders of device resources, through its
// events, when to let go of them.
//
// OpenDevices makes the platform roots (2D surfaces, audio, 3D scene) first, then new device
// objects, opens the display and the audio device and raises Opened; CloseDevices raises
// Closed while the devices still exist, then closes and releases them; Shutdown raises
// ShuttingDown whether or not the group is open, then closes what is open. Every opening
// makes new device objects: references the game kept to old ones are to closed devices.
// CloseDevices on a group that is not open does nothing; OpenDevices on an open group
// closes it first. Dropping the last reference to an open group shuts it down.
//
// Errors: a failure while opening passes to the caller; the devices already made stay in
// their fields, what was opened is closed again and DeviceGroupOpen stays false.
#pragma once

#include <cstdint>
#include <functional>

#include "core/MemberTable.h"
#include "platform/DeviceGroupBase.h"

namespace kvx {

class AudioSystem;
class InputDeviceClass_Keyboard;
class InputDeviceClass_Mouse;
class OutputDeviceClass_Audio;
class OutputDeviceClass_Display;
class SurfacePlatform;
namespace scene {
class Root;
}

class DeviceGroupClass : public DeviceGroupBase {
  KVX_OBJECT(DeviceGroupClass)

  DeviceGroupClass();
  ~DeviceGroupClass() override;

  Boolean DeviceGroupOpen = kFalse;
  Ref<OutputDeviceClass_Display> Display;
  Ref<OutputDeviceClass_Audio> Audio;
  Ref<InputDeviceClass_Mouse> Mouse;
  Ref<InputDeviceClass_Keyboard> Keyboard;

  void OpenDevices(const String& Caption, Long ResolutionX, Long ResolutionY, Integer Bitdepth, Boolean Fullscreen,
                   Boolean Sizeable);
  void CloseDevices();
  // The per-cycle reset of the input devices: the mouse's click fields and the keyboard's
  // last character clear.
  void Update();
  // Raises ShuttingDown, processes pending messages once, then closes what is open.
  void Shutdown();

  scene::Frame* UniverseFrame() const noexcept override;

 protected:
  // An open group that the game drops is shut down (its events raised) before it ends.
  void LastReferenceReleased() noexcept override;

 private:
  // Whether the group is still open on the devices it is open on now: false once a handler
  // closed it, also when it opened it again.
  std::function<bool()> stillThisOpening() const;
  void closeAndRelease() noexcept;

  Ref<SurfacePlatform> surfaces_;
  Ref<AudioSystem> audio_;
  Ref<scene::Root> scene_;
  std::uint64_t opening_ = 0;  // counts the openings
};

}  // namespace kvx

// What only the device group does to a display: hand it its platform roots and input
// devices, open it and close it, and reach its window (the audio device cooperates with it).
// Kept out of the display's installed header, so that no game or event handler can reach a
// half-open display or open one beside its group's.
#pragma once

#include "core/Ref.h"
#include "core/Types.h"

namespace kvx {

class InputDeviceClass_Keyboard;
class InputDeviceClass_Mouse;
class OutputDeviceClass_Display;
class SurfacePlatform;
class Window;
namespace scene {
class Root;
}

class DisplayControl {
 public:
  // The platform roots to open on; the display makes its own when none were handed over.
  static void SetPlatform(OutputDeviceClass_Display& display, Ref<SurfacePlatform> surfaces, Ref<scene::Root> scene);
  // The input devices the window's events are forwarded to (Nothing to stop).
  static void SetInputDevices(OutputDeviceClass_Display& display, Ref<InputDeviceClass_Mouse> mouse,
                              Ref<InputDeviceClass_Keyboard> keyboard) noexcept;
  // Opens with the resolution, depth and mode already in the display's fields. A failure
  // closes what was made and passes the error on.
  static void OpenDisplay(OutputDeviceClass_Display& display, const String& caption, Boolean sizeable);
  static void CloseDisplay(OutputDeviceClass_Display& display);
  // The window (made on first use while closed; Nothing never).
  static const Ref<Window>& FormWindow(OutputDeviceClass_Display& display);
};

}  // namespace kvx

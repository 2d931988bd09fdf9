/*
 * Forwards each call to the display's own fields and functions and keeps no state itself. The
 * platform roots have to be handed over before OpenDisplay, which opens on them, while the caption
 * and sizeable flag travel with the open call.
 */
#include "display/internal/DisplayControl.h"

#include "display/OutputDeviceClass_Display.h"
#include "input/InputDeviceClass_Keyboard.h"
#include "input/InputDeviceClass_Mouse.h"
#include "platform/scene/Root.h"
#include "platform/surface/SurfacePlatform.h"
#include "platform/window/Window.h"

namespace kvx {

void DisplayControl::SetPlatform(OutputDeviceClass_Display& display, Ref<SurfacePlatform> surfaces,
                                 Ref<scene::Root> scene) {
  display.surfaces_ = std::move(surfaces);
  display.sceneRoot_ = std::move(scene);
}

// Both devices are replaced together, so passing one empty reference drops that device and does
// not keep the earlier one.
void DisplayControl::SetInputDevices(OutputDeviceClass_Display& display, Ref<InputDeviceClass_Mouse> mouse,
                                     Ref<InputDeviceClass_Keyboard> keyboard) noexcept {
  display.mouse_ = std::move(mouse);
  display.keyboard_ = std::move(keyboard);
}

void DisplayControl::OpenDisplay(OutputDeviceClass_Display& display, const String& caption, Boolean sizeable) {
  display.open(caption, sizeable);
}

void DisplayControl::CloseDisplay(OutputDeviceClass_Display& display) { display.close(); }

const Ref<Window>& DisplayControl::FormWindow(OutputDeviceClass_Display& display) { return display.window(); }

}  // namespace kvx

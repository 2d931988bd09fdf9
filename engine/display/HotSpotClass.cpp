/*
 * Turns the mouse position and button state, read once per Run, into hover, press and click flags.
 * MouseDown carries the press from one Run to the next, so a click takes at least two runs: one
 * that sees a button held and a later one that sees it up, both with the pointer inside.
 */
#include "display/HotSpotClass.h"

#include "core/ClassRegistry.h"
#include "core/Error.h"
#include "display/HotSpotDeviceClass.h"
#include "display/OutputDeviceClass_Display.h"
#include "display/ViewportClass.h"
#include "geometry/Point3DClass.h"
#include "geometry/RectClass.h"
#include "input/InputDeviceClass_Mouse.h"

namespace kvx {

KVX_DEFINE_MEMBERS(HotSpotClass, Object) {
  using C = HotSpotClass;
  return {
      Field<&C::HotspotRect>(u"HotspotRect"),
      Field<&C::MouseOver>(u"MouseOver"),
      Field<&C::MouseDown>(u"MouseDown"),
      Field<&C::Clicked>(u"Clicked"),
      Method<&C::Run>(u"Run"),
  };
}
KVX_REGISTER_CLASS(HotSpotClass)

HotSpotClass::HotSpotClass() = default;
HotSpotClass::~HotSpotClass() = default;

void HotSpotClass::Run(const Ref<HotSpotDeviceClass>& HotspotDevice) {
  if (!HotspotDevice) ThrowNothing("HotspotDevice");
  const Ref<ViewportClass> viewport = HotspotDevice->RequireViewport("HotSpotClass.Run");
  const InputDeviceClass_Mouse& mouse = OutputDeviceClass_Display::RequireMouse("HotSpotClass.Run");
  // Made on the first Run and reused afterwards, since the translation writes into a rectangle it
  // is given.
  if (!screenRect_) screenRect_ = MakeRef<RectClass>();
  viewport->TranslateViewportRectToScreen(*HotspotRect, *screenRect_);
  // The pointer's Z is 0, so the rectangle's Floor and Ceiling must enclose 0.
  if (mouse.MousePosition->IsInRect(screenRect_) != kFalse) {
    MouseOver = kTrue;
    // -1 stands for no button held.
    if (mouse.ButtonDown() != -1) {
      MouseDown = kTrue;
    } else if (MouseDown != kFalse) {
      MouseDown = kFalse;
      Clicked = kTrue;
    }
  } else {
    // A press that leaves the rectangle is no click.
    MouseOver = kFalse;
    MouseDown = kFalse;
  }
}

}  // namespace kvx

/*
 * Translates the mouse state, held in display coordinates, into the coordinates of one viewport.
 * The getters first resolve the linked viewport, then ask the display for the mouse, and build
 * their answer in a new object. Because the viewport comes first, an unlinked interface reports
 * that error whether or not the devices are open.
 */
#include "display/ViewportUserInterfaceClass.h"

#include <algorithm>
#include <string>

#include "core/ClassRegistry.h"
#include "core/Error.h"
#include "display/OutputDeviceClass_Display.h"
#include "display/ViewportClass.h"
#include "geometry/Point3DClass.h"
#include "geometry/RectClass.h"
#include "input/InputDeviceClass_Mouse.h"

namespace kvx {

KVX_DEFINE_MEMBERS(ViewportUserInterfaceClass, Object) {
  using C = ViewportUserInterfaceClass;
  return {
      Method<&C::GetMousePosition>(u"GetMousePosition"),
      Method<&C::GetDragRect>(u"GetDragRect"),
  };
}
KVX_REGISTER_CLASS(ViewportUserInterfaceClass)

ViewportUserInterfaceClass::ViewportUserInterfaceClass() = default;
ViewportUserInterfaceClass::~ViewportUserInterfaceClass() = default;

// Held weakly because the viewport owns this object; a strong reference back would keep both
// alive.
void ViewportUserInterfaceClass::LinkViewport(ViewportClass* viewport) { viewport_ = viewport; }

// The caller's name only goes into the error text. The strong reference returned keeps the
// viewport alive while a getter works with its rectangle.
Ref<ViewportClass> ViewportUserInterfaceClass::viewport(const char* caller) const {
  Ref<ViewportClass> v = viewport_.Get();
  if (!v) {
    ThrowError(ErrorNumber::ObjectVariableNotSet, std::string("ViewportUserInterfaceClass.") + caller +
                                                      ": the interface has no viewport (its viewport shut down)");
  }
  return v;
}

Ref<Point3DClass> ViewportUserInterfaceClass::GetMousePosition() const {
  const Ref<ViewportClass> view = viewport("GetMousePosition");
  const RectClass& v = *view->ViewportRect;
  const InputDeviceClass_Mouse& mouse =
      OutputDeviceClass_Display::RequireMouse("ViewportUserInterfaceClass.GetMousePosition");
  const Point3DClass& p = *mouse.MousePosition;
  // With the viewport's corner at (100, 50), a pointer at (130, 70) gives (30, 20, 0). A pointer
  // left of or above the viewport gives negative values, as nothing is clamped here.
  return MakeRef<Point3DClass>(static_cast<Single>(static_cast<double>(p.X) - v.Left),
                               static_cast<Single>(static_cast<double>(p.Y) - v.Top), 0.0f);
}

Ref<RectClass> ViewportUserInterfaceClass::GetDragRect() const {
  const Ref<ViewportClass> view = viewport("GetDragRect");
  const RectClass& v = *view->ViewportRect;
  const InputDeviceClass_Mouse& mouse =
      OutputDeviceClass_Display::RequireMouse("ViewportUserInterfaceClass.GetDragRect");
  auto r = MakeRef<RectClass>();
  r->Equal(mouse.DragRect);
  // Clipping must come before the shift below, since both rectangles are still in display
  // coordinates here. For a viewport spanning 100 to 200, a drag from 80 to 150 is clipped to 100
  // to 150 and then shifted to 0 to 50.
  r->Top = std::max(r->Top, v.Top);
  r->Left = std::max(r->Left, v.Left);
  r->Bottom = std::min(r->Bottom, v.Bottom);
  r->Right = std::min(r->Right, v.Right);
  r->Top -= v.Top;
  r->Bottom -= v.Top;
  r->Left -= v.Left;
  r->Right -= v.Left;
  return r;
}

}  // namespace kvx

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
  };
}
KVX_REGISTER_CLASS(ViewportUserInterfaceClass)

ViewportUserInterfaceClass::ViewportUserInterfaceClass() = default;
ViewportUserInterfaceClass::~ViewportUserInterfaceClass() = default;

const ViewportClass& ViewportUserInterfaceClass::viewport(const char* caller) const {
  if (!viewport_) {
    ThrowError(ErrorNumber::ObjectVariableNotSet,
               std::string("ViewportUserInterfaceClass.") + caller +
                   ": the interface has no viewport (its viewport shut down)");
  }
  return *viewport_;
}

Ref<Point3DClass> ViewportUserInterfaceClass::GetMousePosition() const {
  const RectClass& v = *viewport("GetMousePosition").ViewportRect;
  const InputDeviceClass_Mouse& mouse = OutputDeviceClass_Display::RequireMouse("ViewportUserInterfaceClass.GetMousePosition");
  return MakeRef<Point3DClass>(static_cast<Single>(static_cast<double>(mouse.X) - v.Left),
                               static_cast<Single>(static_cast<double>(mouse.Y) - v.Top), 0.0f);
}

}  // namespace kvx

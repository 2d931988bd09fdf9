// The pointer as one viewport sees it: its position and the drag rectangle in that
// viewport's coordinates. The viewport that owns the interface links itself at creation and
// unlinks at its shutdown; asking an unlinked interface is error 91, as is asking while the
// devices are not open (no mouse).
#pragma once

#include "core/MemberTable.h"
#include "core/Object.h"
#include "core/WeakRef.h"

namespace kvx {

class Point3DClass;
class RectClass;
class ViewportClass;

class ViewportUserInterfaceClass : public Object {
  KVX_OBJECT(ViewportUserInterfaceClass)

 public:
  ViewportUserInterfaceClass();
  ~ViewportUserInterfaceClass() override;

  // The pointer minus the viewport's top-left corner (Z 0).
  Ref<Point3DClass> GetMousePosition() const;
  // The mouse's drag rectangle clipped to the viewport, in its coordinates.
  Ref<RectClass> GetDragRect() const;

  // The owning viewport links itself at creation and unlinks at its shutdown.
  void LinkViewport(ViewportClass* viewport);

 private:
  Ref<ViewportClass> viewport(const char* caller) const;

  WeakRef<ViewportClass> viewport_;
};

}  // namespace kvx

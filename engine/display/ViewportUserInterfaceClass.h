// The pointer as one viewport sees it: its position and the drag rectangle in that
// viewport's coordinates. The viewport that owns the interface links itself at creation and
// unlinks at its shutdown; asking an unlinked interface is error 91, as is asking while the
// devices are not open (no mouse).
#pragma once

#include "core/MemberTable.h"
#include "core/Object.h"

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

  void LinkViewport(ViewportClass* viewport) noexcept { viewport_ = viewport; }

 private:
  const ViewportClass& viewport(const char* caller) const;

  ViewportClass* viewport_ = nullptr;  // the owner; it clears this link before it ends
};

}  // namespace kvx

// A clipper binds a windowed primary to a window: blits onto the primary then show in that
// window's client area and nowhere else.
#pragma once

#include "core/MemberTable.h"
#include "core/Object.h"

namespace kvx {

class Window;

class SurfaceClipper : public Object {
  KVX_OBJECT(SurfaceClipper)

 public:
  void SetHWnd(Ref<Window> window) noexcept { window_ = std::move(window); }
  const Ref<Window>& GetHWnd() const noexcept { return window_; }

 private:
  Ref<Window> window_;
};

}  // namespace kvx

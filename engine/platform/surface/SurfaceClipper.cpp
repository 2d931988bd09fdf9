#include "platform/surface/SurfaceClipper.h"

#include "platform/window/Window.h"

namespace kvx {

// Out of line: the header knows the window only by name.
void SurfaceClipper::SetHWnd(Ref<Window> window) noexcept { window_ = std::move(window); }

KVX_DEFINE_MEMBERS(SurfaceClipper, Object) { return {}; }

}  // namespace kvx

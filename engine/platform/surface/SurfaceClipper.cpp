/*
 * Gives the clipper class a member table with no entries.
 */
#include "platform/surface/SurfaceClipper.h"

#include "platform/window/Window.h"

namespace kvx {

KVX_DEFINE_MEMBERS(SurfaceClipper, Object) { return {}; }

}  // namespace kvx

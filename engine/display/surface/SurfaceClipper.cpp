/*
 * Gives SurfaceClipper an empty member table, so it lists no members by name.
 */
#include "display/surface/SurfaceClipper.h"

#include "display/window/Window.h"

namespace kvx {

KVX_DEFINE_MEMBERS(SurfaceClipper, Object) { return {}; }

}  // namespace kvx

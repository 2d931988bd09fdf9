/*
 * Publishes the path record's three fields by name and registers the class, with no path logic.
 */
#include "world/PathClass.h"

#include "core/ClassRegistry.h"

namespace kvx {

KVX_DEFINE_MEMBERS(PathClass, Object) {
  using C = PathClass;
  return {
      Field<&C::PointsGroup>(u"PointsGroup"),
      Field<&C::CurrentPoint>(u"CurrentPoint"),
      Field<&C::Speed>(u"Speed"),
  };
}

KVX_REGISTER_CLASS(PathClass)

}  // namespace kvx

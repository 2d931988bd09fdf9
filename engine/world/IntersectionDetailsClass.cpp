/*
 * Lists the fields of a ray's hit record by name in the member table and registers the class; it
 * has no logic of its own.
 */
#include "world/IntersectionDetailsClass.h"

#include "core/ClassRegistry.h"

namespace kvx {

KVX_DEFINE_MEMBERS(IntersectionDetailsClass, Object) {
  using C = IntersectionDetailsClass;
  return {
      Field<&C::EntityIntersected>(u"EntityIntersected"),
      Field<&C::IntersectionPoint>(u"IntersectionPoint"),
      Field<&C::IntersectionOrientation>(u"IntersectionOrientation"),
      Field<&C::DistanceToIntersection>(u"DistanceToIntersection"),
      Field<&C::IntersectsAnything>(u"IntersectsAnything"),
  };
}

KVX_REGISTER_CLASS(IntersectionDetailsClass)

}  // namespace kvx

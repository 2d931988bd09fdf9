/*
 * Publishes a vertex's fields by name, which lets PlaceTexturePoints set U and V through
 * LetProperty.
 */
#include "render3d/VertexClass.h"

#include "core/ClassRegistry.h"

namespace kvx {

KVX_DEFINE_MEMBERS(VertexClass, Object) {
  using C = VertexClass;
  return {Field<&C::X>(u"X"), Field<&C::Y>(u"Y"), Field<&C::Z>(u"Z"), Field<&C::U>(u"U"), Field<&C::V>(u"V")};
}

KVX_REGISTER_CLASS(VertexClass)

}  // namespace kvx

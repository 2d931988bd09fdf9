#include "render3d/PolygonClass.h"

#include "core/ClassRegistry.h"
#include "render3d/VertexClass.h"

namespace kvx {

PolygonClass::PolygonClass() { Color = MakeRef<ColorClass>(150, 150, 150); }

Ref<VertexClass> PolygonClass::Vertex(Long Index) const {
  ObjectRef v = VertexGroup->StoredObjects(Index);
  // An empty slot returns empty before the cast, so a failed cast below can only mean an object of
  // another class.
  if (!v) return {};
  auto vertex = RefCast<VertexClass>(v);
  if (!vertex) ThrowError(ErrorNumber::TypeMismatch, "Type mismatch: the vertex is not a VertexClass");
  return vertex;
}

Ref<VertexClass> PolygonClass::CreateNewVertex() {
  auto v = MakeRef<VertexClass>();
  VertexGroup->Add(v);
  return v;
}

void PolygonClass::PlaceTexturePoints(Single RepeatX, Single RepeatY) {
  if (VertexGroup->Count < 4) {
    ThrowError(ErrorNumber::SubscriptOutOfRange, "PlaceTexturePoints needs a polygon of at least four vertices");
  }
  // Corners run round the face in vertex order: RepeatX 3 and RepeatY 2 give (0, 0), (3, 0), (3,
  // 2), (0, 2).
  const Single uv[4][2] = {{0, 0}, {RepeatX, 0}, {RepeatX, RepeatY}, {0, RepeatY}};
  for (Long i = 0; i < 4; ++i) {
    ObjectRef v = VertexGroup->StoredObjects(i + 1);
    if (!v) ThrowNothing("vertex");
    v->LetProperty(u"U", Variant(uv[i][0]));
    v->LetProperty(u"V", Variant(uv[i][1]));
  }
}

KVX_DEFINE_MEMBERS(PolygonClass, Object) {
  using C = PolygonClass;
  return {
      Field<&C::Reversed>(u"Reversed"),
      Field<&C::VertexGroup>(u"VertexGroup"),
      Field<&C::Color>(u"Color"),
      Field<&C::TextureIndex>(u"TextureIndex"),
      Field<&C::Brightness>(u"Brightness"),
      ReadOnlyProperty<&C::Vertex>(u"Vertex"),
      Method<&C::CreateNewVertex>(u"CreateNewVertex"),
      Method<&C::PlaceTexturePoints>(u"PlaceTexturePoints"),
  };
}

KVX_REGISTER_CLASS(PolygonClass)

}  // namespace kvx

// PolygonClass: the plain building block a model turns into one face: vertices in order, a
// colour and brightness, and an optional texture by its index in the model's TextureGroup.
#pragma once

#include "containers/ObjectGroupClass.h"
#include "core/AutoRef.h"
#include "core/MemberTable.h"
#include "core/Object.h"
#include "geometry/ColorClass.h"

namespace kvx {

class VertexClass;

class PolygonClass : public Object {
  KVX_OBJECT(PolygonClass)

 public:
  PolygonClass();

  // True: the vertices are added last to first (the face turns round); the colour is dimmed
  // by Brightness as on any other polygon.
  Boolean Reversed = kFalse;
  AutoRef<ObjectGroupClass> VertexGroup;
  AutoRef<ColorClass> Color;  // made at creation with red, green and blue 150
  Long TextureIndex = 0;      // 0: no texture
  Single Brightness = 1;

  // VertexGroup(Index) as a VertexClass; error 13 for a stand-in of another class.
  Ref<VertexClass> Vertex(Long Index) const;
  // A new vertex at the end of VertexGroup.
  Ref<VertexClass> CreateNewVertex();
  // Texture coordinates (0, 0), (RepeatX, 0), (RepeatX, RepeatY), (0, RepeatY) for vertices
  // 1 to 4, through their U and V members. Error 9, changing nothing, with fewer than four.
  void PlaceTexturePoints(Single RepeatX, Single RepeatY);
};

}  // namespace kvx

// VertexClass: one corner of a polygon, in world axes (X east, Y south, Z up) with its texture
// coordinates. Models read these five members by name, so any object offering them can stand
// in a polygon's vertex group.
#pragma once

#include "core/MemberTable.h"
#include "core/Object.h"

namespace kvx {

class VertexClass : public Object {
  KVX_OBJECT(VertexClass)

 public:
  VertexClass() = default;
  VertexClass(Single x, Single y, Single z, Single u = 0, Single v = 0) : X(x), Y(y), Z(z), U(u), V(v) {}

  Single X = 0;
  Single Y = 0;
  Single Z = 0;
  Single U = 0;
  Single V = 0;
};

}  // namespace kvx

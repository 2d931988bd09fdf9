// IntersectionDetailsClass: what a ray's last Update found. Point, orientation and distance
// keep the values of the last hit when a later Update hits nothing.
#pragma once

#include "core/AutoRef.h"
#include "core/MemberTable.h"
#include "core/Object.h"
#include "geometry/Orientation3DClass.h"
#include "geometry/Point3DClass.h"
#include "world/EntityInstanceClass.h"

namespace kvx {

class IntersectionDetailsClass : public Object {
  KVX_OBJECT(IntersectionDetailsClass)

 public:
  Ref<EntityInstanceClass> EntityIntersected;           // the active entity hit, or Nothing
  AutoRef<Point3DClass> IntersectionPoint;              // world position of the hit
  AutoRef<Orientation3DClass> IntersectionOrientation;  // of the surface normal at the hit
  Single DistanceToIntersection = 0;                    // from the ray's origin
  Boolean IntersectsAnything = kFalse;
};

}  // namespace kvx

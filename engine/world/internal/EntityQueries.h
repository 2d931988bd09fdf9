// The scans over a caller's group of entities shared by the environment's queries and the
// instance's GetClosestEntity. Members are entity instances; any other member is error 13,
// a Nothing member error 91.
#pragma once

#include "containers/ObjectGroupClass.h"
#include "core/Ref.h"
#include "geometry/Point3DClass.h"
#include "geometry/RectClass.h"

namespace kvx {

class EntityInstanceClass;

class EntityQueries {
 public:
  // Entities whose body position is (inside true) or is not (inside false) in the box, in
  // scan order; a non-zero type keeps only entities of that type.
  static Ref<ObjectGroupClass> InRect(const Ref<RectClass>& box, const ObjectGroupClass& group, Long type, bool inside);
  // The first entity at the least distance from the point; skip is passed over by identity.
  static Ref<EntityInstanceClass> Closest(const Point3DClass& point, const ObjectGroupClass& group, Long type,
                                          const EntityInstanceClass* skip);
  static Ref<EntityInstanceClass> EntityAt(const ObjectGroupClass& group, Long index);
};

}  // namespace kvx

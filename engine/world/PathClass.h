// PathClass: the result record of a path search: points, the current one and a speed.
#pragma once

#include "containers/ObjectGroupClass.h"
#include "core/AutoRef.h"
#include "core/MemberTable.h"
#include "core/Object.h"

namespace kvx {

class PathClass : public Object {
  KVX_OBJECT(PathClass)

  AutoRef<ObjectGroupClass> PointsGroup;
  Long CurrentPoint = 0;
  Single Speed = 0;
};

}  // namespace kvx

// RayClass: casts a ray from its body's position along the body's facing through the scene
// as the cameras see it, and records the first thing it meets in Intersected: the point, the
// orientation of the surface there, the distance and the active entity it belongs to, if
// any. The source entity is hidden while the ray is traced, so it never finds itself.
//
// A hit on a decal (an image model) reports the decal's point and distance, with the ray's
// reverse direction as the surface orientation; so does a bounding-box pick, which meets no
// face.
#pragma once

#include "core/AutoRef.h"
#include "core/MemberTable.h"
#include "core/Object.h"
#include "physics/BodyClass.h"
#include "platform/scene/PickRecord.h"
#include "world/EntityInstanceClass.h"
#include "world/IntersectionDetailsClass.h"

namespace kvx {

class RayClass : public Object {
  KVX_OBJECT(RayClass)

 public:
  // Out of line: the kept pick record names scene frames, which this header only declares.
  RayClass();
  ~RayClass() override;

  AutoRef<IntersectionDetailsClass> Intersected;
  AutoRef<BodyClass> Body;                // origin and direction: Position and Orientation
  Ref<EntityInstanceClass> SourceEntity;  // hidden while the ray is traced

  // Casts the ray once. DetectIntersectPosition true finds the nearest face; false tests the
  // visuals' bounding boxes only. Error 91, naming the display, when none is open.
  void Update(Boolean DetectIntersectPosition);

 private:
  scene::PickRecord pick_;  // the last trace's storage, emptied of references after each
};

}  // namespace kvx

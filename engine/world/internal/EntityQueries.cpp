/*
 * Linear scans over a group's members, by rectangle or by distance to a point. Both scans fetch
 * through EntityAt, so an empty slot or a non-entity ends the query with an error, even if the
 * type filter would have dropped it.
 */
#include "world/internal/EntityQueries.h"

#include "core/Error.h"
#include "world/EntityInstanceClass.h"

namespace kvx {

Ref<EntityInstanceClass> EntityQueries::EntityAt(const ObjectGroupClass& group, Long index) {
  ObjectRef obj = group.StoredObjects(index);
  if (!obj) ThrowNothing("the entity to scan");
  Ref<EntityInstanceClass> e = RefCast<EntityInstanceClass>(obj);
  if (!e) ThrowError(ErrorNumber::TypeMismatch, "Type mismatch: a member to scan is not an entity instance");
  return e;
}

// Type 0 admits every type. With inside false, the result holds the members IsInRect rejects; no
// match gives an empty group, not null.
Ref<ObjectGroupClass> EntityQueries::InRect(const Ref<RectClass>& scan, const ObjectGroupClass& group, Long type,
                                            bool inside) {
  if (!scan) ThrowNothing("ScanRect");
  Ref<ObjectGroupClass> result = MakeRef<ObjectGroupClass>();
  const Long n = group.Count;
  for (Long i = 1; i <= n; ++i) {
    Ref<EntityInstanceClass> e = EntityAt(group, i);
    if (type != 0 && e->EntityType != type) continue;
    const bool in = e->Body->Position->IsInRect(scan) != kFalse;
    if (in == inside) result->Add(e);
  }
  return result;
}

Ref<EntityInstanceClass> EntityQueries::Closest(const Point3DClass& point, const ObjectGroupClass& group, Long type,
                                                const EntityInstanceClass* skip) {
  const Long n = group.Count;
  if (n <= 0) return nullptr;
  // -1 means no candidate yet. Distances 5, 3, 3 select the second member: a tie keeps the earlier
  // one.
  Single best = -1;
  Ref<EntityInstanceClass> result;
  for (Long i = 1; i <= n; ++i) {
    Ref<EntityInstanceClass> e = EntityAt(group, i);
    // A null skip excludes nobody, since EntityAt never returns null.
    if (e.Get() == skip) continue;
    if (type != 0 && e->EntityType != type) continue;
    const Single d = e->Body->Position->distanceTo(point);
    if (d < best || best == -1) {
      result = e;
      best = d;
    }
  }
  return result;
}

}  // namespace kvx

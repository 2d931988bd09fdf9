#include "world/internal/RayEntities.h"

#include <typeinfo>

namespace kvx::rayentities {

namespace {
Lookup& installed() {
  static Lookup lookup = nullptr;
  return lookup;
}
}  // namespace

void Install(Lookup lookup) noexcept { installed() = lookup; }

Ref<VisualSetInstanceClass> VisualOf(const Ref<EntityInstanceClass>& entity) {
  if (!entity) return {};
  return entity->VisualSetInstance.Peek();
}

Ref<EntityInstanceClass> EntityShownBy(const std::vector<Ref<scene::Frame>>& path) {
  const ObjectGroupClass* active = installed() ? installed()() : nullptr;
  if (!active || path.empty()) return {};
  // One pass over the entities: the winner is the entity whose frame comes first on the path
  // (from the root down), the first in collection order among those on the same frame.
  const auto* slots = reinterpret_cast<Object* const*>(active->ArrayPtr());
  const Long n = slots ? active->Count : 0;
  EntityInstanceClass* best = nullptr;
  size_t bestAt = path.size();
  for (Long i = 0; i < n; ++i) {
    // The group holds entity instances; the exact type check costs less than a cast.
    Object* o = slots[i];
    auto* entity = o && typeid(*o) == typeid(EntityInstanceClass) ? static_cast<EntityInstanceClass*>(o)
                                                                  : dynamic_cast<EntityInstanceClass*>(o);
    if (!entity || !entity->Body.Peek()) continue;
    const scene::Frame* frame = entity->Body->D3DFrame.Get();
    if (!frame) continue;
    for (size_t at = 0; at < bestAt; ++at) {
      if (path[at].Get() == frame) {
        best = entity;
        bestAt = at;
        break;
      }
    }
    if (bestAt == 0) break;
  }
  return Ref<EntityInstanceClass>(best);
}

}  // namespace kvx::rayentities

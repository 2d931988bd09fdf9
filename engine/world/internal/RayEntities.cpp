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
  return RefCast<VisualSetInstanceClass>(entity->VisualSetInstance);
}

Ref<EntityInstanceClass> EntityShownBy(const std::vector<Ref<scene::Frame>>& path) {
  const ObjectGroupClass* active = installed() ? installed()() : nullptr;
  if (!active) return {};
  // The group's storage as raw slots: no reference is counted for each comparison.
  const auto* slots = reinterpret_cast<Object* const*>(active->ArrayPtr());
  const Long n = active->Count;
  for (const Ref<scene::Frame>& frame : path) {
    for (Long i = 0; i < n && slots; ++i) {
      // The group holds entity instances; the exact type check costs less than a cast.
      Object* o = slots[i];
      auto* entity = o && typeid(*o) == typeid(EntityInstanceClass) ? static_cast<EntityInstanceClass*>(o)
                                                                    : dynamic_cast<EntityInstanceClass*>(o);
      if (entity && entity->Body.Peek() && entity->Body->D3DFrame == frame) return Ref<EntityInstanceClass>(entity);
    }
  }
  return {};
}

}  // namespace kvx::rayentities

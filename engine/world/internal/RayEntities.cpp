#include "world/internal/RayEntities.h"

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
  if (!active) return {};
  // The group's storage as raw slots: no reference is counted for each comparison.
  const auto* slots = reinterpret_cast<Object* const*>(active->ArrayPtr());
  const Long n = active->Count;
  for (const Ref<scene::Frame>& frame : path) {
    for (Long i = 0; i < n && slots; ++i) {
      auto* entity = dynamic_cast<EntityInstanceClass*>(slots[i]);
      if (entity && entity->Body.Peek() && entity->Body->D3DFrame == frame) return Ref<EntityInstanceClass>(entity);
    }
  }
  return {};
}

}  // namespace kvx::rayentities

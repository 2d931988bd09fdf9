#include "world/internal/RayEntities.h"

namespace kvx::rayentities {

Ref<VisualSetInstanceClass> VisualOf(const ObjectRef& entity) {
  if (!entity) return {};
  return RefCast<VisualSetInstanceClass>(entity->GetProperty(u"VisualSetInstance").ToObject());
}

ObjectRef EntityShownBy(const std::vector<Ref<scene::Frame>>& path) {
  (void)path;
  return {};
}

}  // namespace kvx::rayentities

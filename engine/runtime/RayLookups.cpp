// The lookup through which rays, in the world layer, find the current environment's active
// entities: the entity a ray hits is the one whose body's frame the pick went through.
#include "runtime/ProcessObjects.h"
#include "world/EnvironmentClass.h"
#include "world/internal/RayEntities.h"

namespace kvx {

namespace {
const bool installed = [] {
  rayentities::Install([]() -> const ObjectGroupClass* {
    const Ref<EnvironmentClass>& environment = ProcessObjects::CurrentEnvironment();
    return environment ? environment->ActiveEntityInstancesGroup.Get().Get() : nullptr;
  });
  return true;
}();
}  // namespace

}  // namespace kvx

// The lookups through which the layers under the run time reach the current environment:
// a body's Pull and Push act on the bodies of its active entities.
#include "physics/BodyClass.h"
#include "physics/BodyWorld.h"
#include "runtime/ProcessObjects.h"
#include "world/EnvironmentClass.h"

namespace kvx {

namespace {
const bool installed = [] {
  BodyWorld::Install([] {
    const Ref<EnvironmentClass>& environment = ProcessObjects::CurrentEnvironment();
    return environment ? environment->activeBodies() : std::vector<Ref<BodyClass>>{};
  });
  return true;
}();
}  // namespace

}  // namespace kvx

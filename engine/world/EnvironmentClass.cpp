#include "world/EnvironmentClass.h"

#include "core/ClassRegistry.h"

namespace kvx {

KVX_DEFINE_MEMBERS(EnvironmentClass, Object) {
  using C = EnvironmentClass;
  return {Method<&C::Shutdown>(u"Shutdown")};
}
KVX_REGISTER_CLASS(EnvironmentClass)

void EnvironmentClass::Shutdown() {
  Ref<EnvironmentClass> keep(this);
  ShuttingDown.Raise();
}

}  // namespace kvx

#include "world/EnvironmentClass.h"

#include "core/ClassRegistry.h"

namespace kvx {

KVX_DEFINE_MEMBERS(EnvironmentClass, Object) {
  using C = EnvironmentClass;
  return {
      ReadOnlyField<&C::Extention>(u"Extention"),
      Field<&C::AmbientDragFactors>(u"AmbientDragFactors"),
      Method<&C::Shutdown>(u"Shutdown"),
  };
}

namespace {
const detail::ClassRegistration registration(u"EnvironmentClass", [] { return ObjectRef(EnvironmentClass::Create()); });
}  // namespace

Ref<EnvironmentClass> EnvironmentClass::Create() {
  Ref<EnvironmentClass> environment = MakeRef<EnvironmentClass>();
  environment->Extention->SetParentObject(environment);
  return environment;
}

EnvironmentClass::EnvironmentClass() : Extention(MakeRef<ExtentionContainerClass>()) {
  Vector3DClass& drag = *AmbientDragFactors;
  drag.X = drag.Y = drag.Z = 1;
  drag.Pitch = drag.Yaw = drag.Roll = 1;
}

// The container names this environment weakly, so one that outlives it finds Nothing there.
EnvironmentClass::~EnvironmentClass() = default;

void EnvironmentClass::Shutdown() {
  Ref<EnvironmentClass> keep(this);
  ShuttingDown.Raise();
  if (Extention && Extention->HasObject() != kFalse) {
    Extention->Terminate();
    Extention->ExtentionObject = nullptr;
  }
}

}  // namespace kvx

#include "runtime/ProcessObjects.h"

#include "core/ThreadClass.h"
#include "core/WeakRef.h"
#include "devices/DeviceGroupClass.h"
#include "runtime/EngineDeviceClass.h"
#include "runtime/GlobalsClass.h"
#include "world/EnvironmentClass.h"

namespace kvx {

namespace {
struct Registry {
  WeakRef<EngineDeviceClass> engine;
  WeakRef<DeviceGroupClass> deviceGroup;
  WeakRef<EnvironmentClass> environment;
  WeakRef<ThreadClass> primaryThread;
  WeakRef<GlobalsClass> globals;
  BlitEffects blitEffects;
};

// Never destroyed: the lookups may be asked from static destructors of other objects.
Registry& registry() noexcept {
  static Registry* r = new Registry();  // NOLINT(bugprone-unhandled-exception-at-new): at load time
  return *r;
}

// Extension containers find the current engine's factory through this lookup.
[[maybe_unused]] const bool factoryLookupInstalled = [] {
  ExternalFunctionsTemplateClass::SetCurrentEngineLookup([] {
    ExternalFunctionsTemplateClass::EngineLink link;
    if (const Ref<EngineDeviceClass> engine = ProcessObjects::CurrentEngine()) {
      link.engineRegistered = true;
      link.factory = engine->externalfunctions;
    }
    return link;
  });
  return true;
}();

template <class T>
void forgetIn(WeakRef<T>& slot, const Object* obj) noexcept {
  if (slot.Live() != nullptr && static_cast<const Object*>(slot.Live()) == obj) slot.Reset();
}
}  // namespace

Ref<EngineDeviceClass> ProcessObjects::CurrentEngine() noexcept { return registry().engine.Get(); }
Ref<DeviceGroupClass> ProcessObjects::CurrentDeviceGroup() noexcept { return registry().deviceGroup.Get(); }
Ref<EnvironmentClass> ProcessObjects::CurrentEnvironment() noexcept { return registry().environment.Get(); }
Ref<ThreadClass> ProcessObjects::PrimaryThread() noexcept { return registry().primaryThread.Get(); }
Ref<GlobalsClass> ProcessObjects::SharedGlobals() noexcept { return registry().globals.Get(); }
BlitEffects& ProcessObjects::DefaultBlitEffects() noexcept { return registry().blitEffects; }

void ProcessObjects::SetCurrentEngine(EngineDeviceClass* e) {
  registry().engine = e;
  SetCurrentEngineBase(e);
}
void ProcessObjects::SetCurrentDeviceGroup(DeviceGroupClass* g) {
  registry().deviceGroup = g;
  SetCurrentDeviceGroupBase(g);
}
void ProcessObjects::SetCurrentEnvironment(EnvironmentClass* e) { registry().environment = e; }
void ProcessObjects::SetPrimaryThread(ThreadClass* t) { registry().primaryThread = t; }
void ProcessObjects::SetSharedGlobals(GlobalsClass* g) { registry().globals = g; }

void ProcessObjects::Forget(const Object* obj) noexcept {
  if (obj == nullptr) return;
  Registry& r = registry();
  forgetIn(r.engine, obj);
  forgetIn(r.deviceGroup, obj);
  forgetIn(r.environment, obj);
  forgetIn(r.primaryThread, obj);
  forgetIn(r.globals, obj);
  ForgetCurrentEngineBase(obj);
  ForgetCurrentDeviceGroupBase(obj);
}

}  // namespace kvx

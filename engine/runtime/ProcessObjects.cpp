#include "runtime/ProcessObjects.h"

#include "core/ThreadClass.h"
#include "devices/DeviceGroupClass.h"
#include "runtime/EngineDeviceClass.h"
#include "runtime/GlobalsClass.h"
#include "world/EnvironmentClass.h"

namespace kvx {

namespace {
struct Registry {
  Ref<EngineDeviceClass> engine;
  Ref<DeviceGroupClass> deviceGroup;
  Ref<EnvironmentClass> environment;
  Ref<ThreadClass> primaryThread;
  Ref<GlobalsClass> globals;
  BlitEffects blitEffects;
};

// Never destroyed: an engine still registered when the process exits must not be shut down
// from a static destructor, after the member tables and the clock it would use are gone.
Registry& registry() noexcept {
  static Registry* r = new Registry();  // NOLINT(bugprone-unhandled-exception-at-new): at load time
  return *r;
}

// Extension containers find the current engine's factory through this lookup.
[[maybe_unused]] const bool factoryLookupInstalled = [] {
  ExternalFunctionsTemplateClass::SetCurrentEngineLookup([] {
    ExternalFunctionsTemplateClass::EngineLink link;
    if (const auto& engine = ProcessObjects::CurrentEngine()) {
      link.engineRegistered = true;
      link.factory = engine->externalfunctions;
    }
    return link;
  });
  return true;
}();

template <class T>
void replace(Ref<T>& slot, Ref<T> value) noexcept {
  Ref<T> old = std::move(slot);
  slot = std::move(value);
  old.Reset();
}
}  // namespace

const Ref<EngineDeviceClass>& ProcessObjects::CurrentEngine() noexcept { return registry().engine; }
const Ref<DeviceGroupClass>& ProcessObjects::CurrentDeviceGroup() noexcept { return registry().deviceGroup; }
const Ref<EnvironmentClass>& ProcessObjects::CurrentEnvironment() noexcept { return registry().environment; }
const Ref<ThreadClass>& ProcessObjects::PrimaryThread() noexcept { return registry().primaryThread; }
const Ref<GlobalsClass>& ProcessObjects::SharedGlobals() noexcept { return registry().globals; }
BlitEffects& ProcessObjects::DefaultBlitEffects() noexcept { return registry().blitEffects; }

// The lower layers' lookups follow the registry: set before the old holder is released, so a
// destructor that runs on that release already sees the new engine or group.
void ProcessObjects::SetCurrentEngine(Ref<EngineDeviceClass> e) noexcept {
  SetCurrentEngineBase(e.Get());
  replace(registry().engine, std::move(e));
}
void ProcessObjects::SetCurrentDeviceGroup(Ref<DeviceGroupClass> g) noexcept {
  SetCurrentDeviceGroupBase(g.Get());
  replace(registry().deviceGroup, std::move(g));
}
void ProcessObjects::SetCurrentEnvironment(Ref<EnvironmentClass> e) noexcept {
  replace(registry().environment, std::move(e));
}
void ProcessObjects::SetPrimaryThread(Ref<ThreadClass> t) noexcept { replace(registry().primaryThread, std::move(t)); }
void ProcessObjects::SetSharedGlobals(Ref<GlobalsClass> g) noexcept { replace(registry().globals, std::move(g)); }

}  // namespace kvx

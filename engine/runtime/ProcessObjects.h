// The process-wide objects: the current engine, device group, environment, primary thread
// and shared globals, and the shared default blit effects. Every class that reaches the
// running engine without a reference of its own goes through here.
#pragma once

#include "core/BlitEffects.h"
#include "core/Ref.h"

namespace kvx {

class EngineDeviceClass;
class DeviceGroupClass;
class EnvironmentClass;
class ThreadClass;
class GlobalsClass;

class ProcessObjects {
 public:
  static const Ref<EngineDeviceClass>& CurrentEngine() noexcept;
  static const Ref<DeviceGroupClass>& CurrentDeviceGroup() noexcept;
  static const Ref<EnvironmentClass>& CurrentEnvironment() noexcept;
  static const Ref<ThreadClass>& PrimaryThread() noexcept;
  static const Ref<GlobalsClass>& SharedGlobals() noexcept;
  static BlitEffects& DefaultBlitEffects() noexcept;

  // Setting releases the previous holder after the new one is in place, so a destructor
  // that runs on release already sees the new state.
  static void SetCurrentEngine(Ref<EngineDeviceClass> engine) noexcept;
  static void SetCurrentDeviceGroup(Ref<DeviceGroupClass> group) noexcept;
  static void SetCurrentEnvironment(Ref<EnvironmentClass> environment) noexcept;
  static void SetPrimaryThread(Ref<ThreadClass> thread) noexcept;
  static void SetSharedGlobals(Ref<GlobalsClass> globals) noexcept;
};

}  // namespace kvx

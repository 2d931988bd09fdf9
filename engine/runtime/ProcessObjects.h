// The process-wide objects: the current engine, device group, environment, primary thread
// and shared globals, and the shared default blit effects. Every class that reaches the
// running engine without a reference of its own goes through here.
//
// The lookups name these objects without owning them: the engine owns its parts, and an
// engine that the game drops ends with everything it owns, whereupon every lookup reads as
// empty. Each engine clears only what names its own parts, so an old engine can never clear
// what belongs to a newer one.
#pragma once

#include "core/BlitEffects.h"
#include "core/Ref.h"

namespace kvx {

class Object;
class EngineDeviceClass;
class DeviceGroupClass;
class EnvironmentClass;
class ThreadClass;
class GlobalsClass;

class ProcessObjects {
 public:
  static Ref<EngineDeviceClass> CurrentEngine() noexcept;
  static Ref<DeviceGroupClass> CurrentDeviceGroup() noexcept;
  static Ref<EnvironmentClass> CurrentEnvironment() noexcept;
  static Ref<ThreadClass> PrimaryThread() noexcept;
  static Ref<GlobalsClass> SharedGlobals() noexcept;
  static BlitEffects& DefaultBlitEffects() noexcept;

  // Publishing names an object from now on (and, for the engine and its device group, from
  // the lower layers' lookups too). The engine publishes its parts as it makes them.
  static void SetCurrentEngine(EngineDeviceClass* engine);
  static void SetCurrentDeviceGroup(DeviceGroupClass* group);
  static void SetCurrentEnvironment(EnvironmentClass* environment);
  static void SetPrimaryThread(ThreadClass* thread);
  static void SetSharedGlobals(GlobalsClass* globals);
  // Clears every lookup that names `obj`, and leaves the others alone.
  static void Forget(const Object* obj) noexcept;
};

}  // namespace kvx

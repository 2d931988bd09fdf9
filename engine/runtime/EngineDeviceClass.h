// The engine: the root object of a game. It owns the device group, the environment and the
// primary object thread, publishes them as the process-wide objects, drives one engine
// cycle per Run and tears everything down in Shutdown. One engine lives at a time.
#pragma once

#include "core/EngineBase.h"
#include "core/MemberTable.h"
#include "core/MemoryChunkClass.h"
#include "core/Object.h"
#include "core/ThreadClass.h"
#include "devices/DeviceGroupClass.h"
#include "extensions/ExternalFunctionsTemplateClass.h"
#include "world/EnvironmentClass.h"

namespace kvx {

class EngineDeviceClass : public EngineBase {
  KVX_OBJECT(EngineDeviceClass)

  // Registers the new engine as the current one, or fails with error 999 ("Another engine
  // is already active.") raised through the registered engine's GenerateError.
  EngineDeviceClass();
  ~EngineDeviceClass() override;

  Ref<DeviceGroupClass> DeviceGroup;
  Ref<EnvironmentClass> Environment;
  Ref<ExternalFunctionsTemplateClass> externalfunctions;

  // One cycle: mouse step, RunKVX, the primary thread, the device group's Update, then
  // every pending window and socket message.
  void Run();
  // Runs cycles until a handler inside a cycle calls EndRunLoop; at least one runs.
  void StartRunLoop();
  void EndRunLoop() noexcept { stopLoop_ = kTrue; }
  void Shutdown();

  Ref<ThreadClass> GetPrimaryThread() const;
  Ref<MemoryChunkClass> AllocateMemoryChunk(Long Size) const;
  void SetRandomizeSeed(Single Seed) const;
  [[noreturn]] void GenerateError(const String& Description) const;
  void OutputToDebugFile(const Variant& Var) const;

  // The initialisation step; only GlobalsClass::CreateEngine calls it.
  void Initialise(Ref<ExternalFunctionsTemplateClass> factory);
  bool IsInitialised() const noexcept { return initialised_ != kFalse; }

 private:
  Boolean stopLoop_ = kFalse;
  Boolean initialised_ = kFalse;
};

}  // namespace kvx

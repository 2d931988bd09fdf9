// The engine: the root object of a game. It owns the device group, the environment, the
// primary object thread and the shared globals object, publishes them as the process-wide
// objects (which name them without owning them), drives one engine cycle per Run and tears
// everything down in Shutdown. One engine lives at a time. An engine that the game drops
// without Shutdown is shut down as its last reference goes, and ends with everything it owns.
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

class GlobalsClass;

class EngineDeviceClass : public EngineBase {
  KVX_OBJECT(EngineDeviceClass)

  // Registers the new engine as the current one, or fails with error 999 ("Another engine
  // is already active.") raised through the registered engine's GenerateError.
  EngineDeviceClass();
  // Raises nothing and calls no game code: an engine still running when its last reference
  // went was shut down before destruction began.
  ~EngineDeviceClass() override;

  Ref<DeviceGroupClass> DeviceGroup;
  Ref<EnvironmentClass> Environment;
  Ref<ExternalFunctionsTemplateClass> externalfunctions;

  // One cycle: mouse step, RunKVX, the primary thread, the device group's Update, then
  // every pending window and socket message.
  void Run();
  // Runs cycles until a handler inside a cycle calls EndRunLoop or shuts the engine down; at
  // least one runs.
  void StartRunLoop();
  void EndRunLoop() noexcept { stopLoop_ = kTrue; }
  // Ends the environment, the devices and the registration of this engine's parts, then
  // raises ShuttingDown. Every step runs even when a handler of an earlier one fails; the
  // first error is passed on at the end. Once done it does nothing more, however often it is
  // called, and it never clears what names another engine.
  void Shutdown();

  Ref<ThreadClass> GetPrimaryThread() const;
  Ref<MemoryChunkClass> AllocateMemoryChunk(Long Size) const;
  void SetRandomizeSeed(Single Seed) const;
  [[noreturn]] void GenerateError(const String& Description) const;
  void OutputToDebugFile(const Variant& Var) const;

  // The initialisation step; only GlobalsClass::CreateEngine calls it. When it fails part
  // way, what it made is dropped and nothing of it stays registered.
  void Initialise(Ref<ExternalFunctionsTemplateClass> factory);
  bool IsInitialised() const noexcept { return initialised_ != kFalse; }

 protected:
  void LastReferenceReleased() noexcept override;

 private:
  void abandon() noexcept;
  // Clears the current-engine lookups and the thread binding, if they still name this engine.
  void forgetSelf() noexcept;

  Boolean stopLoop_ = kFalse;
  Boolean initialised_ = kFalse;
  bool ended_ = false;         // Shutdown ran to its end, or the initialisation failed
  bool shuttingDown_ = false;  // inside Shutdown: a handler asking again changes nothing
  Ref<ThreadClass> primaryThread_;
  Ref<GlobalsClass> globals_;
};

}  // namespace kvx

#include "runtime/EngineDeviceClass.h"

#include "core/AngleTables.h"
#include "core/Clock.h"
#include "core/EngineUtilities.h"
#include "core/MemoryChunkClass.h"
#include "core/MessagePump.h"
#include "core/Random.h"
#include "core/ThreadClass.h"
#include "devices/DeviceGroupClass.h"
#include "extensions/ExternalFunctionsTemplateClass.h"
#include "input/InputDeviceClass_Mouse.h"
#include "runtime/GlobalsClass.h"
#include "runtime/ProcessObjects.h"
#include "world/EnvironmentClass.h"

namespace kvx {

KVX_DEFINE_MEMBERS(EngineDeviceClass, EngineBase) {
  using C = EngineDeviceClass;
  return {
      Field<&C::DeviceGroup>(u"DeviceGroup"),
      Field<&C::Environment>(u"Environment"),
      Field<&C::externalfunctions>(u"externalfunctions"),
      Method<&C::Run>(u"Run"),
      Method<&C::StartRunLoop>(u"StartRunLoop"),
      Method<&C::EndRunLoop>(u"EndRunLoop"),
      Method<&C::Shutdown>(u"Shutdown"),
      Method<&C::GetPrimaryThread>(u"GetPrimaryThread"),
      Method<&C::AllocateMemoryChunk>(u"AllocateMemoryChunk"),
      Method<&C::SetRandomizeSeed>(u"SetRandomizeSeed"),
      Method<&C::GenerateError>(u"GenerateError"),
      Method<&C::OutputToDebugFile>(u"OutputToDebugFile"),
  };
}

EngineDeviceClass::EngineDeviceClass() {
  if (const auto& current = ProcessObjects::CurrentEngine()) {
    current->GenerateError(u"Another engine is already active.");
  }
  ProcessObjects::SetCurrentEngine(Ref<EngineDeviceClass>(this));
}

EngineDeviceClass::~EngineDeviceClass() {
  if (initialised_ == kFalse) return;
  try {
    Shutdown();
  } catch (...) {
    // A destructor cannot report; an explicit Shutdown is where failures surface.
  }
}

void EngineDeviceClass::Initialise(Ref<ExternalFunctionsTemplateClass> factory) {
  externalfunctions = std::move(factory);

  ProcessObjects::DefaultBlitEffects() = BlitEffects{BlitEffects::kRecordSize, BlitEffects::kSourceCopy};
  AngleTables::Fill();
  Random::Seed(static_cast<Single>(Clock::TimeOfDaySeconds()));

  DeviceGroup = MakeRef<DeviceGroupClass>();
  ProcessObjects::SetCurrentDeviceGroup(DeviceGroup);
  ProcessObjects::SetSharedGlobals(MakeRef<GlobalsClass>());
  ProcessObjects::SetPrimaryThread(MakeRef<ThreadClass>());
  initialised_ = kTrue;
  Environment = EnvironmentClass::Create();
  ProcessObjects::SetCurrentEnvironment(Environment);
}

void EngineDeviceClass::Run() {
  Ref<EngineDeviceClass> keep(this);
  // Without an open device group there is no mouse to step.
  if (DeviceGroup && DeviceGroup->DeviceGroupOpen != kFalse && DeviceGroup->Mouse) {
    DeviceGroup->Mouse->RunCycle();
  }
  RunKVX.Raise();
  if (Ref<ThreadClass> thread = ProcessObjects::PrimaryThread()) thread->Run();
  if (DeviceGroup) DeviceGroup->Update();
  MessagePump::ProcessPendingMessages();
}

void EngineDeviceClass::StartRunLoop() {
  Ref<EngineDeviceClass> keep(this);
  stopLoop_ = kFalse;
  do {
    Run();
  } while (stopLoop_ == kFalse);
}

void EngineDeviceClass::Shutdown() {
  Ref<EngineDeviceClass> keep(this);  // clearing the registration may drop the last other reference
  if (Environment) Environment->Shutdown();
  Environment = nullptr;
  ProcessObjects::SetCurrentEnvironment(nullptr);
  ProcessObjects::SetCurrentEngine(nullptr);
  ProcessObjects::SetPrimaryThread(nullptr);
  if (DeviceGroup) DeviceGroup->Shutdown();
  DeviceGroup = nullptr;
  ProcessObjects::SetCurrentDeviceGroup(nullptr);
  ProcessObjects::SetCurrentEngine(nullptr);
  // The engine writes no scratch file of its own, so there is none to delete here; a user's
  // file that happens to be called "Tempfile" is left alone.
  ProcessObjects::SetSharedGlobals(nullptr);
  initialised_ = kFalse;
  ShuttingDown.Raise();
}

Ref<ThreadClass> EngineDeviceClass::GetPrimaryThread() const { return ProcessObjects::PrimaryThread(); }

Ref<MemoryChunkClass> EngineDeviceClass::AllocateMemoryChunk(Long Size) const {
  return MakeRef<MemoryChunkClass>(Size);
}

void EngineDeviceClass::SetRandomizeSeed(Single Seed) const { Random::Seed(Seed); }

void EngineDeviceClass::GenerateError(const String& Description) const {
  throw Error(ErrorNumber::EngineError, Description);
}

void EngineDeviceClass::OutputToDebugFile(const Variant& Var) const { EngineUtilities::WriteDebugLine(Var); }

}  // namespace kvx

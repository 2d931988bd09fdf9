#include "runtime/EngineDeviceClass.h"

#include "core/AngleTables.h"
#include "core/Clock.h"
#include "core/EngineUtilities.h"
#include "core/FirstError.h"
#include "core/MemoryChunkClass.h"
#include "core/MessagePump.h"
#include "core/Random.h"
#include "core/ThreadClass.h"
#include "devices/DeviceGroupClass.h"
#include "extensions/ExternalFunctionsTemplateClass.h"
#include "input/InputDeviceClass_Mouse.h"
#include "input/internal/InputDeviceControl.h"
#include "runtime/GlobalsClass.h"
#include "runtime/ProcessObjects.h"
#include "runtime/internal/EngineFaultInjection.h"
#include "world/EnvironmentClass.h"

namespace kvx {

KVX_DEFINE_MEMBERS(EngineDeviceClass, EngineBase) {
  using C = EngineDeviceClass;
  return {
      EventMember<&C::RunKVX>(u"RunKVX"),
      EventMember<&C::ShuttingDown>(u"ShuttingDown"),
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

namespace {
detail::EngineInitialisationProbe initialisationProbe = nullptr;
void probe(int step) {
  if (initialisationProbe != nullptr) initialisationProbe(step);
}
}  // namespace

void detail::SetEngineInitialisationProbe(EngineInitialisationProbe p) noexcept { initialisationProbe = p; }

EngineDeviceClass::EngineDeviceClass() {
  if (const Ref<EngineDeviceClass> current = ProcessObjects::CurrentEngine()) {
    current->GenerateError(u"Another engine is already active.");
  }
  ProcessObjects::SetCurrentEngine(this);
  // From here on the object model belongs to this thread (checked in debug builds).
  BindObjectThread();
}

void EngineDeviceClass::forgetSelf() noexcept {
  if (ProcessObjects::CurrentEngine().Get() != this) return;
  ProcessObjects::Forget(this);
  UnbindObjectThread();
}

EngineDeviceClass::~EngineDeviceClass() {
  // Normally there is nothing to do: the registration names this engine weakly and reads as
  // empty already. It matters for an engine that no count owns (one on the stack).
  forgetSelf();
}

void EngineDeviceClass::LastReferenceReleased() noexcept {
  if (initialised_ == kFalse) {
    forgetSelf();  // made but never initialised: only the registration to undo
    return;
  }
  try {
    Shutdown();
  } catch (...) {
    // Nobody is left to report to; an explicit Shutdown is where failures surface.
  }
}

void EngineDeviceClass::Initialise(Ref<ExternalFunctionsTemplateClass> factory) {
  try {
    externalfunctions = std::move(factory);

    ProcessObjects::DefaultBlitEffects() = BlitEffects{BlitEffects::kRecordSize, BlitEffects::kSourceCopy};
    AngleTables::Fill();
    Random::Seed(static_cast<Single>(Clock::TimeOfDaySeconds()));

    probe(1);
    DeviceGroup = MakeRef<DeviceGroupClass>();
    probe(2);
    ProcessObjects::SetCurrentDeviceGroup(DeviceGroup.Get());
    probe(3);
    globals_ = MakeRef<GlobalsClass>();
    ProcessObjects::SetSharedGlobals(globals_.Get());
    probe(4);
    primaryThread_ = MakeRef<ThreadClass>();
    ProcessObjects::SetPrimaryThread(primaryThread_.Get());
    initialised_ = kTrue;
    probe(5);
    Environment = EnvironmentClass::Create();
    probe(6);
    ProcessObjects::SetCurrentEnvironment(Environment.Get());
  } catch (...) {
    abandon();
    throw;
  }
}

void EngineDeviceClass::abandon() noexcept {
  // Nothing has run yet (no device is open, no game object knows the parts), so the parts
  // are dropped without their shutdown events.
  for (const Object* part :
       {static_cast<const Object*>(Environment.Get()), static_cast<const Object*>(primaryThread_.Get()),
        static_cast<const Object*>(globals_.Get()), static_cast<const Object*>(DeviceGroup.Get())}) {
    ProcessObjects::Forget(part);
  }
  forgetSelf();
  Environment = nullptr;
  primaryThread_ = nullptr;
  globals_ = nullptr;
  DeviceGroup = nullptr;
  initialised_ = kFalse;
  ended_ = true;
}

void EngineDeviceClass::Run() {
  Ref<EngineDeviceClass> keep(this);
  // Without an open device group there is no mouse to step.
  if (DeviceGroup && DeviceGroup->DeviceGroupOpen != kFalse && DeviceGroup->Mouse) {
    InputDeviceControl::RunCycle(*DeviceGroup->Mouse);
  }
  // A handler that shut the engine down ends the cycle there.
  if (!RunKVX.RaiseThenCheck([this] { return !ended_; })) return;
  if (Ref<ThreadClass> thread = primaryThread_) thread->Run();
  if (DeviceGroup) DeviceGroup->Update();
  MessagePump::ProcessPendingMessages();
}

void EngineDeviceClass::StartRunLoop() {
  Ref<EngineDeviceClass> keep(this);
  stopLoop_ = kFalse;
  // A handler that shuts the engine down (a quit key) ends the loop too: there is nothing
  // left to cycle.
  do {
    Run();
  } while (stopLoop_ == kFalse && !ended_);
}

void EngineDeviceClass::Shutdown() {
  if (ended_ || shuttingDown_) return;
  Ref<EngineDeviceClass> keep(this);  // the handlers below may drop the game's last reference
  shuttingDown_ = true;
  struct Reentry {
    bool& flag;
    ~Reentry() { flag = false; }
  } reentry{shuttingDown_};
  // Every step runs whatever a handler of an earlier one raised: an engine left registered
  // with its device group open could be neither used nor replaced. The first error is passed
  // on at the end.
  FirstError failure;

  // Each lookup is cleared only where it names this engine's own part.
  if (Ref<EnvironmentClass> environment = Environment) {
    failure.Run([&] { environment->Shutdown(); });
    ProcessObjects::Forget(environment.Get());
  }
  Environment = nullptr;
  forgetSelf();
  ProcessObjects::Forget(primaryThread_.Get());
  primaryThread_ = nullptr;
  if (Ref<DeviceGroupClass> group = DeviceGroup) {
    failure.Run([&] { group->Shutdown(); });
    ProcessObjects::Forget(group.Get());
  }
  DeviceGroup = nullptr;
  // The engine writes no scratch file of its own, so there is none to delete here; a user's
  // file that happens to be called "Tempfile" is left alone.
  ProcessObjects::Forget(globals_.Get());
  globals_ = nullptr;
  initialised_ = kFalse;
  ended_ = true;
  failure.Run([&] { ShuttingDown.Raise(); });
  failure.Rethrow();
}

Ref<ThreadClass> EngineDeviceClass::GetPrimaryThread() const { return primaryThread_; }

Ref<MemoryChunkClass> EngineDeviceClass::AllocateMemoryChunk(Long Size) const {
  return MakeRef<MemoryChunkClass>(Size);
}

void EngineDeviceClass::SetRandomizeSeed(Single Seed) const { Random::Seed(Seed); }

void EngineDeviceClass::GenerateError(const String& Description) const {
  throw Error(ErrorNumber::EngineError, Description);
}

void EngineDeviceClass::OutputToDebugFile(const Variant& Var) const { EngineUtilities::WriteDebugLine(Var); }

}  // namespace kvx

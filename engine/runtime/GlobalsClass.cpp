#include "runtime/GlobalsClass.h"

#include <cmath>

#include "core/ClassRegistry.h"
#include "core/Clock.h"
#include "core/Error.h"
#include "core/MessagePump.h"
#include "extensions/ExternalFunctionsTemplateClass.h"
#include "runtime/EngineDeviceClass.h"

namespace kvx {

namespace {
// By name, the factory argument of CreateEngine may be omitted.
Variant createEngineByName(Object& self, std::span<Variant> args) {
  if (args.size() > 1) ThrowError(ErrorNumber::WrongNumberOfArguments, "Wrong number of arguments");
  Ref<ExternalFunctionsTemplateClass> factory;
  if (!args.empty()) factory = detail::FromVariant<Ref<ExternalFunctionsTemplateClass>>(args[0]);
  return Variant(static_cast<GlobalsClass&>(self).CreateEngine(std::move(factory)));
}
}  // namespace

KVX_DEFINE_MEMBERS(GlobalsClass, Object) {
  using C = GlobalsClass;
  return {
      MemberDef{String(u"CreateEngine"), &createEngineByName, nullptr, true,
                SignatureFor<Ref<EngineDeviceClass>(Ref<ExternalFunctionsTemplateClass>), 1>()},
      Method<&C::Wait_Milliseconds>(u"Wait_Milliseconds"),
      Method<&C::Wait_Seconds>(u"Wait_Seconds"),
      Method<&C::LoadPCKFile>(u"LoadPCKFile"),
      Method<&C::LoadPCKLibrary>(u"LoadPCKLibrary"),
      Method<&C::ImportDirectoryToPCKLibrary>(u"ImportDirectoryToPCKLibrary"),
  };
}
KVX_REGISTER_CLASS(GlobalsClass)

GlobalsClass& GlobalsClass::Predeclared() {
  // Never destroyed, like the other process-wide objects; no count owns it, so the references
  // a game takes to it never delete it.
  static GlobalsClass* instance = new GlobalsClass();  // NOLINT(bugprone-unhandled-exception-at-new): at load time
  return *instance;
}

Ref<EngineDeviceClass> GlobalsClass::CreateEngine(Ref<ExternalFunctionsTemplateClass> externalfunctions) {
  Ref<EngineDeviceClass> engine = MakeRef<EngineDeviceClass>();
  engine->Initialise(std::move(externalfunctions));
  return engine;
}

Ref<PCKFileClass> GlobalsClass::LoadPCKFile(const String& Filename) { return PCKFileClass::NewFromDisk(Filename); }

Ref<PCKLibraryClass> GlobalsClass::LoadPCKLibrary(const String& Filename) {
  return PCKLibraryClass::NewFromDisk(Filename);
}

Ref<PCKLibraryClass> GlobalsClass::ImportDirectoryToPCKLibrary(const String& Path) {
  return PCKLibraryClass::NewFromDirectory(Path);
}

void GlobalsClass::waitUntil(double end) {
  // A delay of 0/0 or of an infinity is a fault of the caller's arithmetic; waiting for it
  // would never return, and a wait that returned at once would hide it.
  if (!std::isfinite(end)) ThrowError(ErrorNumber::InvalidArgument, "Wait: the time to wait is not a finite number");
  // The end time stays in double precision: a single-precision end would round a wait of a
  // few milliseconds to the clock's 8 ms steps late in the day.
  while (!(Clock::Now() > end)) MessagePump::ProcessPendingMessages();
}

void GlobalsClass::Wait_Milliseconds(Single Milliseconds) {
  const double start = Clock::Now();
  waitUntil(start + static_cast<double>(Milliseconds) * 0.001);
}

void GlobalsClass::Wait_Seconds(Single Seconds) {
  const double start = Clock::Now();
  waitUntil(start + static_cast<double>(Seconds));
}

}  // namespace kvx

#include "GameExtension.h"

#include "core/Error.h"

namespace kvx::test {

KVX_DEFINE_MEMBERS(WheelAIClass, Object) {
  using C = WheelAIClass;
  return {Method<&C::SetParent>(u"SetParent"), Method<&C::Terminate>(u"Terminate"),
          Method<&C::CreateNewInstance>(u"CreateNewInstance"), Field<&C::Grip>(u"Grip"),
          Field<&C::Driver>(u"Driver")};
}

void WheelAIClass::SetParent(const ObjectRef& Parent) {
  // Counted before the failure is raised, so a failing call is still seen.
  ++setParentCalls;
  parent = Parent.Get();
  if (failSetParent) ThrowError(ErrorNumber::EngineError, "SetParent failed");
}

void WheelAIClass::Terminate() {
  ++terminateCalls;
  if (failTerminate) ThrowError(ErrorNumber::EngineError, "Terminate failed");
}

ObjectRef WheelAIClass::CreateNewInstance() { return MakeRef<WheelAIClass>(); }

KVX_DEFINE_MEMBERS(SilentAIClass, Object) { return {Method<&SilentAIClass::Terminate>(u"Terminate")}; }

KVX_DEFINE_MEMBERS(OurFunctionsClass, ExternalFunctionsTemplateClass) { return {}; }

ObjectRef OurFunctionsClass::CreateExtentionInstance(const String& Name) {
  ++calls;
  if (Name == u"WheelAIClass") return MakeRef<WheelAIClass>();
  if (Name == u"SilentAIClass") return MakeRef<SilentAIClass>();
  return nullptr;
}

CurrentEngineGuard::CurrentEngineGuard(bool engineRegistered, Ref<ExternalFunctionsTemplateClass> factory)
    : previous_(ExternalFunctionsTemplateClass::SetCurrentEngineLookup(
          [engineRegistered, factory] { return ExternalFunctionsTemplateClass::EngineLink{engineRegistered, factory}; })) {}

// Puts back the lookup found at construction, so nested guards must end in reverse order.
CurrentEngineGuard::~CurrentEngineGuard() {
  ExternalFunctionsTemplateClass::SetCurrentEngineLookup(std::move(previous_));
}

}  // namespace kvx::test

#include "GameExtension.h"

#include "core/Error.h"
#include "storage/PCKFileClass.h"

namespace kvx::test {

KVX_DEFINE_MEMBERS(WheelAIClass, Object) {
  using C = WheelAIClass;
  return {Method<&C::SetParent>(u"SetParent"),
          Method<&C::Terminate>(u"Terminate"),
          Method<&C::CreateNewInstance>(u"CreateNewInstance"),
          Method<&C::Save>(u"Save"),
          Method<&C::Load>(u"Load"),
          Field<&C::Grip>(u"Grip"),
          Field<&C::Driver>(u"Driver")};
}

void WheelAIClass::SetParent(const ObjectRef& Parent) {
  // Counts and stores before raising, so a test can see that a failing call arrived and which
  // owner it was given.
  ++setParentCalls;
  parent = Parent.Get();
  if (failSetParent) ThrowError(ErrorNumber::EngineError, "SetParent failed");
}

void WheelAIClass::Terminate() {
  ++terminateCalls;
  if (failTerminate) ThrowError(ErrorNumber::EngineError, "Terminate failed");
}

ObjectRef WheelAIClass::CreateNewInstance() { return MakeRef<WheelAIClass>(); }

Ref<PCKFileClass> WheelAIClass::Save() {
  auto f = MakeRef<PCKFileClass>();
  f->Filename = u"WheelAI";
  f->LockFile(LM_WRITE);
  f->PutVariable(Variant(Grip));
  f->PutVariable(Variant(Driver));
  f->UnlockFile();
  return f;
}

void WheelAIClass::Load(const Ref<PCKFileClass>& File) {
  File->LockFile(LM_READ);
  File->GetVariable(Grip);
  File->GetVariable(Driver);
  File->UnlockFile();
}

KVX_DEFINE_MEMBERS(StrangerAIClass, Object) { return {Method<&StrangerAIClass::Save>(u"Save")}; }

Ref<PCKFileClass> StrangerAIClass::Save() { return MakeRef<PCKFileClass>(); }

// Save and CreateNewInstance are not in the table, so a container asking for either gets error
// 438.
KVX_DEFINE_MEMBERS(SilentAIClass, Object) { return {Method<&SilentAIClass::Terminate>(u"Terminate")}; }

KVX_DEFINE_MEMBERS(OurFunctionsClass, ExternalFunctionsTemplateClass) { return {}; }

ObjectRef OurFunctionsClass::CreateExtentionInstance(const String& Name) {
  // Counted before the name is compared, so a request for an unknown class counts as well.
  ++calls;
  ObjectRef made_;
  if (Name == u"WheelAIClass") made_ = MakeRef<WheelAIClass>();
  if (Name == u"SilentAIClass") made_ = MakeRef<SilentAIClass>();
  if (made_ && keepMade) made.push_back(made_);
  return made_;
}

// The lambda captures the factory by value, so the installed lookup holds its own reference to it.
CurrentEngineGuard::CurrentEngineGuard(bool engineRegistered, Ref<ExternalFunctionsTemplateClass> factory)
    : previous_(ExternalFunctionsTemplateClass::SetCurrentEngineLookup([engineRegistered, factory] {
        return ExternalFunctionsTemplateClass::EngineLink{engineRegistered, factory};
      })) {}

CurrentEngineGuard::~CurrentEngineGuard() {
  ExternalFunctionsTemplateClass::SetCurrentEngineLookup(std::move(previous_));
}

}  // namespace kvx::test

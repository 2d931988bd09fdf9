/*
 * Holds one extension object and drives it purely by member name, so its class need not be known
 * here. GetExtention has the engine's factory create one and passes it to AttachExtention, which
 * stores it and hands it the owner. The owner is read at that moment, so SetParentObject has to
 * come first.
 */
#include "core/ExtentionContainerClass.h"

#include "containers/IgnoringErrors.h"
#include "core/ClassRegistry.h"
#include "core/ExternalFunctionsTemplateClass.h"

namespace kvx {

KVX_DEFINE_MEMBERS(ExtentionContainerClass, Object) {
  using C = ExtentionContainerClass;
  return {
      Field<&C::ExtentionObject>(u"ExtentionObject"),
      Method<&C::GetExtention>(u"GetExtention"),
      Method<&C::AttachExtention>(u"AttachExtention"),
      Method<&C::SetParentObject>(u"SetParentObject"),
      ReadOnlyProperty<&C::HasObject>(u"HasObject"),
      Method<&C::CreateNewInstance>(u"CreateNewInstance"),
      Method<&C::Terminate>(u"Terminate"),
  };
}
KVX_REGISTER_CLASS(ExtentionContainerClass)

ExtentionContainerClass::ExtentionContainerClass() = default;

ExtentionContainerClass::~ExtentionContainerClass() { Terminate(); }

void ExtentionContainerClass::GetExtention(const String& ExtName) {
  // An empty name leaves the present extension in place.
  if (ExtName.empty()) return;
  Ref<ExternalFunctionsTemplateClass> factory = ExternalFunctionsTemplateClass::CurrentEngineFactory();
  Variant args[] = {Variant(ExtName)};
  // Errors from the factory reach the caller, unlike those from SetParent.
  AttachExtention(factory->Invoke(u"CreateExtentionInstance", args).ToObject());
}

void ExtentionContainerClass::AttachExtention(const ObjectRef& Obj) {
  ExtentionObject = Obj;
  ObjectRef extension = ExtentionObject;  // held through the call, whatever SetParent does
  if (!extension) return;
  CallIgnoringErrors([&] {
    Variant args[] = {Variant(ObjectRef(owner_))};
    extension->Invoke(u"SetParent", args);
  });
}

// An extension that is already attached is not told of the new owner.
void ExtentionContainerClass::SetParentObject(const ObjectRef& Obj) { owner_ = Obj.Get(); }

Boolean ExtentionContainerClass::HasObject() const noexcept { return ToBoolean(static_cast<bool>(ExtentionObject)); }

ObjectRef ExtentionContainerClass::CreateNewInstance() {
  ObjectRef extension = ExtentionObject;
  if (!extension) return nullptr;
  return extension->Invoke(u"CreateNewInstance").ToObject();
}

void ExtentionContainerClass::Terminate() {
  ObjectRef extension = ExtentionObject;
  if (!extension) return;
  // The destructor runs this too, and an exception leaving a destructor would end the program.
  CallIgnoringErrors([&] { extension->Invoke(u"Terminate"); });
}

}  // namespace kvx

/*
 * Holds one extension and drives it by invoking its members by name. GetExtention has the factory
 * make the object and passes it to AttachExtention, which stores it and tells it the owner.
 * SetParentObject must therefore come first, since a later change of owner is not passed on to an
 * attached extension. Methods that invoke the extension hold a local reference, so it survives
 * even if its own code clears the field. Load leaves the replacement to PendingExtentions.
 */
#include "extensions/ExtentionContainerClass.h"

#include <string>

#include "archive/PCKLibraryClass.h"
#include "containers/IgnoringErrors.h"
#include "containers/ObjectGroupClass.h"
#include "containers/StoredObjectCalls.h"
#include "core/ClassRegistry.h"
#include "core/StringUtil.h"
#include "extensions/ExternalFunctionsTemplateClass.h"
#include "extensions/internal/PendingExtentions.h"
#include "storage/PCKFileClass.h"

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
      Method<&C::Save>(u"Save"),
      Method<&C::Load>(u"Load"),
  };
}
KVX_REGISTER_CLASS(ExtentionContainerClass)

ExtentionContainerClass::ExtentionContainerClass() = default;

ExtentionContainerClass::~ExtentionContainerClass() = default;

void ExtentionContainerClass::GetExtention(const String& ExtName) {
  if (ExtName.empty()) return;
  // The factory is invoked by name, so a game that replaces the member in its own table is reached
  // as well as one that overrides it. If this lookup or the call fails, the extension already held
  // stays in place.
  Ref<ExternalFunctionsTemplateClass> factory = ExternalFunctionsTemplateClass::CurrentEngineFactory();
  Variant args[] = {Variant(ExtName)};
  AttachExtention(factory->Invoke(u"CreateExtentionInstance", args).ToObject());
}

void ExtentionContainerClass::AttachExtention(const ObjectRef& Obj) {
  ExtentionObject = Obj;
  ObjectRef extension = ExtentionObject;  // held through the call, whatever SetParent does
  if (!extension) return;
  // The extension is already stored at this point, so a failing SetParent still leaves it
  // attached.
  CallIgnoringErrors([&] {
    Variant args[] = {Variant(owner_.Get())};
    extension->Invoke(u"SetParent", args);
  });
}

void ExtentionContainerClass::SetParentObject(const ObjectRef& Obj) { owner_ = Obj; }

Boolean ExtentionContainerClass::HasObject() const noexcept { return ToBoolean(static_cast<bool>(ExtentionObject)); }

ObjectRef ExtentionContainerClass::CreateNewInstance() {
  ObjectRef extension = ExtentionObject;
  // Nothing held is an ordinary case here, unlike in Save, which raises an error for it. Errors
  // from the extension itself pass to the caller.
  if (!extension) return nullptr;
  return extension->Invoke(u"CreateNewInstance").ToObject();
}

void ExtentionContainerClass::Terminate() {
  ObjectRef extension = ExtentionObject;
  if (!extension) return;
  CallIgnoringErrors([&] { extension->Invoke(u"Terminate"); });
}

Ref<PCKFileClass> ExtentionContainerClass::Save() {
  ObjectRef extension = ExtentionObject;
  if (!extension) ThrowNothing("ExtentionContainerClass.Save needs an extension, and the container holds none");
  // The extension writes its state first, so a failure there ends the call before any record is
  // built.
  Ref<PCKFileClass> state = AskSave(extension, "extension " + ToUtf8(extension->ClassName()));
  auto kind = MakeRef<PCKFileClass>();
  kind->LockFile(LM_WRITE);
  kind->PutVariable(Variant(extension->ClassName()));
  kind->UnlockFile();

  auto library = MakeRef<PCKLibraryClass>();
  // The order of these two files is the record format: loading takes file 1 as the state and file
  // 2 as the class name.
  library->LibraryFilesGroup->Add(state);
  library->LibraryFilesGroup->Add(kind);
  return library->ExportToPCKFile();
}

void ExtentionContainerClass::Load(const Ref<PCKFileClass>& File) {
  PendingExtentions loaded;
  loaded.Load(*this, File);
  // Reached only when the load succeeded. A failed load has already terminated the new extension
  // and thrown, leaving the container unchanged.
  loaded.Keep();
}

}  // namespace kvx

/*
 * Calls Save and Load by name on an object of any class, and turns a Nothing object or a wrong
 * Save result into an error that names the object.
 */
#include "containers/StoredObjectCalls.h"

#include "core/Error.h"
#include "core/Variant.h"
#include "storage/PCKFileClass.h"

namespace kvx {

Ref<PCKFileClass> AskSave(const ObjectRef& obj, const std::string& who) {
  if (!obj) ThrowNothing(who + " is Nothing, which cannot Save");
  ObjectRef saved = obj->Invoke(u"Save").ToObject();
  auto file = RefCast<PCKFileClass>(saved);
  // The cast gives null both for Nothing and for another class; saved is kept so the message can
  // tell them apart.
  if (!file) {
    ThrowError(ErrorNumber::TypeMismatch, "the Save of " + who + " returned " +
                                              (saved ? "an object of another class" : "Nothing") +
                                              " instead of a PCK file");
  }
  return file;
}

void AskLoad(const ObjectRef& obj, const Ref<PCKFileClass>& file, const std::string& who) {
  if (!obj) ThrowNothing(who + " is Nothing, which cannot Load");
  Variant args[] = {Variant(file)};
  obj->Invoke(u"Load", args);
}

}  // namespace kvx

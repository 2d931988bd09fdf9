/*
 * Drives visual sets by name: objects are created from a class name and their members invoked by
 * name, so no visual-set header is included. On a null instance Init, Run, Release and Load do
 * nothing.
 */
#include "world/internal/VisualSetLink.h"

#include <array>

#include "containers/StoredObjectCalls.h"
#include "core/ClassRegistry.h"
#include "core/MemberName.h"
#include "core/Variant.h"
#include "physics/BodyClass.h"
#include "storage/PCKFileClass.h"

namespace kvx {

namespace {
ObjectRef make(StringView name) {
  // The registry is asked with the bare name, but creation uses the KVX. prefix.
  return ClassRegistry::IsRegistered(name) ? ClassRegistry::Create(String(u"KVX.") + String(name)) : ObjectRef();
}
}  // namespace

ObjectRef VisualSetLink::NewSet() { return make(u"VisualSetBaseClass"); }
ObjectRef VisualSetLink::NewInstance() { return make(u"VisualSetInstanceClass"); }

void VisualSetLink::Init(const ObjectRef& instance, const Ref<BodyClass>& body, const ObjectRef& set) {
  if (!instance) return;
  std::array<Variant, 2> args{Variant(body), Variant(set)};
  instance->Invoke(u"Init", args);
}

void VisualSetLink::Run(const ObjectRef& instance) {
  // Built on the first call and reused by later ones.
  static const MemberName run(u"Run");
  if (instance) instance->Invoke(run);
}

void VisualSetLink::Release(const ObjectRef& instance) {
  // An instance that has no Release member is passed over.
  if (instance && instance->HasMember(u"Release")) instance->Invoke(u"Release");
}

Ref<PCKFileClass> VisualSetLink::Save(const ObjectRef& instance) {
  // Without an instance the caller still gets a new file, not a null reference.
  if (!instance) return MakeRef<PCKFileClass>();
  return AskSave(instance, "the visual set instance");
}

void VisualSetLink::Load(const ObjectRef& instance, const Ref<PCKFileClass>& file, const ObjectRef& set) {
  if (!instance) return;
  std::array<Variant, 2> args{Variant(file), Variant(set)};
  instance->Invoke(u"Load", args);
}

}  // namespace kvx

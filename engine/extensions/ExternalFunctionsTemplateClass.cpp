/*
 * Supplies the default factory, which creates no extensions, and finds the current engine's
 * factory through one lookup shared by the whole program. CurrentEngineFactory calls that lookup
 * on each request and stores no result.
 */
#include "extensions/ExternalFunctionsTemplateClass.h"

#include "core/ClassRegistry.h"

namespace kvx {

KVX_DEFINE_MEMBERS(ExternalFunctionsTemplateClass, Object) {
  using C = ExternalFunctionsTemplateClass;
  return {Method<&C::CreateExtentionInstance>(u"CreateExtentionInstance")};
}
KVX_REGISTER_CLASS(ExternalFunctionsTemplateClass)

namespace {
// Function-local so that an engine installing its lookup from a static initialiser of
// another translation unit finds it constructed.
ExternalFunctionsTemplateClass::CurrentEngineLookup& lookupSlot() {
  static ExternalFunctionsTemplateClass::CurrentEngineLookup slot;
  return slot;
}
}  // namespace

ObjectRef ExternalFunctionsTemplateClass::CreateExtentionInstance(const String& /*Name*/) { return nullptr; }

ExternalFunctionsTemplateClass::CurrentEngineLookup ExternalFunctionsTemplateClass::SetCurrentEngineLookup(
    CurrentEngineLookup lookup) {
  // The old lookup is moved out before the slot is overwritten, so the caller can install it again
  // later.
  CurrentEngineLookup previous = std::move(lookupSlot());
  lookupSlot() = std::move(lookup);
  return previous;
}

Ref<ExternalFunctionsTemplateClass> ExternalFunctionsTemplateClass::CurrentEngineFactory() {
  const CurrentEngineLookup& lookup = lookupSlot();
  // Calling an empty std::function would throw, so a default link stands for having no engine.
  EngineLink link = lookup ? lookup() : EngineLink{};
  // Registration is tested first: a default link also has an empty factory, and the other order
  // would blame the factory when the engine is absent.
  if (!link.engineRegistered) ThrowNothing("no engine is registered, so there is no extension factory");
  if (!link.factory) ThrowNothing("the current engine was created without an extension factory");
  return link.factory;
}

}  // namespace kvx

/*
 * Builds a new extension object from its name, and lists that factory method in the class's member
 * table.
 */
#include "game/OurFunctionsClass.h"

#include "game/CarAIClass.h"

namespace racedemo {

kvx::ObjectRef OurFunctionsClass::CreateExtentionInstance(const kvx::String& Name) {
  if (Name == u"CarAIClass") return kvx::MakeRef<CarAIClass>();
  // An unknown name raises no error here; the caller gets an empty reference.
  return {};
}

KVX_DEFINE_MEMBERS(OurFunctionsClass, kvx::ExternalFunctionsTemplateClass) {
  using C = OurFunctionsClass;
  return {kvx::Method<&C::CreateExtentionInstance>(u"CreateExtentionInstance")};
}

}  // namespace racedemo

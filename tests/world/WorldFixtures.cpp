/*
 * Lists the methods and the field of RecorderClass that can be reached by name; RecorderFactory
 * adds none of its own.
 */
#include "WorldFixtures.h"

namespace kvx::worldtest {

KVX_DEFINE_MEMBERS(RecorderClass, Object) {
  using C = RecorderClass;
  return {Method<&C::SetParent>(u"SetParent"), Method<&C::Terminate>(u"Terminate"), Method<&C::Save>(u"Save"),
          Method<&C::Load>(u"Load"), Field<&C::State>(u"State")};
}

KVX_DEFINE_MEMBERS(RecorderFactory, ExternalFunctionsTemplateClass) { return {}; }

}  // namespace kvx::worldtest

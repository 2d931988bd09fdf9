// The extension factory of the fuzz targets that load records holding extensions: property
// groups, which load any property-group record, stand in for a game's extensions, so the
// input decides whether an extension's Load succeeds. Each fuzz target is one source, which
// includes this once.
#pragma once

#include "containers/PropertyGroupClass.h"
#include "extensions/ExternalFunctionsTemplateClass.h"

namespace kvx::fuzz {

class PropertyGroupFactory : public ExternalFunctionsTemplateClass {
  KVX_OBJECT(PropertyGroupFactory)

 public:
  ObjectRef CreateExtentionInstance(const String&) override { return MakeRef<PropertyGroupClass>(); }
};

KVX_DEFINE_MEMBERS(PropertyGroupFactory, ExternalFunctionsTemplateClass) { return {}; }

// Makes a PropertyGroupFactory the current engine's factory for the rest of the run; once.
inline void InstallPropertyGroupFactory() {
  [[maybe_unused]] static const bool installed = [] {
    auto factory = MakeRef<PropertyGroupFactory>();
    ExternalFunctionsTemplateClass::SetCurrentEngineLookup(
        [factory] { return ExternalFunctionsTemplateClass::EngineLink{true, factory}; });
    return true;
  }();
}

}  // namespace kvx::fuzz

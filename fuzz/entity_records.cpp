// Feeds arbitrary bytes to the record readers of the world: an entity base, an entity
// instance (under a base with hard-point templates), a hard-point template, a body and a
// faction. Whatever the bytes, each must load or raise a kvx::Error and leave its object
// whole; nothing may crash, hang or allocate beyond what the input can describe.
#include <cstddef>
#include <cstdint>
#include <span>

#include "core/Error.h"
#include "extensions/ExternalFunctionsTemplateClass.h"
#include "storage/PCKFileClass.h"
#include "world/EnvironmentClass.h"

namespace {

// A factory that hands out property groups, which load any property-group record, as the
// extensions of entities and hard points.
class FuzzWorldFunctionsClass : public kvx::ExternalFunctionsTemplateClass {
  KVX_OBJECT(FuzzWorldFunctionsClass)

 public:
  kvx::ObjectRef CreateExtentionInstance(const kvx::String&) override {
    return kvx::MakeRef<kvx::PropertyGroupClass>();
  }
};

template <class F>
void quietly(F&& f) {
  try {
    f();
  } catch (const kvx::Error&) {
  }
}

}  // namespace

KVX_DEFINE_MEMBERS(FuzzWorldFunctionsClass, kvx::ExternalFunctionsTemplateClass) { return {}; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const kvx::Ref<kvx::EntityBaseClass> base = [] {
    auto factory = kvx::MakeRef<FuzzWorldFunctionsClass>();
    kvx::ExternalFunctionsTemplateClass::SetCurrentEngineLookup([factory] {
      return kvx::ExternalFunctionsTemplateClass::EngineLink{true, factory};
    });
    auto b = kvx::MakeRef<kvx::EntityBaseClass>();
    b->CreateBaseHardPoint();
    b->CreateBaseHardPoint()->HardPointType = 2;
    return b;
  }();

  auto file = kvx::MakeRef<kvx::PCKFileClass>();
  file->SetContents(std::span<const kvx::Byte>(data, size));
  quietly([&] { kvx::MakeRef<kvx::EntityBaseClass>()->Load(file); });
  quietly([&] {
    auto instance = kvx::EntityInstanceClass::Create();
    instance->EntityBase = base;
    instance->Load(file);
    instance->Run();  // whatever loaded must be able to run
  });
  quietly([&] { kvx::MakeRef<kvx::HardPointBaseClass>()->Load(file); });
  quietly([&] { kvx::MakeRef<kvx::BodyClass>()->Load(file); });
  quietly([&] { kvx::MakeRef<kvx::FactionClass>()->Load(file); });
  return 0;
}

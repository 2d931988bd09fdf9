// Feeds arbitrary bytes to the record readers of the world: an entity base, an entity
// instance (under a base with hard-point templates), a hard-point template, a body and a
// faction. Whatever the bytes, each must load or raise a kvx::Error and leave its object
// whole; nothing may crash, hang or allocate beyond what the input can describe.
#include <cstddef>
#include <cstdint>
#include <span>

#include "PropertyGroupFactory.h"
#include "core/Error.h"
#include "storage/PCKFileClass.h"
#include "world/EnvironmentClass.h"

namespace {

template <class F>
void quietly(F&& f) {
  try {
    f();
  } catch (const kvx::Error&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const kvx::Ref<kvx::EntityBaseClass> base = [] {
    kvx::fuzz::InstallPropertyGroupFactory();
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

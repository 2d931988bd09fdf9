// Feeds arbitrary bytes to the record readers of the containers: a property-group record, an
// object-group record whose members are property groups, and an extension record. Whatever
// the bytes, each must load or raise a kvx::Error; nothing may crash, hang or allocate
// beyond what the input can describe.
#include <cstddef>
#include <cstdint>
#include <span>

#include "PropertyGroupFactory.h"
#include "containers/ObjectGroupClass.h"
#include "containers/PropertyGroupClass.h"
#include "core/Error.h"
#include "extensions/ExtentionContainerClass.h"
#include "storage/PCKFileClass.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kvx::fuzz::InstallPropertyGroupFactory();

  auto file = kvx::MakeRef<kvx::PCKFileClass>();
  file->SetContents(std::span<const kvx::Byte>(data, size));
  try {
    kvx::MakeRef<kvx::PropertyGroupClass>()->Load(file);
  } catch (const kvx::Error&) {
  }
  try {
    kvx::MakeRef<kvx::ObjectGroupClass>()->Load(u"PropertyGroupClass", file);
  } catch (const kvx::Error&) {
  }
  try {
    auto box = kvx::MakeRef<kvx::ExtentionContainerClass>();
    box->Load(file);
  } catch (const kvx::Error&) {
  }
  return 0;
}

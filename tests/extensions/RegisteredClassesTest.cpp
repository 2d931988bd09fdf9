#include <gtest/gtest.h>

#include "containers/ListClass.h"
#include "containers/ObjectGroupClass.h"
#include "containers/PropertyGroupClass.h"
#include "containers/SortClass.h"
#include "core/ClassRegistry.h"
#include "extensions/ExtentionContainerClass.h"
#include "extensions/ExternalFunctionsTemplateClass.h"

namespace kvx {
namespace {

// Object groups re-create their members from "KVX." and a class name, so each public class
// here must be creatable that way and report its own name.
TEST(RegisteredClasses, EveryContainerAndExtensionClassIsCreatableByName) {
  struct Case {
    const char16_t* name;
    bool (*isRightClass)(const ObjectRef&);
  } cases[] = {
      {u"ObjectGroupClass", [](const ObjectRef& o) { return bool(RefCast<ObjectGroupClass>(o)); }},
      {u"ListClass", [](const ObjectRef& o) { return bool(RefCast<ListClass>(o)); }},
      {u"SortClass", [](const ObjectRef& o) { return bool(RefCast<SortClass>(o)); }},
      {u"PropertyGroupClass", [](const ObjectRef& o) { return bool(RefCast<PropertyGroupClass>(o)); }},
      {u"ExternalFunctionsTemplateClass",
       [](const ObjectRef& o) { return bool(RefCast<ExternalFunctionsTemplateClass>(o)); }},
      {u"ExtentionContainerClass", [](const ObjectRef& o) { return bool(RefCast<ExtentionContainerClass>(o)); }},
  };
  for (auto& k : cases) {
    ObjectRef obj = ClassRegistry::Create(u"KVX." + String(k.name));
    ASSERT_TRUE(obj);
    EXPECT_TRUE(k.isRightClass(obj));
    EXPECT_EQ(obj->ClassName(), k.name);
  }
}

}  // namespace
}  // namespace kvx

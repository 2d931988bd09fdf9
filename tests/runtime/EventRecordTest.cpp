// The game-event record.
#include <gtest/gtest.h>

#include "runtime/EventClass.h"

namespace kvx {
namespace {

TEST(EventRecordTest, FieldsStartEmptyAndPropertiesAreCreatedOnUse) {
  Ref<EventClass> e = MakeRef<EventClass>();
  EXPECT_EQ(e->EventType, 0);
  EXPECT_EQ(e->EventContext, 0);
  EXPECT_FALSE(e->Properties.IsSet());
  // The first read by name creates the group and the second must hand back that same object, so
  // pointers are compared: a fresh group on each read would fail.
  ObjectRef props = e->GetProperty(u"Properties").ToObject();
  ASSERT_TRUE(props);
  EXPECT_EQ(props->ClassName(), u"PropertyGroupClass");
  EXPECT_EQ(e->GetProperty(u"Properties").ToObject().Get(), props.Get());
}

}  // namespace
}  // namespace kvx

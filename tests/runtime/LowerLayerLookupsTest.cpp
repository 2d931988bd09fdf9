// What the layers below the run time see of the engine and its device group: the lookups
// follow the current engine and let go at its Shutdown, and subscribing through the bases
// reaches the real events.
#include <gtest/gtest.h>

#include <vector>

#include "core/EngineBase.h"
#include "devices/DeviceGroupClass.h"
#include "platform/DeviceGroupBase.h"
#include "runtime/EngineDeviceClass.h"
#include "runtime/GlobalsClass.h"
#include "runtime/ProcessObjects.h"

namespace kvx {
namespace {

class LowerLayerLookups : public ::testing::Test {
 protected:
  void TearDown() override {
    if (Ref<EngineDeviceClass> e = ProcessObjects::CurrentEngine()) e->Shutdown();
  }
};

TEST_F(LowerLayerLookups, FollowTheCurrentEngineAcrossShutdownAndTheNextEngine) {
  EXPECT_EQ(CurrentEngineBase().Get(), nullptr);
  EXPECT_EQ(CurrentDeviceGroupBase().Get(), nullptr);

  Ref<EngineDeviceClass> first = Globals().CreateEngine();
  EXPECT_EQ(CurrentEngineBase().Get(), static_cast<EngineBase*>(first.Get()));
  EXPECT_EQ(CurrentDeviceGroupBase().Get(), static_cast<DeviceGroupBase*>(first->DeviceGroup.Get()));

  first->Shutdown();
  EXPECT_EQ(CurrentEngineBase().Get(), nullptr);
  EXPECT_EQ(CurrentDeviceGroupBase().Get(), nullptr);

  Ref<EngineDeviceClass> second = Globals().CreateEngine();
  EXPECT_EQ(CurrentEngineBase().Get(), static_cast<EngineBase*>(second.Get()));
  EXPECT_EQ(CurrentDeviceGroupBase().Get(), static_cast<DeviceGroupBase*>(second->DeviceGroup.Get()));
  // The old engine ending now must not clear what names the new one.
  first = nullptr;
  EXPECT_EQ(CurrentEngineBase().Get(), static_cast<EngineBase*>(second.Get()));
}

TEST_F(LowerLayerLookups, SubscribersThroughTheBasesSeeTheCycleAndTheEnd) {
  Ref<EngineDeviceClass> engine = Globals().CreateEngine();
  std::vector<const char*> seen;
  Ref<EngineBase> base = CurrentEngineBase();
  Ref<DeviceGroupBase> group = CurrentDeviceGroupBase();
  ASSERT_TRUE(base);
  ASSERT_TRUE(group);
  Subscription cycle = base->RunKVX.Subscribe([&] { seen.push_back("cycle"); });
  Subscription groupEnd = group->ShuttingDown.Subscribe([&] { seen.push_back("devices end"); });
  Subscription engineEnd = base->ShuttingDown.Subscribe([&] { seen.push_back("engine end"); });

  engine->Run();
  engine->Run();
  engine->Shutdown();
  EXPECT_EQ(seen, (std::vector<const char*>{"cycle", "cycle", "devices end", "engine end"}));
}

}  // namespace
}  // namespace kvx

// Subscriptions that do not keep their source alive, for the parts of whatever owns the
// source (a device of the engine's device group listening to the engine's cycle).
#include <gtest/gtest.h>

#include "core/Event.h"
#include "core/MemberTable.h"
#include "core/Object.h"
#include "core/WeakRef.h"

namespace kvx {
namespace {

class Source : public Object {
  KVX_OBJECT(Source)
  Event<int> Fired{this};
};

KVX_DEFINE_MEMBERS(Source, Object) { return {}; }

TEST(SubscribeWithoutHolding, CallsTheHandlerWithoutCountingTheSource) {
  Ref<Source> source = MakeRef<Source>();
  int sum = 0;
  Subscription held = source->Fired.Subscribe([&](int v) { sum += v; });
  EXPECT_EQ(source->RefCount(), 2);
  Subscription light = source->Fired.SubscribeWithoutHolding([&](int v) { sum += 10 * v; });
  EXPECT_EQ(source->RefCount(), 2);
  EXPECT_TRUE(light.IsActive());
  EXPECT_FALSE(light.Source());
  source->Fired.Raise(1);
  EXPECT_EQ(sum, 11);
  light.Reset();
  source->Fired.Raise(1);
  EXPECT_EQ(sum, 12);
  EXPECT_EQ(source->Fired.SubscriberCount(), 1u);
}

TEST(SubscribeWithoutHolding, SourceThatEndsFirstLeavesAQuietSubscription) {
  WeakRef<Source> watch;
  Subscription light;
  {
    Ref<Source> source = MakeRef<Source>();
    watch = source;
    light = source->Fired.SubscribeWithoutHolding([](int) { FAIL() << "called after its source ended"; });
  }
  EXPECT_TRUE(watch.Expired());
  EXPECT_FALSE(light.IsActive());
  light.Reset();  // nothing left to unsubscribe from
}

TEST(SubscribeWithoutHolding, HandlerMayEndTheSourceDuringTheRaise) {
  Ref<Source> source = MakeRef<Source>();
  int calls = 0;
  Subscription a = source->Fired.SubscribeWithoutHolding([&](int) {
    ++calls;
    source.Reset();  // the last reference goes while the event is being raised
  });
  Subscription b = source->Fired.SubscribeWithoutHolding([&](int) { ++calls; });
  Source* raw = source.Get();
  raw->Fired.Raise(0);
  EXPECT_EQ(calls, 2);  // the raise finishes on the handlers it started with
  EXPECT_FALSE(a.IsActive());
}

}  // namespace
}  // namespace kvx

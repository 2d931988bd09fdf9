// Watched fields and ChangeCount: the passes that skip re-reading the world rely on every
// change of a watched value being noted, and on writes that change nothing being quiet.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "containers/ObjectGroupClass.h"
#include "core/AutoRef.h"
#include "core/Event.h"
#include "core/Watched.h"

namespace kvx {
namespace {

class Thing : public Object {
  KVX_OBJECT(Thing)
};
KVX_DEFINE_MEMBERS(Thing, Object) { return {}; }

// Every field starts out holding something, apart from plainPart, so a case can either change a
// value or write the same one again. Object a is what the watched fields hold at first and b is
// the other object to replace it with; number starts at 5.
struct Fields {
  Watched<Long> number = 5;
  Watched<Ref<Thing>> thing;
  AutoRef<Thing, true> watchedPart;
  AutoRef<Thing> plainPart;
  Ref<Thing> a = MakeRef<Thing>(), b = MakeRef<Thing>();
  Ref<ObjectGroupClass> group = MakeRef<ObjectGroupClass>();
  Event<int> event{nullptr};
  Subscription subscription;
  Fields() {
    thing = a;
    watchedPart = a;
    group->Add(a);
    // The subscription is kept in a field so that a case can replace or reset it. It is declared
    // after event, so it is destroyed first.
    subscription = event.Subscribe([](int) {});
  }
};

TEST(WatchedTest, EveryChangeIsNotedAndWritesOfTheSameValueAreNot) {
  struct Case {
    std::string what;
    std::function<void(Fields&)> act;
    bool noted;
  };
  const std::vector<Case> cases = {
      {"a new number", [](Fields& f) { f.number = 6; }, true},
      {"the same number", [](Fields& f) { f.number = 5; }, false},
      {"+= 0", [](Fields& f) { f.number += 0; }, false},
      {"+= 2", [](Fields& f) { f.number += 2; }, true},
      {"++", [](Fields& f) { ++f.number; }, true},
      {"set to be noted later", [](Fields& f) { EXPECT_TRUE(f.number.SetNotingLater(9)); }, false},
      {"set to the same to be noted later", [](Fields& f) { EXPECT_FALSE(f.number.SetNotingLater(5)); }, false},
      {"copied from an equal field", [](Fields& f) { f.number = Watched<Long>(5); }, false},
      {"another object", [](Fields& f) { f.thing = f.b; }, true},
      {"the same object", [](Fields& f) { f.thing = f.a; }, false},
      {"Nothing", [](Fields& f) { f.thing = nullptr; }, true},
      {"a watched part replaced", [](Fields& f) { f.watchedPart = f.b; }, true},
      {"a watched part given its own object", [](Fields& f) { f.watchedPart = f.a; }, false},
      {"a watched part reset", [](Fields& f) { f.watchedPart.Reset(); }, true},
      {"a plain part replaced", [](Fields& f) { f.plainPart = f.b; }, false},
      {"reading a watched part", [](Fields& f) { (void)f.watchedPart->Members(); }, false},
      {"a subscriber more", [](Fields& f) { f.subscription = f.event.Subscribe([](int) {}); }, true},
      {"a subscriber fewer", [](Fields& f) { f.subscription.Reset(); }, true},
      {"a group member added", [](Fields& f) { f.group->Add(f.b); }, true},
      {"a group member replaced", [](Fields& f) { f.group->LetStoredObjects(1, f.b); }, true},
      {"a group member removed", [](Fields& f) { f.group->Remove(1); }, true},
      {"a group cleared", [](Fields& f) { f.group->Clear(); }, true},
      {"a group read", [](Fields& f) { (void)f.group->StoredObjects(1); }, false},
  };
  for (const Case& c : cases) {
    // New fields for each case keep the cases independent. The constructor's own assignments are
    // changes too, so the count has to be read after it and just before the action.
    Fields f;
    const std::uint64_t before = ChangeCount::Now();
    c.act(f);
    // Only whether the count moved matters, not by how much, so one action may note several
    // changes. The check runs while f is still alive, which leaves whatever its destruction notes
    // out of the result.
    EXPECT_EQ(ChangeCount::Now() != before, c.noted) << c.what;
  }
}

TEST(WatchedTest, ReadsAsItsValue) {
  Fields f;
  // 5 * 3 gives 15. The postfix ++ below returns that old 15 and leaves 16 behind, as it would on
  // a plain number.
  f.number *= 3;
  EXPECT_EQ(f.number, 15);
  EXPECT_EQ(f.number.Value() + 1, 16);
  EXPECT_EQ(f.number++, 15);
  EXPECT_EQ(f.number, 16);
  EXPECT_EQ(f.thing.Get(), f.a.Get());
  EXPECT_TRUE(static_cast<bool>(f.thing));
  EXPECT_EQ(&*f.thing, f.a.Get());
}

}  // namespace
}  // namespace kvx

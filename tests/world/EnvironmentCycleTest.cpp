// The environment's cycle, its collision pass as games see it, its queries and the lifecycle
// of entities, players, factions and users.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "WorldFixtures.h"
#include "world/WorldDigest.h"

namespace kvx::worldtest {
namespace {

// Each test gets a fresh world and one template that triggers collisions. Instances copy that
// flag, so entities from Add take part in the collision pass as soon as it is switched on, which
// by itself they do not do.
class EnvironmentCycleTest : public WithFactory {
 protected:
  // The world ends before the base fixture takes down its own part. Some tests have shut it down
  // already, so this relies on Shutdown being repeatable.
  void TearDown() override {
    env->Shutdown();
    WithFactory::TearDown();
  }
  // The type is set after CreateEntity returns, so a handler of the creation event would not see
  // it yet.
  Ref<EntityInstanceClass> Add(Long type = 0) {
    Ref<EntityInstanceClass> e = env->CreateEntity(nullptr, base);
    e->EntityType = type;
    return e;
  }
  Ref<EnvironmentClass> env = EnvironmentClass::Create();
  Ref<EntityBaseClass> base = [] {
    Ref<EntityBaseClass> b = MakeRef<EntityBaseClass>();
    b->TriggersCollisions = kTrue;
    return b;
  }();
};

// Three entities get the same inertia and differ in one flag each: one is free to move, one is
// immobile and one is inactive. The last two must neither move nor gain inertia from the ambient
// force.
TEST_F(EnvironmentCycleTest, RunRaisesRunExtentionsFirstThenRunsActiveEntitiesAndPushesMobileOnes) {
  std::vector<std::string> order;
  env->AmbientForceVector->X = 10;
  // The push is the vector times the power, 10 * 0.5 = 5 along X.
  env->AmbientForcePower = 0.5f;
  // Just the first factor, the one for X, slows anything; the others are 1 and leave the inertia
  // along Y at 2.
  env->AmbientDragFactors->SetProperties(0.5f, 1, 1, 1, 1, 1);
  Ref<EntityInstanceClass> mobile = Add(), still = Add(), off = Add();
  still->Body->Immobile = kTrue;
  off->Active = kFalse;
  for (auto& e : {mobile, still, off}) e->Body->InertiaVector->Y = 2;
  auto s = env->RunExtentions.Subscribe([&] {
    order.push_back("extensions");
    // A new body starts at Y 1, so the later 3 is 1 + 2 and the 1 of the other two means they
    // stood still.
    EXPECT_EQ(mobile->Body->Position->Y, 1.0f);  // nothing has run yet
  });
  env->Run();
  EXPECT_EQ(order, std::vector<std::string>{"extensions"});
  // Run moved it by (0, 2); the ambient force then gave X 5 and the drag halved it.
  EXPECT_EQ(mobile->Body->Position->Y, 3.0f);
  // The value also fixes the order: 5 halved is 2.5, while drag applied before the force would
  // leave 5. The push comes after the move, so it first shows in the position one cycle later.
  EXPECT_EQ(mobile->Body->InertiaVector->X, 2.5f);
  EXPECT_EQ(still->Body->Position->Y, 1.0f);
  EXPECT_EQ(still->Body->InertiaVector->X, 0.0f);
  EXPECT_EQ(off->Body->Position->Y, 1.0f);
  EXPECT_EQ(off->Body->InertiaVector->X, 0.0f);
}

TEST_F(EnvironmentCycleTest, RunWithNoEntitiesStillRaisesRunExtentions) {
  int raised = 0;
  auto s = env->RunExtentions.Subscribe([&] { ++raised; });
  // The collision pass is on so that its loop over pairs meets an empty group as well.
  env->UseCollisionDetection = kTrue;
  env->Run();
  EXPECT_EQ(raised, 1);
}

// An entity born in RunExtentions is in this cycle's snapshot; one born in a collision
// handler first runs in the next cycle.
TEST_F(EnvironmentCycleTest, TheSnapshotIsTakenAfterRunExtentions) {
  env->UseCollisionDetection = kTrue;
  // Both stay where a new body starts, with the default box, so they touch and the handler that
  // creates the late entity is raised.
  Ref<EntityInstanceClass> a = Add(), b = Add();
  Ref<EntityInstanceClass> early, late;
  auto s1 = env->RunExtentions.Subscribe([&] {
    // The event is raised in both cycles, and this test keeps the birth to the first one. The
    // handler below does the same.
    if (!early) {
      early = Add();
      early->Body->InertiaVector->X = 1;
    }
  });
  auto s2 = a->CollidedWithEntity.Subscribe([&](const Ref<EntityInstanceClass>&) {
    if (!late) {
      late = Add();
      late->Body->InertiaVector->X = 1;
    }
  });
  env->Run();
  ASSERT_TRUE(early && late);
  // New bodies start at X 1 and this one moves by 1 a cycle: 1 + 1 = 2 after the first run. The
  // late one still stands at 1 then and reaches 2 a cycle later.
  EXPECT_EQ(early->Body->Position->X, 2.0f);  // ran in the cycle it was born in
  EXPECT_EQ(late->Body->Position->X, 1.0f);   // not yet
  env->Run();
  EXPECT_EQ(late->Body->Position->X, 2.0f);
}

// Sides are whole numbers, so the closest miss is one unit: 10 against 10 still touches, 10
// against 11 does not.
struct BoxCase {
  const char* what;
  Long a[6], b[6];  // left, right, top, bottom, floor, ceiling
  bool touch;
};

TEST_F(EnvironmentCycleTest, BoxesTouchWhenTheirClosedExtentsMeetOnEveryAxis) {
  // Crosswise boxes matter because neither holds a corner of the other, so a test of corners alone
  // would miss them. Unsorted sides, such as left 100 and right 0, must count as the same extent
  // as 0 to 100.
  const BoxCase cases[] = {
      {"overlapping corners", {0, 100, 0, 100, 0, 100}, {50, 150, 50, 150, 50, 150}, true},
      {"nested", {0, 100, 0, 100, 0, 100}, {20, 30, 20, 30, 20, 30}, true},
      {"crosswise", {0, 100, 40, 60, 0, 10}, {40, 60, 0, 100, 0, 10}, true},
      {"sharing a face", {0, 100, 0, 100, 0, 100}, {100, 200, 50, 60, 10, 20}, true},
      {"sharing an edge point", {0, 10, 0, 10, 0, 10}, {10, 20, 10, 20, 10, 20}, true},
      {"one apart", {0, 10, 0, 10, 0, 10}, {11, 20, 0, 10, 0, 10}, false},
      {"apart in height only", {0, 10, 0, 10, 0, 10}, {0, 10, 0, 10, 20, 30}, false},
      {"unsorted sides", {100, 0, 0, 100, 100, 0}, {50, 150, 50, 150, 50, 150}, true},
  };
  env->UseCollisionDetection = kTrue;
  Ref<EntityInstanceClass> a = Add(1), b = Add(2);
  // A touching pair raises two reports, one on each entity, and each handler checks that it is
  // told of the other one and not of itself.
  int reports = 0;
  auto sa = a->CollidedWithEntity.Subscribe([&](const Ref<EntityInstanceClass>& o) {
    EXPECT_TRUE(o == b);
    ++reports;
  });
  auto sb = b->CollidedWithEntity.Subscribe([&](const Ref<EntityInstanceClass>& o) {
    EXPECT_TRUE(o == a);
    ++reports;
  });
  for (const BoxCase& c : cases) {
    // The second round gives each entity the other's box, so the answer may not depend on which of
    // the two comes first in the group.
    for (int swap = 0; swap < 2; ++swap) {
      const Long* first = swap ? c.b : c.a;
      const Long* second = swap ? c.a : c.b;
      reports = 0;
      // The pass reads the box Run computes from the body box at the old position (0, 0, 0).
      for (auto [e, box] : {std::pair{a, first}, std::pair{b, second}}) {
        // At the origin the table's numbers are world positions as they stand. A new body would
        // begin at 1 on X and Y and shift them.
        e->Body->Position->SetProperties(0, 0, 0);
        SetBox(*e->Body->BodyRect, box[0], box[1], box[2], box[3], box[4], box[5]);
      }
      env->Run();
      EXPECT_EQ(reports, c.touch ? 2 : 0) << c.what << (swap ? " (swapped)" : "");
    }
  }
}

// Pairs are walked as (1, 2), (1, 3), (2, 3). Within a pair the earlier entity hears first, and
// both are told before the next pair is looked at.
TEST_F(EnvironmentCycleTest, ThreeTouchingEntitiesAreToldInTheOrderOfTheLoopOverPairs) {
  env->UseCollisionDetection = kTrue;
  std::vector<std::pair<Long, Long>> told;
  // Kept outside the loop because the handlers have to stay subscribed until the runs below.
  std::vector<Subscription> subs;
  std::vector<Ref<EntityInstanceClass>> es;
  for (Long k = 1; k <= 3; ++k) {
    Ref<EntityInstanceClass> e = Add(k);
    SetBox(*e->Body->BodyRect, 0, 10, 0, 10, 0, 10);
    // The loop variable is captured by value, so each handler records its own number and not the
    // one the loop ended with.
    subs.push_back(e->CollidedWithEntity.Subscribe(
        [&told, k](const Ref<EntityInstanceClass>& o) { told.emplace_back(k, o->EntityType); }));
    es.push_back(e);
  }
  env->Run();
  EXPECT_EQ(told, (std::vector<std::pair<Long, Long>>{{1, 2}, {2, 1}, {1, 3}, {3, 1}, {2, 3}, {3, 2}}));

  // Not triggering, inactive, or with the pass switched off: never told.
  told.clear();
  // A non-triggering entity is out of the pass on both sides: it is not told, and the others are
  // not told of it. With the second one out, just the pair of first and third is left.
  es[1]->TriggersCollisions = kFalse;
  env->Run();
  EXPECT_EQ(told, (std::vector<std::pair<Long, Long>>{{1, 3}, {3, 1}}));
  told.clear();
  // The flag is put back before the first entity is made inactive, so each run tests one cause at
  // a time.
  es[1]->TriggersCollisions = kTrue;
  es[0]->Active = kFalse;
  env->Run();
  EXPECT_EQ(told, (std::vector<std::pair<Long, Long>>{{2, 3}, {3, 2}}));
  told.clear();
  env->UseCollisionDetection = kFalse;
  env->Run();
  EXPECT_TRUE(told.empty());
}

// The step counts no references to the entities it walks until game code runs; a handler
// that ends entities only the world held must still find them whole for the rest of the pass,
// and they end once the step is over.
TEST_F(EnvironmentCycleTest, AHandlerMayEndEntitiesOnlyTheWorldHeld) {
  env->UseCollisionDetection = kTrue;
  Ref<EntityInstanceClass> a = Add(1);
  SetBox(*a->Body->BodyRect, 0, 10, 0, 10, 0, 10);
  // Weak references let the test watch the two entities without keeping them alive.
  WeakRef<EntityInstanceClass> b, c;
  {
    // These strong references end with the block, after which the world alone holds the two
    // entities.
    Ref<EntityInstanceClass> rb = Add(2), rc = Add(3);
    SetBox(*rb->Body->BodyRect, 0, 10, 0, 10, 0, 10);
    SetBox(*rc->Body->BodyRect, 0, 10, 0, 10, 0, 10);
    b = rb;
    c = rc;
  }
  std::vector<Long> told;
  // The first report, of type 2, ends both other entities. The pair with the third is still ahead
  // in the loop at that moment, and the pass has to notice that it is no longer active.
  auto s = a->CollidedWithEntity.Subscribe([&](const Ref<EntityInstanceClass>& o) {
    told.push_back(o->EntityType);
    // The check of Active matters because an ended entity may still be reachable during the pass,
    // and destroying it twice would raise an error.
    for (WeakRef<EntityInstanceClass>* w : {&b, &c})
      if (Ref<EntityInstanceClass> e = w->Get(); e && e->Active != kFalse) env->DestroyEntity(e);
  });
  env->Run();
  EXPECT_EQ(told, std::vector<Long>{2}) << "told of the second; the third had ended before its turn";
  // Whatever the step held on to for the rest of its pass must be released by the time Run
  // returns, or the weak references would still resolve.
  EXPECT_FALSE(b.Get());
  EXPECT_FALSE(c.Get());
  EXPECT_EQ(env->ActiveEntityInstancesGroup->Count, 1);
  env->Run();
  EXPECT_EQ(told, std::vector<Long>{2});
}

// The box spans 0 to 10 on X and Y. The first entity lies on one corner and the second on the
// opposite one, so both count as inside only if the edges belong to the box. The third, at X 50,
// is outside.
TEST_F(EnvironmentCycleTest, QueriesScanTheGivenGroupInOrder) {
  Ref<EntityInstanceClass> a = Add(1), b = Add(5), c = Add(1);
  a->Body->Position->SetProperties(0, 0, 0);
  b->Body->Position->SetProperties(10, 10, 0);
  c->Body->Position->SetProperties(50, 0, 0);
  auto box = MakeRef<RectClass>();
  SetBox(*box, 0, 10, 0, 10, 0, 0);
  Ref<ObjectGroupClass> all = env->ActiveEntityInstancesGroup;

  Ref<ObjectGroupClass> in = env->GetEntitiesInRect(box, all);
  ASSERT_EQ(in->Count, 2);
  EXPECT_TRUE(in->StoredObjects(1) == ObjectRef(a));
  EXPECT_TRUE(in->StoredObjects(2) == ObjectRef(b));
  EXPECT_EQ(env->GetEntitiesInRect(box, all, 5)->Count, 1);
  Ref<ObjectGroupClass> out = env->GetEntitiesOutsideRect(box, all);
  ASSERT_EQ(out->Count, 1);
  EXPECT_TRUE(out->StoredObjects(1) == ObjectRef(c));
  // The one entity of type 5 is inside the box, so the filter leaves nothing outside it.
  EXPECT_EQ(env->GetEntitiesOutsideRect(box, all, 5)->Count, 0);

  // From X 40 the third entity is 10 away, the second about 31.6 (30 along X, 10 along Y) and the
  // first 40. Asking for type 5 passes over the nearest and gives the second.
  auto point = MakeRef<Point3DClass>(40, 0, 0);
  EXPECT_TRUE(env->GetClosestEntityToPoint(point, all) == c);
  EXPECT_TRUE(env->GetClosestEntityToPoint(point, all, 5) == b);
  EXPECT_FALSE(env->GetClosestEntityToPoint(point, all, 9));
  EXPECT_FALSE(env->GetClosestEntityToPoint(point, MakeRef<ObjectGroupClass>()));

  // By name the type may be left off.
  std::vector<Variant> args = {Variant(box), Variant(all)};
  EXPECT_EQ(env->Invoke(u"GetEntitiesInRect", args).ToObjectOf<ObjectGroupClass>()->Count, 2);
  args.push_back(Variant(Long{5}));
  EXPECT_EQ(env->Invoke(u"GetEntitiesInRect", args).ToObjectOf<ObjectGroupClass>()->Count, 1);
  std::vector<Variant> near = {Variant(point), Variant(all)};
  EXPECT_TRUE(env->Invoke(u"GetClosestEntityToPoint", near).ToObject() == ObjectRef(c));
  // The group has no default, so leaving it out is an error, unlike leaving out the type.
  std::vector<Variant> tooFew = {Variant(box)};
  EXPECT_EQ(ErrorOf([&] { env->Invoke(u"GetEntitiesOutsideRect", tooFew); }), ErrorNumber::ArgumentNotOptional);
}

// On creation the event comes when the entity is already in the group. On destruction the world's
// announcement comes first, with the entity still active and in the group; the entity's own
// Destroyed comes last, after its extension and those of its hard points have been terminated.
TEST_F(EnvironmentCycleTest, CreateAndDestroyEntityInOrder) {
  std::vector<std::string> order;
  base->InstanceExtentionName = u"Recorder";
  Ref<HardPointBaseClass> mount = base->CreateBaseHardPoint();
  mount->HardPointComponentExtentionName = u"Recorder";
  auto created = env->EntityInstaceCreated.Subscribe([&](const Ref<EntityInstanceClass>& e) {
    order.push_back("created");
    EXPECT_EQ(env->ActiveEntityInstancesGroup->IsContained_ByObject(e), kTrue);
  });
  Ref<PlayerClass> owner = env->CreatePlayer();
  Ref<EntityInstanceClass> e = env->CreateEntity(owner, base);
  EXPECT_TRUE(e->OwnerPlayer == owner);
  EXPECT_EQ(owner->OwnedEntities->Count, 1);
  Ref<EntityInstanceClass> free = env->CreateEntity(nullptr, base);
  EXPECT_FALSE(free->OwnerPlayer);
  EXPECT_EQ(owner->OwnedEntities->Count, 1);
  // Each of the two entities makes two extensions, its own and its hard point's. The first two
  // objects belong to the first entity.
  ASSERT_EQ(factory->Made.size(), 4u);
  Ref<RecorderClass> extension = factory->Made[0], point = factory->Made[1];

  auto destroyedEv = env->EntityInstanceDestroyed.Subscribe([&](const Ref<EntityInstanceClass>& x) {
    order.push_back("destroying");
    EXPECT_EQ(env->ActiveEntityInstancesGroup->IsContained_ByObject(x), kTrue);
    EXPECT_EQ(x->Active, kTrue);
  });
  int destroyed = 0;
  auto own = e->Destroyed.Subscribe([&] {
    ++destroyed;
    order.push_back("destroyed");
    EXPECT_EQ(extension->Terminations, 1);
    EXPECT_EQ(point->Terminations, 1);
  });
  env->DestroyEntity(e);
  EXPECT_EQ(order, (std::vector<std::string>{"created", "created", "destroying", "destroyed"}));
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(e->Active, kFalse);
  EXPECT_EQ(e->Extention->HasObject(), kFalse);
  EXPECT_EQ(e->HardPoints->Count, 0);
  // The one left is the entity without an owner.
  EXPECT_EQ(env->ActiveEntityInstancesGroup->Count, 1);
  EXPECT_EQ(owner->OwnedEntities->Count, 1);  // the player keeps its record
  // This handler expects its entity to be in the group, which would not hold in the second attempt
  // below.
  destroyedEv.Reset();
  // An entity that has left the group cannot be removed again. The error comes before Destroyed is
  // raised, so the count stays at 1.
  EXPECT_EQ(ErrorOf([&] { env->DestroyEntity(e); }), ErrorNumber::SubscriptOutOfRange);
  EXPECT_EQ(destroyed, 1);
}

// The error of the extension reaches the caller, but by then the entity is out of the group and
// inactive. A failing extension therefore cannot leave an entity running in the world.
TEST_F(EnvironmentCycleTest, AFailingTerminateEndsDestroyEntityAfterTheRemoval) {
  base->InstanceExtentionName = u"Recorder";
  Ref<EntityInstanceClass> e = env->CreateEntity(nullptr, base);
  factory->Made[0]->FailTerminate = true;
  EXPECT_EQ(ErrorOf([&] { env->DestroyEntity(e); }), ErrorNumber::InvalidArgument);
  EXPECT_EQ(env->ActiveEntityInstancesGroup->Count, 0);
  EXPECT_EQ(e->Active, kFalse);
}

TEST_F(EnvironmentCycleTest, ShutdownEndsEverythingButTheLightsAndMayRunTwice) {
  // The world carries an extension of its own, which Shutdown has to terminate just once over both
  // calls.
  env->Extention->GetExtention(u"Recorder");
  Ref<RecorderClass> own = factory->Made.back();
  for (int i = 0; i < 3; ++i) Add();
  env->CreatePlayer();
  env->CreateFaction();
  env->EntityBaseGroup->Add(base);
  env->LightGroup->Add(MakeRef<RectClass>());  // a stand-in: the group is only counted
  int raised = 0, destroyed = 0;
  auto s = env->ShuttingDown.Subscribe([&] { ++raised; });
  auto d = env->EntityInstanceDestroyed.Subscribe([&](const Ref<EntityInstanceClass>&) { ++destroyed; });
  env->Shutdown();
  EXPECT_EQ(raised, 1);
  EXPECT_EQ(destroyed, 3);
  EXPECT_EQ(own->Terminations, 1);
  for (auto* g : {&env->ActiveEntityInstancesGroup, &env->PlayerGroup, &env->CameraGroup, &env->FactionGroup,
                  &env->EntityBaseGroup})
    EXPECT_EQ((*g)->Count, 0);
  EXPECT_EQ(env->LightGroup->Count, 1);
  env->Shutdown();
  // The second call announces itself again but finds no entity to destroy and no extension to
  // terminate, so the other two counts do not move.
  EXPECT_EQ(raised, 2);
  EXPECT_EQ(destroyed, 3);
  EXPECT_EQ(own->Terminations, 1);
}

// Shutdown runs to its end whatever the entities' handlers do: every group but the lights is
// empty, every entity is ended once, and the first error a handler raised comes out after.
TEST_F(EnvironmentCycleTest, ShutdownAlwaysEndsTheWorldWhateverTheHandlersDo) {
  // An even number, so that in the first case each even entity has a partner after it.
  constexpr int kEntities = 6;
  struct Case {
    const char* name;
    // What the Destroyed handler of entity i does (made: every entity, in order).
    std::function<void(EnvironmentClass&, std::vector<Ref<EntityInstanceClass>>&, int)> onDestroyed;
    bool announcementFails;  // EntityInstanceDestroyed raises for entity 2
    Long error;              // what Shutdown raises at the end (0: nothing)
  };
  // The handlers change the group while Shutdown is walking it: they remove the next entity,
  // remove all the rest, try to add new ones, start a second shutdown, or do nothing while the
  // announcement fails.
  const Case cases[] = {
      {"EachTruckTakesItsTrailer",
       [](EnvironmentClass& env, std::vector<Ref<EntityInstanceClass>>& made, int i) {
         // Entities 1, 3 and 5 are ended from within the handler of the one before them. Shutdown
         // must go on with 2 and 4 without ending any of them a second time.
         if (i % 2 == 0) env.DestroyEntity(made[static_cast<std::size_t>(i + 1)]);
       },
       false, 0},
      {"TheFirstTakesEveryoneWithIt",
       [](EnvironmentClass& env, std::vector<Ref<EntityInstanceClass>>& made, int i) {
         // The others go from the back, 5 down to 1, so the group is already empty when Shutdown
         // returns to it from its first entity.
         if (i == 0)
           for (int j = kEntities - 1; j > 0; --j) env.DestroyEntity(made[static_cast<std::size_t>(j)]);
       },
       false, 0},
      {"DebrisForEveryEntityIsRefused",
       [](EnvironmentClass& env, std::vector<Ref<EntityInstanceClass>>&, int) {
         // A world that is shutting down refuses new entities; otherwise a handler that makes one
         // for each that ends would keep the group from emptying. All six handlers raise this
         // error here, and the first one comes out at the end.
         env.CreateEntity(nullptr, MakeRef<EntityBaseClass>());
       },
       false, ErrorNumber::InvalidArgument},
      {"ARefusalTheGameCatchesIsNoError",
       [](EnvironmentClass& env, std::vector<Ref<EntityInstanceClass>>&, int) {
         // The same refusal, caught inside the handler, so Shutdown has no error to pass on.
         EXPECT_EQ(ErrorOf([&] { env.CreateEntity(nullptr, MakeRef<EntityBaseClass>()); }),
                   ErrorNumber::InvalidArgument);
       },
       false, 0},
      {"AHandlerShutsDownAgain", [](EnvironmentClass& env, std::vector<Ref<EntityInstanceClass>>&,
                                    int i) { if (i == 1) env.Shutdown(); },
       false, 0},
      {"AnAnnouncementFails", [](EnvironmentClass&, std::vector<Ref<EntityInstanceClass>>&, int) {}, true,
       ErrorNumber::InvalidArgument},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case has its own world, so the state one of them leaves behind cannot reach the next.
    Ref<EnvironmentClass> world = EnvironmentClass::Create();
    std::vector<Ref<EntityInstanceClass>> made;
    std::vector<Subscription> subs;
    // Counted per entity, because a total of six could hide one ended twice and another not at
    // all.
    std::vector<int> ended(kEntities, 0);
    for (int i = 0; i < kEntities; ++i) {
      made.push_back(world->CreateEntity(nullptr, base));
      // The index is captured by value since the loop variable is gone when the handlers run
      // during Shutdown.
      subs.push_back(made.back()->Destroyed.Subscribe([&, i] {
        ++ended[static_cast<std::size_t>(i)];
        c.onDestroyed(*world, made, i);
      }));
    }
    world->CreatePlayer();
    world->CreateFaction();
    world->EntityBaseGroup->Add(base);
    auto announced = world->EntityInstanceDestroyed.Subscribe([&](const Ref<EntityInstanceClass>& e) {
      // The error is raised while entity 2 is being announced, before its removal. The counts
      // below show that it is removed and told of its end all the same.
      if (c.announcementFails && e == made[2]) ThrowError(ErrorNumber::InvalidArgument, "the game refuses");
    });
    EXPECT_EQ(ErrorOf([&] { world->Shutdown(); }), c.error);
    for (auto* g : {&world->ActiveEntityInstancesGroup, &world->PlayerGroup, &world->CameraGroup,
                    &world->FactionGroup, &world->EntityBaseGroup})
      EXPECT_EQ((*g)->Count, 0);
    for (int i = 0; i < kEntities; ++i) {
      EXPECT_EQ(ended[static_cast<std::size_t>(i)], 1) << "entity " << i;
      EXPECT_EQ(made[static_cast<std::size_t>(i)]->Active, kFalse);
    }
    subs.clear();
    EXPECT_TRUE(world->CreateEntity(nullptr, base)) << "a world that has shut down takes entities again";
    // The announcement handler is still subscribed, but it raises for the old third entity alone,
    // so this shutdown ends quietly.
    world->Shutdown();
  }
}

// Shutdown ends the entities from the front, each one's handlers seeing the group as one
// removal at a time leaves it: announced while still first, gone when its Destroyed runs.
TEST_F(EnvironmentCycleTest, ShutdownEndsManyEntitiesInOrderOneRemovalAtATime) {
  constexpr int kEntities = 3000;
  std::vector<Ref<EntityInstanceClass>> made;
  std::vector<Subscription> subs;
  std::vector<int> order;
  // Bound once and read again after Shutdown, so the group must be emptied in place and not
  // replaced by a new one.
  ObjectGroupClass& active = *env->ActiveEntityInstancesGroup;
  for (int i = 0; i < kEntities; ++i) {
    made.push_back(Add(i));
    subs.push_back(made.back()->Destroyed.Subscribe([&, i] {
      order.push_back(i);
      // When entity i hears of its end, it and the i before it are gone: 2999 are left for the
      // first and 0 for the last.
      ASSERT_EQ(active.Count, kEntities - 1 - i);
      // The last entity leaves an empty group behind, which has no front to look at.
      if (i + 1 < kEntities) {
        ASSERT_TRUE(env->Entity(1) == made[static_cast<std::size_t>(i + 1)]);
        ASSERT_TRUE(env->Entity(active.Count) == made.back());
        // Code that reads the group's storage directly must see the new front in the first slot
        // too, so a removal at the front may not show through Entity alone.
        ASSERT_EQ(reinterpret_cast<Object* const*>(active.ArrayPtr())[0], made[static_cast<std::size_t>(i + 1)].Get());
      }
    }));
  }
  int announced = 0;
  auto d = env->EntityInstanceDestroyed.Subscribe([&](const Ref<EntityInstanceClass>& e) {
    ASSERT_TRUE(e == made[static_cast<std::size_t>(announced)]);
    ASSERT_TRUE(env->Entity(1) == e) << "announced before it leaves the group";
    // The announcement precedes the removal, so the count is one higher than in the entity's own
    // handler: 3000 for the first, 2999 for the second.
    ASSERT_EQ(active.Count, kEntities - announced);
    ++announced;
  });
  env->Shutdown();
  EXPECT_EQ(announced, kEntities);
  // Has to stop the test on a mismatch, since the loop below reads that many entries.
  ASSERT_EQ(order.size(), static_cast<std::size_t>(kEntities));
  for (int i = 0; i < kEntities; ++i) EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
  EXPECT_EQ(active.Count, 0);
  for (const auto& e : made) EXPECT_EQ(e->Active, kFalse);
  Ref<EntityInstanceClass> after = Add();  // the emptied group takes entities again
  EXPECT_EQ(active.Count, 1);
  EXPECT_TRUE(env->Entity(1) == after);
}

TEST_F(EnvironmentCycleTest, LookupsAndErrorsOfTheGroups) {
  base->Name = u"tree";
  env->EntityBaseGroup->Add(base);
  EXPECT_TRUE(env->EntityBase(u"tree") == base);
  EXPECT_EQ(ErrorOf([&] { env->EntityBase(u"rock"); }), ErrorNumber::SubscriptOutOfRange);
  // Neither the faction nor the player was made by this world, so neither is in its group, and
  // removing it fails in the same way as looking up an unknown name.
  EXPECT_EQ(ErrorOf([&] { env->DestroyFaction(MakeRef<FactionClass>()); }), ErrorNumber::SubscriptOutOfRange);
  EXPECT_EQ(ErrorOf([&] { env->DestroyPlayer(PlayerClass::Create()); }), ErrorNumber::SubscriptOutOfRange);
  // The missing template is what raises the error; a missing owner is accepted elsewhere in these
  // tests.
  EXPECT_EQ(ErrorOf([&] { env->CreateEntity(nullptr, nullptr); }), ErrorNumber::ObjectVariableNotSet);
  EXPECT_FALSE(env->FindPath(MakeRef<Point3DClass>(), MakeRef<Point3DClass>()));
  EXPECT_TRUE(env->Save(FM_ALL).IsEmpty());
  Ref<FactionClass> f = env->CreateFaction();
  EXPECT_TRUE(env->Faction(1) == f);
  env->DestroyFaction(f);
  EXPECT_EQ(env->FactionGroup->Count, 0);
}

// A player's current faction is the one joined last. Joining adds the player to that faction's
// members and leaves earlier memberships alone, and leaving undoes the current one alone.
TEST_F(EnvironmentCycleTest, PlayersJoinFactionsAndAreReleasedWithTheirUser) {
  Ref<FactionClass> a = env->CreateFaction(), b = env->CreateFaction();
  Ref<PlayerClass> p = env->CreatePlayer();
  EXPECT_EQ(ErrorOf([&] { p->LeaveFaction(); }), ErrorNumber::ObjectVariableNotSet);
  p->JoinFaction(a);
  p->JoinFaction(b);
  EXPECT_EQ(a->FactionMembers->Count, 1);  // joining B does not leave A
  EXPECT_EQ(b->FactionMembers->Count, 1);
  EXPECT_TRUE(p->Faction == b);
  EXPECT_TRUE(b->Member(1) == p);
  p->LeaveFaction();
  EXPECT_EQ(b->FactionMembers->Count, 0);
  EXPECT_EQ(a->FactionMembers->Count, 1);
  EXPECT_FALSE(p->Faction);

  // Joined again so that DestroyPlayer has a membership to end.
  p->JoinFaction(b);
  Ref<EntityInstanceClass> owned = env->CreateEntity(p, base);
  Ref<UserClass> user = MakeRef<UserClass>();
  user->SetPlayer(p);
  EXPECT_TRUE(p->User == user);
  p->Extention->GetExtention(u"Recorder");
  Ref<RecorderClass> ext = factory->Made.back();
  // Held so that the container the player had before can be told from the one it has afterwards,
  // and so that it does not go away during DestroyPlayer.
  Ref<ExtentionContainerClass> oldContainer = p->Extention;

  // Releasing the player clears the links in both directions: the faction's list, the list of
  // owned entities, and the user on either side. It also terminates the extension and leaves the
  // player with a new, empty container.
  env->DestroyPlayer(p);
  EXPECT_EQ(b->FactionMembers->Count, 0);
  EXPECT_EQ(p->OwnedEntities->Count, 0);
  EXPECT_EQ(owned->Active, kTrue);  // the entity stays in the world
  EXPECT_FALSE(user->Player);
  EXPECT_FALSE(p->User);
  EXPECT_EQ(ext->Terminations, 1);
  EXPECT_EQ(env->PlayerGroup->Count, 0);
  EXPECT_FALSE(p->Extention == oldContainer);
  EXPECT_EQ(p->Extention->HasObject(), kFalse);
  oldContainer.Reset();
  p.Reset();
  EXPECT_EQ(ext->Terminations, 1);  // ended once, not again when its container goes
}

TEST_F(EnvironmentCycleTest, SetPlayerDetachesThePreviousPlayer) {
  Ref<UserClass> user = MakeRef<UserClass>();
  Ref<PlayerClass> first = env->CreatePlayer(), second = env->CreatePlayer();
  user->SetPlayer(first);
  user->SetPlayer(second);
  // Without this step two players would name the same user, while the user names just one of them.
  EXPECT_FALSE(first->User);
  EXPECT_TRUE(second->User == user);
  EXPECT_TRUE(user->Player == second);
}

// Two worlds built by the same steps must agree after each of thirty cycles, though their objects
// lie at different addresses. The digest must also react to small changes and return to its old
// value when a change is undone.
TEST_F(EnvironmentCycleTest, TheDigestFollowsTheSimulationState) {
  env->UseCollisionDetection = kTrue;
  auto build = [&](Ref<EnvironmentClass>& world) {
    for (int k = 0; k < 20; ++k) {
      Ref<EntityInstanceClass> e = world->CreateEntity(nullptr, base);
      // The remainders spread the bodies over X 0 to 12 and Y 0 to 4. With boxes reaching 2 to
      // each side many of them overlap, so the collision pass has work to do.
      e->Body->Position->SetProperties(static_cast<Single>(k * 7 % 13), static_cast<Single>(k * 3 % 5), 0);
      e->Body->InertiaVector->SetProperties(0.25f * static_cast<Single>(k % 3), -0.5f, 0, 0, 3, 0);
      SetBox(*e->Body->BodyRect, -2, 2, -2, 2, -1, 1);
      // A different text for each entity, from "na" for the first to "nt" for the twentieth.
      e->Properties->LetProperty(1, Variant(String(u"n") + static_cast<char16_t>(u'a' + k)));
    }
  };
  Ref<EnvironmentClass> other = EnvironmentClass::Create();
  other->UseCollisionDetection = kTrue;
  build(env);
  build(other);
  std::vector<std::uint64_t> mine, theirs;
  for (int cycle = 0; cycle < 30; ++cycle) {
    env->Run();
    other->Run();
    mine.push_back(WorldDigest::Of(*env));
    theirs.push_back(WorldDigest::Of(*other));
  }
  EXPECT_EQ(mine, theirs);
  // Guards against a digest that is the same for any state, which would pass the comparison above.
  EXPECT_NE(mine.front(), mine.back());
  const std::uint64_t before = WorldDigest::Of(*env);
  // Negative zero compares equal to zero and differs in the sign bit, so the digest has to read
  // the bits of a single and not its value.
  env->Entity(20)->Body->InertiaVector->Roll = -0.0f;  // one bit of one single
  EXPECT_NE(WorldDigest::Of(*env), before);
  env->Entity(20)->Body->InertiaVector->Roll = 0.0f;
  EXPECT_EQ(WorldDigest::Of(*env), before);
  env->Entity(3)->Properties->LetProperty(1, Variant(u"changed"));
  EXPECT_NE(WorldDigest::Of(*env), before);
  other->Shutdown();

  // A fixed world has a fixed digest, whatever the run or the machine.
  Ref<EnvironmentClass> fixed = EnvironmentClass::Create();
  Ref<EntityBaseClass> plain = MakeRef<EntityBaseClass>();
  Ref<EntityInstanceClass> e = fixed->CreateEntity(nullptr, plain);
  // These numbers have exact binary forms, so no rounding enters the expected digest.
  e->Body->Position->SetProperties(1.5f, -2.25f, 3);
  // A change in what the digest covers, or in the order it takes it, gives another number here
  // even where both worlds above still agree.
  EXPECT_EQ(WorldDigest::Of(*fixed), 918865638410706914ull) << std::hex << WorldDigest::Of(*fixed);
  fixed->Shutdown();
}

}  // namespace
}  // namespace kvx::worldtest

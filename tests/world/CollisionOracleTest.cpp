// The grid collision pass against the straightforward pass over all pairs, on random worlds
// whose collision handlers move and resize boxes, replace bodies, switch Active and
// TriggersCollisions, and create and destroy entities during the pass. Both worlds are built
// alike and their handlers draw from generators seeded alike, so as long as the two passes
// deliver the same notifications the worlds stay identical; the first difference shows in the
// logs.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "geometry/RectClass.h"
#include "physics/BodyClass.h"
#include "world/EntityBaseClass.h"
#include "world/EntityInstanceClass.h"
#include "world/EnvironmentClass.h"
#include "world/internal/CollisionPass.h"

namespace kvx {
namespace {

// The loop over all pairs, with the closed-extent test of RectClass.
void StraightforwardPass(const std::vector<Ref<EntityInstanceClass>>& s) {
  const std::size_t n = s.size();
  for (std::size_t i = 0; i < n; ++i) {
    const Ref<EntityInstanceClass>& a = s[i];
    if (a->Active == kFalse || a->TriggersCollisions == kFalse) continue;
    Ref<RectClass> box = a->Body->TranslatedBodyRect->CreateDuplicate();  // read once
    for (std::size_t j = i + 1; j < n; ++j) {
      const Ref<EntityInstanceClass>& b = s[j];
      if (b->Active == kFalse || b->TriggersCollisions == kFalse) continue;
      if (box->IsOverlapping(b->Body->TranslatedBodyRect) != kFalse) {
        a->RaiseEntityCollision(b);
        b->RaiseEntityCollision(a);
      }
    }
  }
}

struct Rng {
  std::uint64_t s;
  std::uint32_t Next() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return static_cast<std::uint32_t>(s >> 11);
  }
  int Below(int n) { return static_cast<int>(Next() % static_cast<std::uint32_t>(n)); }
  bool Chance(int percent) { return Below(100) < percent; }
};

// The shapes the worlds are made of: small boxes on a coarse lattice (so sides coincide and
// boxes touch at faces), nested boxes, long thin walls that cross, boxes with unsorted sides,
// points, and a few boxes that cover most of the world.
void RandomBox(Rng& r, RectClass& box, int span) {
  const int kind = r.Below(100);
  auto lattice = [&](int range) { return (r.Below(range) - range / 2) * 10; };
  Long x0 = lattice(span), y0 = lattice(span), z0 = lattice(4);
  Long dx = 10 * (1 + r.Below(4)), dy = 10 * (1 + r.Below(4)), dz = 10 * (1 + r.Below(3));
  if (kind < 10) {
    dx = 10 * span;  // a wall along X
    x0 = -5 * span;
    dy = 10;
  } else if (kind < 20) {
    dy = 10 * span;  // a wall along Y
    y0 = -5 * span;
    dx = 10;
  } else if (kind < 23) {
    dx = dy = 10 * span;  // the ground
    x0 = y0 = -5 * span;
  } else if (kind < 28) {
    dx = dy = dz = 0;  // a point
  } else if (kind < 33) {
    dx = dy = 1 + r.Below(5);  // nested in its lattice cell
    x0 += 2;
    y0 += 2;
  }
  box.Left = x0;
  box.Right = x0 + dx;
  box.Top = y0;
  box.Bottom = y0 + dy;
  box.Floor = z0;
  box.Ceiling = z0 + dz;
  if (r.Chance(5)) std::swap(box.Left, box.Right);
  if (r.Chance(5)) std::swap(box.Floor, box.Ceiling);
}

struct World {
  Ref<EnvironmentClass> env = EnvironmentClass::Create();
  Ref<EntityBaseClass> base = MakeRef<EntityBaseClass>();
  std::vector<Ref<EntityInstanceClass>> snapshot;
  std::vector<Subscription> subscriptions;
  std::vector<std::string> log;
  Rng rng;
  int span = 20;
  int mutatePercent = 0;
  bool changeListeners = false;  // handlers also subscribe and unsubscribe entities
  bool otherWriters = false;     // and change boxes by name, through their methods and loads

  World(std::uint64_t seed, int n, int spanIn, int mutate, int listen, bool listeners = false, bool writers = false)
      : rng{seed}, span(spanIn), mutatePercent(mutate), changeListeners(listeners), otherWriters(writers) {
    base->TriggersCollisions = kTrue;
    for (int k = 0; k < n; ++k) {
      Ref<EntityInstanceClass> e = env->CreateEntity(nullptr, base);
      RandomBox(rng, *e->Body->TranslatedBodyRect, span);
      if (rng.Chance(8)) e->TriggersCollisions = kFalse;
      if (rng.Chance(4)) e->TriggersCollisions = static_cast<Boolean>(1 + rng.Below(5));
      if (rng.Chance(5)) e->Active = kFalse;
      e->EntityType = k;
      snapshot.push_back(e);
      if (rng.Chance(listen)) Listen(e, k);
    }
  }

  ~World() {
    subscriptions.clear();
    env->Shutdown();
  }

  void Listen(const Ref<EntityInstanceClass>& e, int id) {
    subscriptions.push_back(e->CollidedWithEntity.Subscribe([this, id](const Ref<EntityInstanceClass>& other) {
      log.push_back(std::to_string(id) + ">" + std::to_string(other->EntityType));
      if (rng.Chance(mutatePercent)) Mutate();
    }));
  }

  void Mutate() {
    const int which = rng.Below(static_cast<int>(snapshot.size()));
    const Ref<EntityInstanceClass>& e = snapshot[static_cast<std::size_t>(which)];
    switch (rng.Below(otherWriters ? 15 : changeListeners ? 11 : 9)) {
      case 0:
      case 1:
        RandomBox(rng, *e->Body->TranslatedBodyRect, span);
        break;
      case 2: {
        RectClass& box = *e->Body->TranslatedBodyRect;
        box.Right += 10 * rng.Below(3);
        box.Bottom -= 10 * rng.Below(2);
        break;
      }
      case 3: {
        Ref<BodyClass> body = MakeRef<BodyClass>();
        RandomBox(rng, *body->TranslatedBodyRect, span);
        e->Body = body;
        break;
      }
      case 4:
        e->Active = e->Active != kFalse ? kFalse : kTrue;
        break;
      case 5:
        e->TriggersCollisions = e->TriggersCollisions != kFalse ? kFalse : kTrue;
        break;
      case 6: {
        // Born inside the pass: not in this cycle's snapshot.
        Ref<EntityInstanceClass> born = env->CreateEntity(nullptr, base);
        RandomBox(rng, *born->Body->TranslatedBodyRect, span);
        born->EntityType = -1;
        break;
      }
      case 7:
        if (env->ActiveEntityInstancesGroup->IsContained_ByObject(e) != kFalse) env->DestroyEntity(e);
        break;
      case 8:
        e->Body->TranslatedBodyRect = nullptr;  // read again, it is a new empty box
        break;
      case 9:  // one more listener, perhaps on an entity that had none
        Listen(e, e->EntityType);
        break;
      case 10:  // one listener fewer, perhaps the last of its entity, perhaps the running one
        if (!subscriptions.empty())
          subscriptions[static_cast<std::size_t>(rng.Below(static_cast<int>(subscriptions.size())))].Reset();
        break;
      case 11:  // by name, as a script writes it
        e->Body->TranslatedBodyRect->LetProperty(u"Right", Variant(Long{10 * rng.Below(2 * span)}));
        break;
      case 12: {
        const Long x = 10 * rng.Below(span), y = 10 * rng.Below(span);
        e->Body->TranslatedBodyRect->SetProperties(y, y + 20, x, x + 20);
        break;
      }
      case 13: {  // a saved box loaded over the live one
        RectClass saved;
        RandomBox(rng, saved, span);
        e->Body->TranslatedBodyRect->Load(saved.Save());
        break;
      }
      case 14: {  // two bodies sharing one box object, so a later change moves both
        const Ref<EntityInstanceClass>& other = snapshot[static_cast<std::size_t>(rng.Below(static_cast<int>(snapshot.size())))];
        e->Body->TranslatedBodyRect = other->Body->TranslatedBodyRect.Get();
        break;
      }
    }
    log.push_back("m");
  }
};

struct Plan {
  int cycles;
  int minSize, maxSize;
  int mutatePercent;
  int listenPercent;  // of the entities with a handler
  std::uint64_t seed;
  bool changeListeners = false;
  bool otherWriters = false;
};

void RunPlan(const Plan& plan) {
  Rng sizes{plan.seed};
  for (int c = 0; c < plan.cycles; ++c) {
    const int n = plan.minSize + sizes.Below(plan.maxSize - plan.minSize + 1);
    // Dense enough for many touching pairs, sparse enough that a pair is not the rule.
    int span = 2 + sizes.Below(60);
    while (span * span < 4 * n) span *= 2;
    const std::uint64_t seed = plan.seed * 1000003u + static_cast<std::uint64_t>(c) + 1;
    World oracle(seed, n, span, plan.mutatePercent, plan.listenPercent, plan.changeListeners, plan.otherWriters);
    World grid(seed, n, span, plan.mutatePercent, plan.listenPercent, plan.changeListeners, plan.otherWriters);
    StraightforwardPass(oracle.snapshot);
    CollisionPass(grid.snapshot).Run();
    ASSERT_EQ(grid.log, oracle.log) << "cycle " << c << " of seed " << plan.seed << ", " << n << " entities";
  }
}

// Many small worlds: every shape, flag and handler combination comes round often.
TEST(CollisionOracleTest, SmallWorldsWithoutHandlerChanges) { RunPlan({3000, 2, 24, 0, 70, 11}); }
TEST(CollisionOracleTest, SmallWorldsWhoseHandlersChangeThings) { RunPlan({3000, 2, 40, 15, 70, 12}); }
TEST(CollisionOracleTest, MediumWorldsWhoseHandlersChangeThings) { RunPlan({3500, 20, 200, 3, 30, 13}); }
// Large worlds: the grid is rebuilt from the middle of a pass after a change.
TEST(CollisionOracleTest, LargeWorlds) { RunPlan({60, 500, 2000, 0, 3, 14}); }
TEST(CollisionOracleTest, LargeWorldsWhoseHandlersChangeThings) { RunPlan({60, 500, 2000, 5, 3, 15}); }
// Pairs of which neither entity listens are passed over: handlers that make entities start or
// stop listening must still be told exactly what the loop over all pairs tells them.
TEST(CollisionOracleTest, WorldsWhoseHandlersSubscribeAndUnsubscribe) {
  RunPlan({3000, 2, 40, 20, 30, 16, true});
  RunPlan({3000, 2, 24, 40, 5, 17, true});
  RunPlan({60, 500, 2000, 5, 1, 18, true});
}
// A handler that changes nothing the pass reads lets the pass go on with its candidates; every
// way a box can be written must therefore be seen: by name, through the box's own methods and
// loads, and through a box object two bodies share.
TEST(CollisionOracleTest, WorldsWhoseHandlersWriteBoxesEveryWay) {
  RunPlan({3000, 2, 40, 20, 60, 19, true, true});
  RunPlan({60, 500, 2000, 4, 5, 20, true, true});
}

// The candidate pairs alone against all pairs: boxes of one size and of mixed sizes, dense
// and sparse, some not taking part.
TEST(CollisionOracleTest, CandidatePairsAreExactlyTheTouchingPairsInOrder) {
  using E = CollisionPass::Extent;
  Rng r{77};
  for (int round = 0; round < 400; ++round) {
    const int n = 2 + r.Below(300);
    const int span = 1 + r.Below(2000);
    const int size = 1 + r.Below(200);
    std::vector<E> boxes;
    std::vector<std::uint8_t> part;
    for (int k = 0; k < n; ++k) {
      const Long x = r.Below(span), y = r.Below(span), z = r.Below(span / 4 + 1);
      const Long w = r.Chance(3) ? span : r.Below(size + 1), h = r.Below(size + 1), d = r.Below(size + 1);
      boxes.push_back(E{x, x + w, y, y + h, z, z + d});
      part.push_back(r.Chance(90) ? 1 : 0);
    }
    std::vector<std::pair<std::uint32_t, std::uint32_t>> expected;
    for (std::uint32_t i = 0; i < boxes.size(); ++i)
      for (std::uint32_t j = i + 1; j < boxes.size(); ++j)
        if (part[i] && part[j] && CollisionPass::Touch(boxes[i], boxes[j])) expected.emplace_back(i, j);
    ASSERT_EQ(CollisionPass::TouchingPairs(boxes, part), expected) << "round " << round;
  }
}

// Worlds of many boxes, whose order along X is sorted in wider digits: a world narrower
// than 65,536 units on X (one pass) and one far wider (two), with some boxes' X sides swapped.
TEST(CollisionOracleTest, CandidatePairsOfManyBoxes) {
  using E = CollisionPass::Extent;
  for (const Long width : {Long{40000}, Long{3000000}}) {
    Rng r{static_cast<std::uint64_t>(width)};
    const int n = 17000;
    const Long size = width / 100;
    std::vector<E> boxes;
    std::vector<std::uint8_t> part;
    for (int k = 0; k < n; ++k) {
      const Long x = r.Below(width) - width / 3, y = r.Below(40000), z = r.Below(2500);
      const Long w = r.Below(size + 1), h = r.Below(401), d = r.Below(301);
      boxes.push_back(E{x, x + w, y, y + h, z, z + d});
      part.push_back(r.Chance(95) ? 1 : 0);
    }
    std::vector<std::pair<std::uint32_t, std::uint32_t>> expected;
    for (std::uint32_t i = 0; i < boxes.size(); ++i) {
      if (!part[i]) continue;
      for (std::uint32_t j = i + 1; j < boxes.size(); ++j)
        if (part[j] && CollisionPass::Touch(boxes[i], boxes[j])) expected.emplace_back(i, j);
    }
    ASSERT_GT(expected.size(), 1000u) << "width " << width;
    ASSERT_EQ(CollisionPass::TouchingPairs(boxes, part), expected) << "width " << width;
  }
}

// The candidate pairs alone, on boxes far apart in a huge world and at the ends of the
// 32-bit range, where cell arithmetic could overflow or the cell count explode.
TEST(CollisionOracleTest, CandidatePairsAtExtremeCoordinates) {
  using E = CollisionPass::Extent;
  const Long big = 2147483647, small = -2147483647 - 1;
  std::vector<E> boxes = {{small, small + 10, small, small + 10, 0, 0},
                          {small + 10, small + 20, small, small, 0, 0},
                          {big - 5, big, big - 5, big, 0, 1},
                          {big - 5, big - 5, big, big, 1, 1},
                          {0, 0, 0, 0, 0, 0},
                          {small, big, small, big, small, big},
                          {-3, 3, -3, 3, small, big}};
  std::vector<std::uint8_t> part(boxes.size(), 1);
  std::vector<std::pair<std::uint32_t, std::uint32_t>> expected;
  for (std::uint32_t i = 0; i < boxes.size(); ++i)
    for (std::uint32_t j = i + 1; j < boxes.size(); ++j)
      if (CollisionPass::Touch(boxes[i], boxes[j])) expected.emplace_back(i, j);
  EXPECT_EQ(CollisionPass::TouchingPairs(boxes, part), expected);
  EXPECT_FALSE(expected.empty());
}

}  // namespace
}  // namespace kvx

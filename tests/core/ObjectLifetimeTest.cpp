// Who may end an object: only the last counted reference to one that MakeRef made. Objects
// outside a count (on the stack, by value, from a bare `new`) are never deleted by the
// references the library takes to them; an object may run a release step as its last
// reference goes; a debug build stops references that would outlive their object and
// counts used off the engine's thread.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "core/MemberTable.h"
#include "core/Object.h"
#include "core/Ref.h"
#include "core/WeakRef.h"

namespace kvx {

class LifetimeProbeClass : public Object {
  KVX_OBJECT(LifetimeProbeClass)

  // Hands out and takes back a reference to itself while it is being made, as an object that
  // registers itself does.
  explicit LifetimeProbeClass(bool touchItself = false) {
    if (touchItself) {
      Ref<LifetimeProbeClass> self(this);
      selfSeen = self->RefCount();
    }
  }
  ~LifetimeProbeClass() override { ++*destroyed(); }

  static int* destroyed() {
    static int n = 0;
    return &n;
  }

  long selfSeen = 0;
  // What the release step does: how often it ran, whether its own weak name still read as
  // live, and a place to hand a reference out to.
  int releaseSteps = 0;
  bool weakLiveInStep = false;
  WeakRef<LifetimeProbeClass> self;
  Ref<LifetimeProbeClass>* rescueInto = nullptr;

 protected:
  void LastReferenceReleased() noexcept override {
    ++releaseSteps;
    weakLiveInStep = !self.Expired();
    if (rescueInto != nullptr) {
      *rescueInto = Ref<LifetimeProbeClass>(this);
      rescueInto = nullptr;
    }
  }
};

KVX_DEFINE_MEMBERS(LifetimeProbeClass, Object) { return {}; }

namespace {

class ObjectLifetimeTest : public testing::Test {
 protected:
  void SetUp() override { *LifetimeProbeClass::destroyed() = 0; }
  static int destroyed() { return *LifetimeProbeClass::destroyed(); }
};

TEST_F(ObjectLifetimeTest, AReferenceTakenDuringConstructionDoesNotEndTheObject) {
  Ref<LifetimeProbeClass> made = MakeRef<LifetimeProbeClass>(true);
  EXPECT_EQ(destroyed(), 0) << "the constructor's own reference ended the object it was making";
  EXPECT_EQ(made->selfSeen, 1);
  EXPECT_EQ(made->RefCount(), 1);
  EXPECT_TRUE(made->IsCounted());
  made = nullptr;
  EXPECT_EQ(destroyed(), 1);
}

TEST_F(ObjectLifetimeTest, ObjectsOutsideACountAreNeverDeletedByTheirReferences) {
  {
    LifetimeProbeClass onStack;
    EXPECT_FALSE(onStack.IsCounted());
    {
      Ref<LifetimeProbeClass> keep(&onStack);
      Ref<LifetimeProbeClass> again = keep;
      EXPECT_EQ(onStack.RefCount(), 2);
    }
    EXPECT_EQ(destroyed(), 0) << "the last reference deleted an object on the stack";
    EXPECT_EQ(onStack.RefCount(), 0);
    EXPECT_EQ(onStack.releaseSteps, 0) << "an object outside a count has no last reference";
  }
  EXPECT_EQ(destroyed(), 1);

  auto* bare = new LifetimeProbeClass();
  { Ref<LifetimeProbeClass> keep(bare); }
  EXPECT_EQ(destroyed(), 1) << "the last reference deleted an object made by a bare new";
  delete bare;  // its maker ends it
  EXPECT_EQ(destroyed(), 2);
}

TEST_F(ObjectLifetimeTest, AdoptRefHandsAFreshObjectToItsCount) {
  Ref<LifetimeProbeClass> adopted = AdoptRef(new LifetimeProbeClass(true));
  EXPECT_TRUE(adopted->IsCounted());
  EXPECT_EQ(adopted->RefCount(), 1);
  adopted = nullptr;
  EXPECT_EQ(destroyed(), 1);
}

TEST_F(ObjectLifetimeTest, TheReleaseStepRunsWhileTheObjectIsWholeAndMayKeepIt) {
  Ref<LifetimeProbeClass> rescued;
  WeakRef<LifetimeProbeClass> watch;
  {
    Ref<LifetimeProbeClass> p = MakeRef<LifetimeProbeClass>();
    p->self = p;
    p->rescueInto = &rescued;
    watch = p;
  }
  ASSERT_TRUE(rescued) << "the release step handed out a reference";
  EXPECT_EQ(destroyed(), 0) << "an object was ended although its release step kept it";
  EXPECT_EQ(rescued->releaseSteps, 1);
  EXPECT_TRUE(rescued->weakLiveInStep) << "during the release step the object has not ended yet";
  EXPECT_FALSE(watch.Expired());
  EXPECT_EQ(rescued->RefCount(), 1);

  rescued = nullptr;  // this time the step keeps nothing
  EXPECT_EQ(destroyed(), 1);
  EXPECT_TRUE(watch.Expired());
}

#ifndef NDEBUG

class LifetimeDeathTest : public ObjectLifetimeTest {};

// A destructor that stores a reference to its dying object somewhere that lives on.
class KeepsItselfClass : public Object {
  KVX_OBJECT(KeepsItselfClass)
  explicit KeepsItselfClass(std::vector<Ref<KeepsItselfClass>>* into) : into_(into) {}
  ~KeepsItselfClass() override { into_->push_back(Ref<KeepsItselfClass>(this)); }
  std::vector<Ref<KeepsItselfClass>>* into_;
};

}  // namespace
KVX_DEFINE_MEMBERS(KeepsItselfClass, Object) { return {}; }
namespace {

TEST_F(LifetimeDeathTest, AReferenceKeptByADestructorIsStopped) {
  EXPECT_DEATH(
      {
        static std::vector<Ref<KeepsItselfClass>> keptAlive;
        MakeRef<KeepsItselfClass>(&keptAlive);
      },
      "reference taken during a destruction was kept");
}

TEST_F(LifetimeDeathTest, AnObjectOutsideACountEndingWhileReferencedIsStopped) {
  EXPECT_DEATH(
      {
        static Ref<LifetimeProbeClass> dangling;
        {
          LifetimeProbeClass onStack;
          dangling = Ref<LifetimeProbeClass>(&onStack);
        }
      },
      "ended while still referenced");
}

TEST_F(LifetimeDeathTest, AdoptingAnObjectTwiceIsStopped) {
  Ref<LifetimeProbeClass> made = MakeRef<LifetimeProbeClass>();
  EXPECT_DEATH((void)AdoptRef(made.Get()), "already owned by a count was adopted again");
}

TEST_F(LifetimeDeathTest, CountsOffTheEngineThreadAreStopped) {
  Ref<LifetimeProbeClass> shared = MakeRef<LifetimeProbeClass>();
  EXPECT_DEATH(
      {
        BindObjectThread();
        std::thread worker([&] { Ref<LifetimeProbeClass> copy = shared; });
        worker.join();
      },
      "used off the engine's thread");
  EXPECT_DEATH(
      {
        BindObjectThread();
        std::thread worker([&] { (void)shared->Invoke(u"Nothing"); });
        worker.join();
      },
      "used off the engine's thread");
  // Unbound (no engine runs), any thread may count; bound, the engine's own thread may.
  std::thread free([&] { Ref<LifetimeProbeClass> copy = shared; });
  free.join();
  BindObjectThread();
  { Ref<LifetimeProbeClass> copy = shared; }
  UnbindObjectThread();
}

#endif  // NDEBUG

}  // namespace
}  // namespace kvx

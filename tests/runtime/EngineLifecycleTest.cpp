// The engine's life as a game can get it wrong: Shutdown twice, an old engine's Shutdown
// after a new engine started, a CreateEngine that fails part way, and an engine dropped
// without Shutdown.
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "core/EngineBase.h"
#include "core/Error.h"
#include "core/MemberTable.h"
#include "core/ThreadClass.h"
#include "core/WeakRef.h"
#include "devices/DeviceGroupClass.h"
#include "extensions/ExternalFunctionsTemplateClass.h"
#include "platform/DeviceGroupBase.h"
#include "runtime/EngineDeviceClass.h"
#include "runtime/GlobalsClass.h"
#include "runtime/ProcessObjects.h"
#include "runtime/internal/EngineFaultInjection.h"
#include "world/EnvironmentClass.h"

namespace kvx {

// An extension that counts how it is ended.
class LifecycleAIClass : public Object {
  KVX_OBJECT(LifecycleAIClass)
  void Terminate() { ++terminated; }
  int terminated = 0;
};
// Terminate is reached by name: the class exists in this test alone, so the code that ends an
// extension cannot know its type.
KVX_DEFINE_MEMBERS(LifecycleAIClass, Object) { return {Method<&LifecycleAIClass::Terminate>(u"Terminate")}; }

namespace {

class EngineLifecycleTest : public testing::Test {
 protected:
  void TearDown() override {
    // A test that stops early can leave a throwing probe behind, which would make CreateEngine
    // fail in later tests.
    detail::SetEngineInitialisationProbe(nullptr);
    if (Ref<EngineDeviceClass> e = ProcessObjects::CurrentEngine()) e->Shutdown();
  }

  // Every process-wide lookup names exactly the parts of `e`.
  static void expectRegistered(const Ref<EngineDeviceClass>& e) {
    EXPECT_EQ(ProcessObjects::CurrentEngine(), e);
    EXPECT_EQ(CurrentEngineBase().Get(), e.Get());
    EXPECT_EQ(ProcessObjects::CurrentDeviceGroup(), e->DeviceGroup);
    EXPECT_EQ(CurrentDeviceGroupBase().Get(), e->DeviceGroup.Get());
    EXPECT_EQ(ProcessObjects::CurrentEnvironment(), e->Environment);
    // Equality would also hold if both threads were null, so the next check demands a real one.
    EXPECT_EQ(ProcessObjects::PrimaryThread(), e->GetPrimaryThread());
    EXPECT_TRUE(ProcessObjects::PrimaryThread());
    EXPECT_TRUE(ProcessObjects::SharedGlobals());
  }
  static void expectNothingRegistered(const std::string& when) {
    EXPECT_FALSE(ProcessObjects::CurrentEngine()) << when;
    EXPECT_FALSE(CurrentEngineBase()) << when;
    EXPECT_FALSE(ProcessObjects::CurrentDeviceGroup()) << when;
    EXPECT_FALSE(CurrentDeviceGroupBase()) << when;
    EXPECT_FALSE(ProcessObjects::CurrentEnvironment()) << when;
    EXPECT_FALSE(ProcessObjects::PrimaryThread()) << when;
    EXPECT_FALSE(ProcessObjects::SharedGlobals()) << when;
  }
  // Gives the error's number, or 0 when an engine was created; that engine is dropped at once and
  // so ends itself.
  static Long createEngineError() {
    try {
      Globals().CreateEngine();
    } catch (const Error& e) {
      return e.Number();
    }
    return 0;
  }
};

TEST_F(EngineLifecycleTest, ShutdownASecondTimeDoesNothing) {
  Ref<EngineDeviceClass> e = Globals().CreateEngine();
  Ref<EnvironmentClass> environment = e->Environment;
  Ref<DeviceGroupClass> group = e->DeviceGroup;
  int engineEnds = 0, environmentEnds = 0, groupEnds = 0;
  auto a = e->ShuttingDown.Subscribe([&] { ++engineEnds; });
  auto b = environment->ShuttingDown.Subscribe([&] {
    ++environmentEnds;
    e->Shutdown();  // asked again from inside the first: changes nothing
  });
  auto c = group->ShuttingDown.Subscribe([&] { ++groupEnds; });
  // The first call ends everything, with a nested call from the environment's handler. The two
  // after it, one direct and one by name, must raise no event again, so the counts stay at 1.
  e->Shutdown();
  e->Shutdown();
  e->Invoke(u"Shutdown");
  EXPECT_EQ(engineEnds, 1);
  EXPECT_EQ(environmentEnds, 1);
  EXPECT_EQ(groupEnds, 1);
  expectNothingRegistered("after Shutdown");
}

TEST_F(EngineLifecycleTest, AnOldEnginesShutdownLeavesTheCurrentEngineAlone) {
  Ref<EngineDeviceClass> a = Globals().CreateEngine();
  a->Shutdown();
  Ref<EngineDeviceClass> b = Globals().CreateEngine();
  int runs = 0;
  auto s = b->GetPrimaryThread()->RunObjects.Subscribe([&] { ++runs; });

  // a has already been shut down, so a second call must not clear registrations that now belong to
  // b.
  a->Shutdown();
  expectRegistered(b);
  EXPECT_TRUE(b->IsInitialised());
  EXPECT_EQ(createEngineError(), 999) << "a third engine was allowed while b runs";
  expectRegistered(b);

  // The old engine reaches only what it owns: it has no thread, and running it does not run b's.
  EXPECT_FALSE(a->GetPrimaryThread());
  a->Run();
  EXPECT_EQ(runs, 0);
  b->Run();
  EXPECT_EQ(runs, 1);
}

class FailedCreateEngineTest : public EngineLifecycleTest, public testing::WithParamInterface<int> {};

TEST_P(FailedCreateEngineTest, LeavesNothingRegisteredAndTheNextCreateEngineWorks) {
  static int failAt;
  // Assigned apart from the declaration, because a static's initialiser would run for the first
  // parameter only and later steps would repeat that value. Being static, it is usable in the
  // lambda without a capture.
  failAt = GetParam();
  detail::SetEngineInitialisationProbe([](int step) {
    if (step == failAt) throw std::bad_alloc();
  });
  Ref<ExternalFunctionsTemplateClass> factory = MakeRef<ExternalFunctionsTemplateClass>();
  EXPECT_THROW(Globals().CreateEngine(factory), std::bad_alloc);
  // Without this the probe would also fail the engine created below.
  detail::SetEngineInitialisationProbe(nullptr);
  expectNothingRegistered("after a failure at step " + std::to_string(failAt));
  // The one reference is the local one; a higher count would mean that something built before the
  // failing step still holds the factory.
  EXPECT_EQ(factory->RefCount(), 1) << "the failed engine (or a part of it) is still alive";

  Ref<EngineDeviceClass> next = Globals().CreateEngine();
  ASSERT_TRUE(next->IsInitialised());
  expectRegistered(next);
  next->Shutdown();
}

// Range leaves out its end, so the added 1 brings in the last step: with 5 steps, Range(1, 6)
// would run from 1 to 5.
INSTANTIATE_TEST_SUITE_P(EveryStep, FailedCreateEngineTest, testing::Range(1, detail::kEngineInitialisationSteps + 1));

TEST_F(EngineLifecycleTest, AnEngineDroppedWithoutShutdownIsShutDownAndFreedWithItsParts) {
  Ref<LifecycleAIClass> extension = MakeRef<LifecycleAIClass>();
  // Weak references observe the engine and its parts without keeping them alive; a Ref here would
  // prevent the very end being tested.
  WeakRef<EngineDeviceClass> engine;
  WeakRef<DeviceGroupClass> group;
  WeakRef<EnvironmentClass> environment;
  WeakRef<ThreadClass> thread;
  WeakRef<GlobalsClass> globals;
  {
    Ref<EngineDeviceClass> e = Globals().CreateEngine();
    // The extension is attached to the environment, so its Terminate count tells whether the
    // dropped engine really shut its world down rather than just freeing it.
    e->Environment->Extention->AttachExtention(extension);
    engine = e;
    group = e->DeviceGroup;
    environment = e->Environment;
    thread = e->GetPrimaryThread();
    globals = ProcessObjects::SharedGlobals();
  }
  EXPECT_EQ(extension->terminated, 1) << "the environment was not shut down";
  EXPECT_EQ(extension->RefCount(), 1) << "the environment still holds its extension";
  for (const auto& [name, ended] :
       {std::pair{"engine", engine.Expired()}, std::pair{"device group", group.Expired()},
        std::pair{"environment", environment.Expired()}, std::pair{"primary thread", thread.Expired()},
        std::pair{"globals", globals.Expired()}}) {
    EXPECT_TRUE(ended) << "the " << name << " outlived the dropped engine";
  }
  expectNothingRegistered("after the engine was dropped");
  Ref<EngineDeviceClass> next = Globals().CreateEngine();
  expectRegistered(next);
}

TEST_F(EngineLifecycleTest, ByNameCreateEngineDroppedAtOnceEndsToo) {
  ObjectRef e = Globals().Invoke(u"CreateEngine").ToObject();
  // e is the sole reference once the returned Variant is gone, so clearing it must destroy the
  // engine, which watch reports without owning it.
  WeakRef<Object> watch(e);
  e = nullptr;
  EXPECT_TRUE(watch.Expired());
  expectNothingRegistered("after dropping a by-name engine");
}

}  // namespace
}  // namespace kvx

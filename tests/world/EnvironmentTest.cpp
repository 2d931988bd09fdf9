// What the engine relies on of its environment: construction and shutdown.
#include <gtest/gtest.h>

#include "runtime/GlobalsClass.h"
#include "runtime/ProcessObjects.h"
#include "world/EnvironmentClass.h"

namespace kvx {

// An extension as a game writes one: it learns its owner and counts its endings.
class CountingExtensionClass : public Object {
  KVX_OBJECT(CountingExtensionClass)

  void SetParent(ObjectRef& parent) { Parent = parent.Get(); }
  // Counts instead of setting a flag, so a test can tell an extension ended once from one ended
  // twice.
  void Terminate() { ++Terminations; }

  // A plain pointer, so the extension adds no reference to its owner; it stays null until
  // SetParent is called.
  Object* Parent = nullptr;
  int Terminations = 0;
};

KVX_DEFINE_MEMBERS(CountingExtensionClass, Object) {
  using C = CountingExtensionClass;
  return {Method<&C::SetParent>(u"SetParent"), Method<&C::Terminate>(u"Terminate")};
}

namespace {

TEST(EnvironmentTest, ConstructionSetsDragAndOwnsItsExtension) {
  Ref<EnvironmentClass> env = EnvironmentClass::Create();
  const Vector3DClass& drag = *env->AmbientDragFactors;
  for (Single v : {drag.X, drag.Y, drag.Z, drag.Pitch, drag.Yaw, drag.Roll}) EXPECT_EQ(v, 1.0f);
  ASSERT_TRUE(env->Extention);
  EXPECT_EQ(env->Extention->ParentObject(), env.Get());

  Ref<CountingExtensionClass> ext = MakeRef<CountingExtensionClass>();
  env->Extention->AttachExtention(ext);
  // The test never calls SetParent itself, so a match here shows that attaching passed the
  // container's owner on.
  EXPECT_EQ(ext->Parent, env.Get());
}

TEST(EnvironmentTest, ShutdownRaisesThenEndsTheExtensionAndCanRunTwice) {
  Ref<EnvironmentClass> env = EnvironmentClass::Create();
  Ref<CountingExtensionClass> ext = MakeRef<CountingExtensionClass>();
  env->Extention->AttachExtention(ext);
  int raised = 0;
  // Stays at -1 until the handler runs. The test for a negative value there keeps the first
  // reading, so the second Shutdown can't overwrite it with 1.
  int terminationsSeenByHandler = -1;
  auto s = env->ShuttingDown.Subscribe([&] {
    ++raised;
    if (terminationsSeenByHandler < 0) terminationsSeenByHandler = ext->Terminations;
  });
  env->Shutdown();
  EXPECT_EQ(raised, 1);
  EXPECT_EQ(terminationsSeenByHandler, 0);  // the event comes before the extension ends
  EXPECT_EQ(ext->Terminations, 1);
  EXPECT_EQ(env->Extention->HasObject(), kFalse);
  env->Shutdown();  // the second run finds no extension
  // The event is raised on each run, while the extension, already let go, keeps its count of 1.
  EXPECT_EQ(raised, 2);
  EXPECT_EQ(ext->Terminations, 1);
}

TEST(EnvironmentTest, TheEnginesEnvironmentIsShutDownWithTheEngine) {
  Ref<EngineDeviceClass> engine = Globals().CreateEngine();
  Ref<EnvironmentClass> env = engine->Environment;
  Ref<CountingExtensionClass> ext = MakeRef<CountingExtensionClass>();
  env->Extention->AttachExtention(ext);
  engine->Shutdown();
  EXPECT_EQ(ext->Terminations, 1);
  // This holds although env still refers to the environment: shutting down the engine clears the
  // process-wide entry without waiting for the last reference.
  EXPECT_FALSE(ProcessObjects::CurrentEnvironment());
}

}  // namespace
}  // namespace kvx

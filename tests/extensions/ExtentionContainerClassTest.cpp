/*
 * Tests the container that obtains one extension by class name, holds it and passes calls on to
 * it. The fixture installs an engine whose factory counts its calls, then builds a container that
 * already knows its owner, so a test can tell whether an object came from the factory or from
 * another extension. The tests follow an extension from creation through replacement and Terminate
 * to the end of its container, mostly by reading the counters the extension keeps.
 */
#include "extensions/ExtentionContainerClass.h"

#include <gtest/gtest.h>

#include "GameExtension.h"
#include "containers/TestObjects.h"
#include "core/ClassRegistry.h"

namespace kvx {
namespace {

using test::BareClass;
using test::CurrentEngineGuard;
using test::ErrorOf;
using test::OurFunctionsClass;
using test::SilentAIClass;
using test::WheelAIClass;

class ExtentionContainerTest : public ::testing::Test {
 protected:
  // The order matters: the guard takes the factory and the box takes the owner. Destruction runs
  // in reverse, so the box goes first, while its owner and the installed lookup still exist.
  Ref<OurFunctionsClass> factory = MakeRef<OurFunctionsClass>();
  CurrentEngineGuard engine{true, factory};
  Ref<BareClass> owner = MakeRef<BareClass>();
  Ref<ExtentionContainerClass> box = makeBox(owner);

  static Ref<ExtentionContainerClass> makeBox(const ObjectRef& owner) {
    auto b = MakeRef<ExtentionContainerClass>();
    b->SetParentObject(owner);
    return b;
  }
};

TEST_F(ExtentionContainerTest, GetExtentionAsksTheFactoryAndTellsTheExtensionItsOwner) {
  EXPECT_EQ(box->HasObject(), kFalse);
  box->GetExtention(u"WheelAIClass");
  EXPECT_EQ(factory->calls, 1);
  ASSERT_EQ(box->HasObject(), kTrue);
  auto ext = RefCast<WheelAIClass>(box->ExtentionObject);
  ASSERT_TRUE(ext);
  EXPECT_EQ(ext->setParentCalls, 1);
  EXPECT_EQ(ext->parent, owner.Get());
  EXPECT_EQ(box->ParentObject(), owner.Get());
  EXPECT_EQ(owner->RefCount(), 1) << "neither the container nor the call kept the owner";
}

TEST_F(ExtentionContainerTest, EmptyAndUnknownNames) {
  box->GetExtention(u"");
  EXPECT_EQ(factory->calls, 0) << "an empty name does not reach the factory";
  EXPECT_EQ(box->HasObject(), kFalse);
  // An unknown name is no error here: the factory returns nothing and the container stays empty.
  // Load answers the same result with error 91.
  box->GetExtention(u"wheelaiclass");
  EXPECT_EQ(factory->calls, 1);
  EXPECT_EQ(box->HasObject(), kFalse) << "the game's factory compares exactly";
}

TEST_F(ExtentionContainerTest, WithoutEngineOrFactoryOnlyTheEmptyNameSucceeds) {
  struct Case {
    const char* name;
    bool engineRegistered;
  } cases[] = {{"no engine", false}, {"engine without factory", true}};
  for (auto& k : cases) {
    // This guard hides the fixture's lookup for one pass and puts it back at the end of the pass.
    CurrentEngineGuard none(k.engineRegistered, nullptr);
    auto b = makeBox(owner);
    EXPECT_EQ(ErrorOf([&] { b->GetExtention(u"WheelAIClass"); }), 91) << k.name;
    EXPECT_EQ(ErrorOf([&] { b->GetExtention(u""); }), 0) << k.name;
    EXPECT_EQ(b->HasObject(), kFalse) << k.name;
  }
}

TEST_F(ExtentionContainerTest, AttachAcceptsExtensionsWithoutOrWithFailingSetParent) {
  auto silent = MakeRef<SilentAIClass>();
  box->AttachExtention(silent);
  EXPECT_EQ(box->ExtentionObject.Get(), silent.Get());
  auto failing = MakeRef<WheelAIClass>();
  failing->failSetParent = true;
  box->AttachExtention(failing);
  EXPECT_EQ(failing->setParentCalls, 1);
  EXPECT_EQ(box->ExtentionObject.Get(), failing.Get());
  EXPECT_EQ(silent->terminateCalls, 0) << "a replaced extension is released, not terminated";
  EXPECT_EQ(silent->RefCount(), 1);
  box->AttachExtention(nullptr);
  EXPECT_EQ(box->HasObject(), kFalse);
}

TEST_F(ExtentionContainerTest, TerminateCallsOnceKeepsTheExtensionAndIgnoresErrors) {
  box->Terminate();  // nothing held: nothing happens
  box->GetExtention(u"WheelAIClass");
  auto ext = RefCast<WheelAIClass>(box->ExtentionObject);
  // The extension counts the call before it raises, so a count of 1 with no error here shows that
  // the container swallowed it.
  ext->failTerminate = true;
  box->Terminate();
  EXPECT_EQ(ext->terminateCalls, 1);
  EXPECT_EQ(box->HasObject(), kTrue);
  box->AttachExtention(MakeRef<BareClass>());
  EXPECT_EQ(ErrorOf([&] { box->Terminate(); }), 0) << "an extension without Terminate is no failure";
}

TEST_F(ExtentionContainerTest, DestructionTerminates) {
  box->GetExtention(u"WheelAIClass");
  // This second reference keeps the extension alive after its container is gone, so its counter
  // can still be read.
  Ref<WheelAIClass> ext = RefCast<WheelAIClass>(box->ExtentionObject);
  box = nullptr;
  EXPECT_EQ(ext->terminateCalls, 1);
  EXPECT_EQ(ext->RefCount(), 1);
}

TEST_F(ExtentionContainerTest, CreateNewInstanceAsksTheExtension) {
  EXPECT_TRUE(box->CreateNewInstance().IsNothing());
  box->GetExtention(u"WheelAIClass");
  ObjectRef fresh = box->CreateNewInstance();
  ASSERT_TRUE(RefCast<WheelAIClass>(fresh));
  EXPECT_NE(fresh.Get(), box->ExtentionObject.Get());
  EXPECT_EQ(factory->calls, 1) << "made by the extension, not the factory";
  box->AttachExtention(MakeRef<SilentAIClass>());
  // A missing CreateNewInstance raises 438, while a missing Terminate is ignored.
  EXPECT_EQ(ErrorOf([&] { (void)box->CreateNewInstance(); }), 438);
}

TEST_F(ExtentionContainerTest, ByNameMembers) {
  ObjectRef b = ClassRegistry::Create(u"KVX.ExtentionContainerClass");
  Variant name[] = {Variant(u"WheelAIClass")};
  // This container is never given an owner, so GetExtention must also work without an earlier
  // SetParentObject.
  b->Invoke(u"GetExtention", name);
  EXPECT_NE(b->GetProperty(u"HasObject").ToBoolean(), 0);
  EXPECT_TRUE(RefCast<WheelAIClass>(b->GetProperty(u"ExtentionObject").ToObject()));
}

}  // namespace
}  // namespace kvx

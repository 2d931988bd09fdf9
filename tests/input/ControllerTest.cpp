// Controllers and their buttons, run cycle by cycle on an object thread with a keyboard the
// test presses.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "containers/ObjectGroupClass.h"
#include "core/ClassRegistry.h"
#include "core/Error.h"
#include "core/ThreadClass.h"
#include "core/Variant.h"
#include "core/WeakRef.h"
#include "extensions/ExtentionContainerClass.h"
#include "input/ControllerButtonClass.h"
#include "input/ControllerClass.h"
#include "input/InputDeviceClass_Keyboard.h"
#include "input/InputDeviceClass_Mouse.h"
#include "input/internal/InputDeviceControl.h"
#include "runtime/EngineDeviceClass.h"
#include "runtime/GlobalsClass.h"
#include "runtime/ProcessObjects.h"

namespace kvx {
namespace {

constexpr Long kSpace = 32;

class ControllerTest : public testing::Test {
 protected:
  void SetUp() override {
    InputDeviceControl::SetCurrentKeyboard(keyboard);
    controller->LetObjectThread(thread);
  }
  void TearDown() override { InputDeviceControl::SetCurrentKeyboard(nullptr); }

  // One engine cycle's RunObjects, with the key held or not during it.
  void cycle() { thread->Run(); }
  void hold(Long key, bool down) {
    if (down) {
      InputDeviceControl::PressKey(*keyboard, key);
    } else if (keyboard->GetKeyState(key) != kFalse) {
      InputDeviceControl::ReleaseKey(*keyboard, key);
    }
  }

  // Logs the controller's events as "t<n>" / "u<n>" with the button's position.
  void logEvents() {
    auto position = [this](const Ref<ControllerButtonClass>& b) {
      return std::to_string(controller->ButtonGroup->GetIndex_ByObject(b));
    };
    triggered = controller->ButtonTriggered.Subscribe(
        [=, this](Ref<ControllerButtonClass>& b) { events.push_back("t" + position(b)); });
    untriggered = controller->ButtonUnTriggered.Subscribe(
        [=, this](Ref<ControllerButtonClass>& b) { events.push_back("u" + position(b)); });
  }

  Ref<InputDeviceClass_Keyboard> keyboard = MakeRef<InputDeviceClass_Keyboard>();
  Ref<ThreadClass> thread = MakeRef<ThreadClass>();
  Ref<ControllerClass> controller = MakeRef<ControllerClass>();
  std::vector<std::string> events;
  Subscription triggered;
  Subscription untriggered;
};

// Per cycle: the key ('D' held, 'U' up), then the button's Triggered and UnTriggered after
// the cycle ('T' / '.'), and the event the cycle raised ('t', 'u' or '.').
struct ScriptCase {
  const char* name;
  bool triggerOnce;
  std::optional<Long> key;
  std::string keys;
  std::string triggered;
  std::string untriggered;
  std::string events;
};

void PrintTo(const ScriptCase& c, std::ostream* os) { *os << c.name; }

class ButtonScript : public ControllerTest, public testing::WithParamInterface<ScriptCase> {};

TEST_P(ButtonScript, FlagsAndEventsPerCycle) {
  const ScriptCase& c = GetParam();
  logEvents();
  controller->CreateButtons(1);
  Ref<ControllerButtonClass> b = controller->GetButtons(1);
  b->Setup(ToBoolean(c.triggerOnce), c.key);
  std::string gotTriggered;
  std::string gotUntriggered;
  std::string gotEvents;
  for (char k : c.keys) {
    hold(kSpace, k == 'D');
    events.clear();
    cycle();
    gotTriggered += b->Triggered != kFalse ? 'T' : '.';
    gotUntriggered += b->UnTriggered != kFalse ? 'T' : '.';
    EXPECT_LE(events.size(), 1u);
    gotEvents += events.empty() ? '.' : events[0][0];
  }
  EXPECT_EQ(gotTriggered, c.triggered);
  EXPECT_EQ(gotUntriggered, c.untriggered);
  EXPECT_EQ(gotEvents, c.events);
}

INSTANTIATE_TEST_SUITE_P(Cases, ButtonScript,
                         testing::Values(
                             // Held for ten cycles: fires once, untriggers in the cycle after release.
                             ScriptCase{"OnceHeldTen", true, kSpace, "DDDDDDDDDDUU", "T...........", "..........T.",
                                        "t.........u."},
                             // Fires in every held cycle.
                             ScriptCase{"HeldFiresEveryCycle", false, kSpace, "DDDDDDDDDDUU", "TTTTTTTTTT..",
                                        "..........T.", "ttttttttttu."},
                             // Two presses, each firing once.
                             ScriptCase{"OnceTwoPresses", true, kSpace, "DDUDDU", "T..T..", "..T..T", "t.ut.u"},
                             // No key: never fires, never untriggers.
                             ScriptCase{"NoKey", true, std::nullopt, "DDDUU", ".....", ".....", "....."},
                             ScriptCase{"NoKeyHeldMode", false, std::nullopt, "DDDUU", ".....", ".....", "....."},
                             // Another key than the one held.
                             ScriptCase{"OtherKey", true, Long{65}, "DDU", "...", "...", "..."}),
                         [](const testing::TestParamInfo<ScriptCase>& i) { return std::string(i.param.name); });

TEST_F(ControllerTest, TriggeredStillHoldsThePreviousCycleDuringTheEvent) {
  controller->CreateButtons(2);
  controller->GetButtons(1)->Setup(kFalse, kSpace);  // fires every cycle
  controller->GetButtons(2)->Setup(kTrue, kSpace);   // once
  std::vector<std::string> seen;
  auto s = controller->ButtonTriggered.Subscribe([&](Ref<ControllerButtonClass>& b) {
    seen.push_back(std::to_string(controller->ButtonGroup->GetIndex_ByObject(b)) +
                   (b->Triggered != kFalse ? "T" : "."));
  });
  hold(kSpace, true);
  cycle();
  cycle();
  cycle();
  EXPECT_EQ(seen, (std::vector<std::string>{"1.", "2.", "1T", "1T"}));
}

TEST_F(ControllerTest, ResetInTheMiddleOfAHeldOnceButtonLetsItFireAgain) {
  logEvents();
  controller->CreateButtons(2);
  controller->GetButtons(1)->Setup(kTrue, kSpace);
  controller->GetButtons(2)->Setup(kTrue, kSpace);
  hold(kSpace, true);
  cycle();
  cycle();
  EXPECT_EQ(events, (std::vector<std::string>{"t1", "t2"}));
  controller->Reset();
  for (Long i = 1; i <= 2; ++i) {
    const Ref<ControllerButtonClass> b = controller->GetButtons(i);
    EXPECT_EQ(b->Pressed, kFalse);
    EXPECT_EQ(b->Triggered, kFalse);
    EXPECT_EQ(b->UnTriggered, kFalse);
  }
  cycle();
  EXPECT_EQ(events, (std::vector<std::string>{"t1", "t2", "t1", "t2"}));
  cycle();
  EXPECT_EQ(events.size(), 4u);
  // After a Reset the held key's release is not an untrigger: Pressed was forgotten.
  controller->Reset();
  hold(kSpace, false);
  cycle();
  EXPECT_EQ(events.size(), 4u);
}

TEST_F(ControllerTest, CreateButtonsAppendsAndButtonsReadsAndWrites) {
  controller->CreateButtons(3);
  Ref<ControllerButtonClass> first = controller->GetButtons(1);
  controller->CreateButtons(3);
  EXPECT_EQ(controller->ButtonGroup->Count, 6);
  EXPECT_EQ(controller->GetButtons(1).Get(), first.Get());  // existing buttons stay
  for (Long i = 1; i <= 6; ++i) {
    EXPECT_EQ(controller->GetButtons(i)->ParentController.Get().Get(), controller.Get()) << i;
  }
  controller->CreateButtons(0);
  controller->CreateButtons(-4);
  EXPECT_EQ(controller->ButtonGroup->Count, 6);

  // Writing stores the button and leaves its controller alone.
  Ref<ControllerButtonClass> copy = first->CreateDuplicate();
  controller->LetButtons(2, copy);
  EXPECT_EQ(controller->GetButtons(2).Get(), copy.Get());
  EXPECT_FALSE(copy->ParentController);
  for (Long bad : {0, 7, -1}) {
    try {
      controller->GetButtons(bad);
      ADD_FAILURE() << bad;
    } catch (const Error& e) {
      EXPECT_EQ(e.Number(), 9);
    }
    EXPECT_THROW(controller->LetButtons(bad, copy), Error);
  }

  // By name, Buttons is an indexed property.
  std::vector<Variant> index{Variant(Long{3})};
  EXPECT_EQ(controller->Invoke(u"Buttons", index).ToObject().Get(), controller->GetButtons(3).Get());
}

TEST_F(ControllerTest, DuplicateCopiesTheKeyAndModeOnly) {
  controller->CreateButtons(1);
  Ref<ControllerButtonClass> b = controller->GetButtons(1);
  b->Setup(kFalse, 70);
  hold(70, true);
  cycle();
  ASSERT_EQ(b->Triggered, kTrue);
  Ref<ControllerButtonClass> d = b->CreateDuplicate();
  EXPECT_EQ(d->Stimulus_KeyIndex, 70);
  EXPECT_EQ(d->CanBeHeldDown, kTrue);
  EXPECT_EQ(d->Triggered, kFalse);
  EXPECT_EQ(d->Pressed, kFalse);
  EXPECT_EQ(d->UnTriggered, kFalse);
  EXPECT_FALSE(d->ParentController);
}

TEST_F(ControllerTest, ButtonWithoutControllerFailsOnlyWhenItHasAnEventToRaise) {
  Ref<ControllerButtonClass> loose = MakeRef<ControllerButtonClass>();
  loose->Setup(kTrue, kSpace);
  loose->Run();  // key up, never pressed: nothing to raise
  hold(kSpace, true);
  for (int attempt = 0; attempt < 2; ++attempt) {  // fails again: the failed cycle changed nothing
    try {
      loose->Run();
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      EXPECT_EQ(e.Number(), 91);
      const std::string what = e.what();
      EXPECT_NE(what.find("ControllerButtonClass"), std::string::npos) << what;
      EXPECT_NE(what.find("ParentController"), std::string::npos) << what;
    }
    EXPECT_EQ(loose->Pressed, kFalse);
    EXPECT_EQ(loose->Triggered, kFalse);
  }

  // A button whose controller has ended reads as having none.
  Ref<ControllerButtonClass> orphan;
  {
    Ref<ControllerClass> gone = MakeRef<ControllerClass>();
    gone->CreateButtons(1);
    orphan = gone->GetButtons(1);
    orphan->Setup(kTrue, kSpace);
  }
  EXPECT_FALSE(orphan->ParentController);
  EXPECT_THROW(orphan->Run(), Error);

  // In a controller's group, the error stops the cycle and reaches the thread's caller.
  controller->CreateButtons(1);
  controller->GetButtons(1)->Setup(kTrue, kSpace);
  controller->LetButtons(1, loose);
  EXPECT_THROW(cycle(), Error);
}

TEST_F(ControllerTest, KeyIndexIsStoredUncheckedAndCheckedWhenRead) {
  controller->CreateButtons(1);
  Ref<ControllerButtonClass> b = controller->GetButtons(1);
  b->Setup(kTrue, 300);
  EXPECT_EQ(b->Stimulus_KeyIndex, 300);
  try {
    cycle();
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.Number(), 9);
    EXPECT_NE(std::string(e.what()).find("300"), std::string::npos);
  }
  b->Stimulus_KeyIndex = -2;
  EXPECT_THROW(cycle(), Error);
  b->Stimulus_KeyIndex = -1;
  EXPECT_NO_THROW(cycle());
}

TEST_F(ControllerTest, WithoutAKeyboardEveryKeyIsUp) {
  logEvents();
  controller->CreateButtons(1);
  controller->GetButtons(1)->Setup(kFalse, kSpace);
  hold(kSpace, true);
  InputDeviceControl::SetCurrentKeyboard(nullptr);
  cycle();
  EXPECT_TRUE(events.empty());
  InputDeviceControl::SetCurrentKeyboard(keyboard);
  cycle();
  EXPECT_EQ(events, std::vector<std::string>{"t1"});
}

TEST_F(ControllerTest, SetupByNameTakesAnOptionalKey) {
  controller->CreateButtons(1);
  ObjectRef b = controller->GetButtons(1);
  std::vector<Variant> both{Variant(kFalse), Variant(Long{40})};
  b->Invoke(u"Setup", both);
  EXPECT_EQ(b->GetProperty(u"CanBeHeldDown").ToBoolean(), kTrue);
  EXPECT_EQ(b->GetProperty(u"Stimulus_KeyIndex").ToLong(), 40);
  std::vector<Variant> one{Variant(kTrue)};
  b->Invoke(u"Setup", one);
  EXPECT_EQ(b->GetProperty(u"CanBeHeldDown").ToBoolean(), kFalse);
  EXPECT_EQ(b->GetProperty(u"Stimulus_KeyIndex").ToLong(), -1);
  std::vector<Variant> none;
  EXPECT_THROW(b->Invoke(u"Setup", none), Error);
}

TEST_F(ControllerTest, ObjectThreadMovesTheSubscription) {
  logEvents();
  controller->CreateButtons(1);
  controller->GetButtons(1)->Setup(kFalse, kSpace);
  hold(kSpace, true);
  Ref<ThreadClass> other = MakeRef<ThreadClass>();
  controller->LetObjectThread(other);
  EXPECT_EQ(controller->GetObjectThread().Get(), other.Get());
  cycle();  // the old thread no longer runs the buttons
  EXPECT_TRUE(events.empty());
  other->Run();
  EXPECT_EQ(events.size(), 1u);
  controller->LetObjectThread(nullptr);
  other->Run();
  cycle();
  EXPECT_EQ(events.size(), 1u);
  EXPECT_EQ(other->RunObjects.SubscriberCount(), 0u);
  // By name.
  controller->LetProperty(u"ObjectThread", Variant(ObjectRef(thread)));
  cycle();
  EXPECT_EQ(events.size(), 2u);
}

TEST_F(ControllerTest, TheEngineRunsControllersOnItsPrimaryThread) {
  Ref<ControllerClass> loose = MakeRef<ControllerClass>();
  EXPECT_FALSE(loose->GetObjectThread());  // no engine: no thread to run it

  Ref<EngineDeviceClass> engine = Globals().CreateEngine();
  Ref<ControllerClass> c = MakeRef<ControllerClass>();
  EXPECT_EQ(c->GetObjectThread().Get(), engine->GetPrimaryThread().Get());
  c->CreateButtons(1);
  c->GetButtons(1)->Setup(kTrue, kSpace);
  int fired = 0;
  auto s = c->ButtonTriggered.Subscribe([&](Ref<ControllerButtonClass>&) { ++fired; });
  hold(kSpace, true);
  engine->Run();
  engine->Run();
  EXPECT_EQ(fired, 1);
  engine->Shutdown();
}

TEST_F(ControllerTest, AnalogDeviceSharesTheMousePosition) {
  Ref<InputDeviceClass_Mouse> mouse = MakeRef<InputDeviceClass_Mouse>();
  // No mouse open: refused, nothing changes.
  EXPECT_THROW(controller->LetAnalogDevice(kvxDeviceConstants::InputDevice_Mouse), Error);
  EXPECT_EQ(controller->GetAnalogDevice(), kvxDeviceConstants::InputDevice_Nothing);
  EXPECT_FALSE(controller->AnalogInputPosition);

  InputDeviceControl::SetCurrentMouse(mouse);
  controller->LetAnalogDevice(kvxDeviceConstants::InputDevice_Mouse);
  EXPECT_EQ(controller->AnalogInputPosition.Get(), mouse->MousePosition.Get().Get());
  InputDeviceControl::SamplePointer(*mouse, 123, 45, 320, 200);  // the pointer moves; no further call
  EXPECT_EQ(controller->AnalogInputPosition->X, 123.0f);
  EXPECT_EQ(controller->AnalogInputPosition->Y, 45.0f);

  Ref<Point3DClass> held = controller->AnalogInputPosition;
  controller->LetAnalogDevice(kvxDeviceConstants::InputDevice_Keyboard);
  EXPECT_EQ(controller->GetAnalogDevice(), kvxDeviceConstants::InputDevice_Keyboard);
  EXPECT_EQ(controller->AnalogInputPosition.Get(), held.Get());  // other values change nothing else
  EXPECT_EQ(controller->GetProperty(u"AnalogDevice").ToLong(), 2);
  InputDeviceControl::SetCurrentMouse(nullptr);
}

TEST_F(ControllerTest, ExtensionContainerNamesTheControllerWithoutKeepingIt) {
  Ref<ExtentionContainerClass> container;
  WeakRef<ControllerClass> watch;
  {
    Ref<ControllerClass> c = MakeRef<ControllerClass>();
    c->LetObjectThread(thread);
    c->CreateButtons(4);
    container = c->Extention;
    watch = c;
    EXPECT_EQ(container->ParentObject().Get(), c.Get());
  }
  EXPECT_TRUE(watch.Expired());  // neither buttons, thread nor container kept it
  EXPECT_FALSE(container->ParentObject());
  EXPECT_EQ(thread->RunObjects.SubscriberCount(), 1u);  // only the fixture's controller
}

// A game's controller extension: it learns its controller through SetParent and listens to it.
class PlayerInputAIClass : public Object {
  KVX_OBJECT(PlayerInputAIClass)

 public:
  void SetParent(const ObjectRef& Parent) {
    parent = Parent.Get();
    Ref<ControllerClass> c = RefCast<ControllerClass>(Parent);
    if (c) fired = c->ButtonTriggered.SubscribeWithoutHolding([this](Ref<ControllerButtonClass>&) { ++presses; });
  }
  Object* parent = nullptr;
  int presses = 0;
  Subscription fired;
};

KVX_DEFINE_MEMBERS(PlayerInputAIClass, Object) { return {Method<&PlayerInputAIClass::SetParent>(u"SetParent")}; }

TEST_F(ControllerTest, ExtensionLearnsItsControllerAndHearsItsButtons) {
  Ref<PlayerInputAIClass> ai = MakeRef<PlayerInputAIClass>();
  controller->Extention->AttachExtention(ai);
  EXPECT_EQ(ai->parent, controller.Get());
  EXPECT_EQ(controller->Extention->HasObject(), kTrue);
  controller->CreateButtons(1);
  controller->GetButtons(1)->Setup(kTrue, kSpace);
  hold(kSpace, true);
  cycle();
  cycle();
  EXPECT_EQ(ai->presses, 1);
}

TEST_F(ControllerTest, HandlerMayDropTheLastReferenceToItsController) {
  Ref<ControllerClass> c = MakeRef<ControllerClass>();
  c->LetObjectThread(thread);
  c->CreateButtons(3);
  for (Long i = 1; i <= 3; ++i) c->GetButtons(i)->Setup(kTrue, kSpace);
  WeakRef<ControllerClass> watch = c;
  int fired = 0;
  Subscription s = c->ButtonTriggered.Subscribe([&](Ref<ControllerButtonClass>&) {
    ++fired;
    c.Reset();  // the game lets go of the controller mid-cycle
  });
  hold(kSpace, true);
  cycle();
  EXPECT_EQ(fired, 3);  // the cycle finishes on the buttons it started with
  s.Reset();
  EXPECT_TRUE(watch.Expired());
  cycle();
}

TEST(ControllerRegistryTest, ControllersAreCreatableButtonsAreNot) {
  ObjectRef c = ClassRegistry::Create(u"KVX.ControllerClass");
  ASSERT_TRUE(c);
  std::vector<Variant> amount{Variant(Long{2})};
  c->Invoke(u"CreateButtons", amount);
  EXPECT_EQ(RefCast<ControllerClass>(c)->ButtonGroup->Count, 2);
  EXPECT_FALSE(ClassRegistry::IsRegistered(u"ControllerButtonClass"));
}

}  // namespace
}  // namespace kvx

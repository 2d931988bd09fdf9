/*
 * Opens, closes and shuts down a device group and checks the devices, the events and the current
 * display, mouse, keyboard and audio device after each step. Opening makes new devices and raises
 * Opened; closing raises Closed while the devices are still there and then empties the group's
 * fields. Tests that look at a device after the group has let it go take their own Ref to it
 * first. The current devices are shared between groups, so a test that leaves its group open ends
 * with Shutdown.
 */
#include "devices/DeviceGroupClass.h"

#include <gtest/gtest.h>

#include <vector>

#include "audio/OutputDeviceClass_Audio.h"
#include "core/Error.h"
#include "display/OutputDeviceClass_Display.h"
#include "display/internal/DisplayControl.h"
#include "input/InputDeviceClass_Keyboard.h"
#include "input/InputDeviceClass_Mouse.h"
#include "input/internal/InputDeviceControl.h"
#include "platform/surface/Surface.h"
#include "platform/window/Window.h"

namespace kvx {
namespace {

// Notes the group's events in the order they are raised. The handlers capture this, so a Recorder
// must stay where it is once Watch has run. The tests declare it after the group, so its
// subscriptions are dropped before the group's own reference goes.
struct Recorder {
  std::vector<const char*> events;
  std::vector<Subscription> subs;
  void Watch(DeviceGroupClass& g) {
    subs.push_back(g.Opened.Subscribe([this] { events.push_back("Opened"); }));
    subs.push_back(g.Closed.Subscribe([this] { events.push_back("Closed"); }));
    subs.push_back(g.ShuttingDown.Subscribe([this] { events.push_back("ShuttingDown"); }));
  }
};

// The defaults suit tests that do not care about the size; the tests that compare one opening with
// another pass their own.
void open(DeviceGroupClass& g, Long w = 320, Long h = 200) { g.OpenDevices(u"Environment", w, h, 16, kFalse, kFalse); }

TEST(DeviceGroup, OpenDevicesSetsEveryDeviceAndRaisesOpenedOnce) {
  auto g = MakeRef<DeviceGroupClass>();
  Recorder r;
  r.Watch(*g);
  open(*g);
  EXPECT_EQ(g->DeviceGroupOpen, kTrue);
  ASSERT_TRUE(g->Display);
  ASSERT_TRUE(g->Mouse);
  // The recorder was attached before the opening, so a second Opened, or a Closed from an opening
  // that had nothing to close, would show up here.
  EXPECT_EQ(r.events, (std::vector<const char*>{"Opened"}));
  OutputDeviceClass_Display& d = *g->Display;
  EXPECT_TRUE(d.IsOpen());
  EXPECT_EQ(CurrentDisplay().Get(), &d);
  EXPECT_EQ(d.BackBuffer->Width(), 320);
  EXPECT_EQ(d.BackBuffer->Height(), 200);
  EXPECT_EQ(DisplayControl::FormWindow(d)->Caption(), u"Environment");
  EXPECT_EQ(DisplayControl::FormWindow(d)->ClientWidth(), 320);
  EXPECT_EQ(DisplayControl::FormWindow(d)->ClientHeight(), 200);
  EXPECT_TRUE(DisplayControl::FormWindow(d)->IsVisible());
  // The display hands out the very mouse and keyboard objects the group holds, not others of the
  // same class.
  EXPECT_EQ(d.Mouse().Get(), g->Mouse.Get());
  EXPECT_EQ(d.Keyboard().Get(), g->Keyboard.Get());
  ASSERT_TRUE(g->Audio);
  EXPECT_TRUE(g->Audio->IsOpen());
  g->Shutdown();
}

TEST(DeviceGroup, AClosedHandlerThatOpensTheGroupAgainKeepsThatOpening) {
  auto g = MakeRef<DeviceGroupClass>();
  open(*g);
  // Kept so that the first display can still be asked whether it is open after the group has
  // replaced it.
  Ref<OutputDeviceClass_Display> first = g->Display;
  int closes = 0;
  // The handler's own OpenDevices closes the group first, which raises Closed again.
  Subscription s = g->Closed.Subscribe([&] {
    // The count stops the recursion. CloseDevices raises Closed with closes at 1, and the handler
    // opens the group again; that opening closes the old devices first, which raises Closed with
    // closes at 2, and this time the handler does nothing.
    if (++closes == 1) open(*g, 200, 100);
  });
  g->CloseDevices();
  EXPECT_EQ(closes, 2);
  EXPECT_FALSE(first->IsOpen());
  // The outer CloseDevices carries on after its handler returns. It must not go on to empty the
  // fields, because they now hold the devices of the 200 by 100 opening.
  EXPECT_EQ(g->DeviceGroupOpen, kTrue);
  ASSERT_TRUE(g->Display);
  EXPECT_NE(g->Display.Get(), first.Get());
  EXPECT_TRUE(g->Display->IsOpen());
  EXPECT_EQ(g->Display->BackBuffer->Width(), 200);
  EXPECT_EQ(CurrentDisplay().Get(), g->Display.Get());
  ASSERT_TRUE(g->Audio);
  EXPECT_TRUE(g->Audio->IsOpen());
  // The handler captures local variables by reference and can open the group, so it is dropped
  // before the final shutdown.
  s.Reset();
  g->Shutdown();
}

TEST(DeviceGroup, CloseDevicesRaisesClosedWhileTheDevicesStillExistThenEmptiesThem) {
  auto g = MakeRef<DeviceGroupClass>();
  open(*g);
  // These references keep the display and the audio device alive after the group empties its
  // fields, so their closed state and their cleared DeviceGroup can be read below.
  Ref<OutputDeviceClass_Display> display = g->Display;
  Ref<OutputDeviceClass_Audio> audio = g->Audio;
  EXPECT_EQ(CurrentMouse().Get(), g->Mouse.Get());
  EXPECT_EQ(CurrentKeyboard().Get(), g->Keyboard.Get());
  // Starts false and is set only inside the handler, so the check after the close also proves that
  // Closed was raised at all.
  bool sawOpenDevices = false;
  Subscription s = g->Closed.Subscribe([&] {
    sawOpenDevices = g->Display && g->Mouse && g->Keyboard && g->Audio && g->Display->IsOpen() && g->Audio->IsOpen() &&
                     g->DeviceGroupOpen != kFalse;
  });
  g->CloseDevices();
  EXPECT_TRUE(sawOpenDevices);
  EXPECT_EQ(g->DeviceGroupOpen, kFalse);
  EXPECT_FALSE(g->Display);
  EXPECT_FALSE(g->Mouse);
  EXPECT_FALSE(g->Keyboard);
  EXPECT_FALSE(g->Audio);
  EXPECT_FALSE(display->IsOpen());
  EXPECT_FALSE(audio->IsOpen());
  EXPECT_FALSE(display->DeviceGroup);
  EXPECT_FALSE(audio->DeviceGroup);
  EXPECT_FALSE(CurrentDisplay());
  EXPECT_FALSE(CurrentMouse());
  EXPECT_FALSE(CurrentKeyboard());
  EXPECT_FALSE(CurrentAudioDevice());
}

TEST(DeviceGroup, ClosingOrShuttingDownAClosedGroupTouchesNoDevice) {
  auto g = MakeRef<DeviceGroupClass>();
  Recorder r;
  r.Watch(*g);
  // The group has never been opened, so there is nothing to close and no Closed is raised.
  // Shutdown below still raises ShuttingDown, but no Closed either.
  g->CloseDevices();
  EXPECT_TRUE(r.events.empty());
  g->Shutdown();
  EXPECT_EQ(r.events, (std::vector<const char*>{"ShuttingDown"}));
  EXPECT_EQ(g->DeviceGroupOpen, kFalse);
  open(*g);
  g->CloseDevices();
  g->CloseDevices();  // the second close finds nothing open
  // The list is never cleared, so it holds the whole run: ShuttingDown from the start, then one
  // Opened and one Closed. The second close adds nothing.
  EXPECT_EQ(r.events, (std::vector<const char*>{"ShuttingDown", "Opened", "Closed"}));
}

TEST(DeviceGroup, OpenCloseOpenMakesNewDevicesEachTime) {
  auto g = MakeRef<DeviceGroupClass>();
  open(*g, 320, 200);
  // Holding the old display and mouse also keeps their memory in use, so the new devices cannot
  // land at the same addresses and the comparisons below mean something.
  Ref<OutputDeviceClass_Display> first = g->Display;
  Ref<InputDeviceClass_Mouse> firstMouse = g->Mouse;
  g->CloseDevices();
  open(*g, 640, 480);
  ASSERT_TRUE(g->Display);
  EXPECT_NE(g->Display.Get(), first.Get());
  EXPECT_NE(g->Mouse.Get(), firstMouse.Get());
  EXPECT_FALSE(first->IsOpen());
  EXPECT_EQ(g->Display->BackBuffer->Width(), 640);
  EXPECT_EQ(CurrentDisplay().Get(), g->Display.Get());
  // Opening an open group closes the old devices first.
  Ref<OutputDeviceClass_Display> second = g->Display;
  open(*g);
  EXPECT_FALSE(second->IsOpen());
  EXPECT_TRUE(g->Display->IsOpen());
  g->Shutdown();
  EXPECT_FALSE(g->Display);
  EXPECT_FALSE(CurrentDisplay());
}

TEST(DeviceGroup, DroppingTheLastReferenceToAnOpenGroupShutsItDown) {
  Ref<OutputDeviceClass_Display> display;
  std::vector<const char*> events;
  // Declared outside the block, as are the display and the event list, so the handlers are still
  // subscribed, and what they refer to still exists, when the group ends at the closing brace.
  Subscription closed, shuttingDown;
  {
    auto g = MakeRef<DeviceGroupClass>();
    open(*g);
    display = g->Display;
    // Subscribers that do not hold the group: the game's last reference is the group's last.
    shuttingDown = g->ShuttingDown.SubscribeWithoutHolding([&] {
      events.push_back("ShuttingDown");
      EXPECT_TRUE(display->IsOpen());  // raised before anything closes
    });
    closed = g->Closed.SubscribeWithoutHolding([&] { events.push_back("Closed"); });
  }
  // A group that ends with its last reference raises ShuttingDown but not Closed, although its
  // display does get closed.
  EXPECT_EQ(events, (std::vector<const char*>{"ShuttingDown"}));
  EXPECT_FALSE(display->IsOpen());
  EXPECT_FALSE(CurrentDisplay());
}

TEST(DeviceGroup, TheUniverseFrameIsTheOpenDisplaysAndHeardThroughTheBase) {
  auto g = MakeRef<DeviceGroupClass>();
  const DeviceGroupBase& base = *g;
  // A closed group has no display to take a frame from, so the base class answers null, both
  // before the opening and after the close.
  EXPECT_EQ(base.UniverseFrame(), nullptr);
  open(*g);
  EXPECT_EQ(base.UniverseFrame(), g->Display->UniverseFrame().Get());
  EXPECT_NE(base.UniverseFrame(), nullptr);
  EXPECT_EQ(g->Display->DeviceGroup.Live(), g.Get());
  g->CloseDevices();
  EXPECT_EQ(base.UniverseFrame(), nullptr);
}

TEST(DeviceGroup, UpdateClearsOnlyTheClickFieldsAndTheLastCharacter) {
  auto g = MakeRef<DeviceGroupClass>();
  open(*g);
  InputDeviceClass_Mouse& m = *g->Mouse;
  // Each field gets a value that differs from its cleared state, so the checks after Update can
  // tell a field that was cleared from one that was left alone.
  m.Clicked = kvxMouseButtonConstants::MouseButton_Left;
  m.DoubleClicked = kvxMouseButtonConstants::MouseButton_Right;
  m.LastDown = kvxMouseButtonConstants::MouseButton_Left;
  m.DragButton = kvxMouseButtonConstants::MouseButton_Left;
  m.DragState = kvxDragStates::DragState_Dragging;
  m.LetButtonState(1, kTrue);
  m.X = 17;
  InputDeviceClass_Keyboard& k = *g->Keyboard;
  InputDeviceControl::TypeCharacter(k, 'q');
  ASSERT_EQ(k.CharacterPressed, u"q");
  k.LetKeyState(65, kTrue);
  // Clicks and the typed character last for one update. Held buttons, held keys, the drag and the
  // position describe a lasting state and have to survive it.
  g->Update();
  EXPECT_TRUE(k.CharacterPressed.empty());
  EXPECT_EQ(k.GetKeyState(65), kTrue);
  EXPECT_EQ(m.Clicked, kvxMouseButtonConstants::MouseButton_None);
  EXPECT_EQ(m.DoubleClicked, kvxMouseButtonConstants::MouseButton_None);
  EXPECT_EQ(m.LastDown, kvxMouseButtonConstants::MouseButton_Left);
  EXPECT_EQ(m.DragButton, kvxMouseButtonConstants::MouseButton_Left);
  EXPECT_EQ(m.DragState, kvxDragStates::DragState_Dragging);
  EXPECT_EQ(m.GetButtonState(1), kTrue);
  EXPECT_EQ(m.X, 17);
  g->Shutdown();
}

TEST(DeviceGroup, AFailedOpenLeavesTheGroupClosedAndNoWindowShown) {
  auto g = MakeRef<DeviceGroupClass>();
  Recorder r;
  r.Watch(*g);
  // A width of 0 makes the opening fail partway, after the display object has been made but before
  // it is open.
  EXPECT_THROW(g->OpenDevices(u"Environment", 0, 200, 16, kFalse, kFalse), Error);
  EXPECT_EQ(g->DeviceGroupOpen, kFalse);
  EXPECT_TRUE(r.events.empty());
  ASSERT_TRUE(g->Display);  // what was made before the failure stays
  EXPECT_FALSE(g->Display->IsOpen());
  EXPECT_FALSE(CurrentDisplay());
  // The failed attempt must not block a later one: the same group opens normally with a valid
  // size.
  open(*g);
  EXPECT_EQ(g->DeviceGroupOpen, kTrue);
  g->Shutdown();
}

}  // namespace
}  // namespace kvx

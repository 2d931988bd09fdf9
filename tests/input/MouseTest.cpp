// The mouse's per-cycle step and reset, and the device group's part in the cycle.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Error.h"
#include "core/MessagePump.h"
#include "core/Variant.h"
#include "devices/DeviceGroupClass.h"
#include "input/InputDeviceClass_Mouse.h"
#include "input/internal/InputDeviceControl.h"

namespace kvx {
namespace {

using B = kvxMouseButtonConstants;
using D = kvxDragStates;

// Each row sets all three buttons outright, so only the combination decides the result: with right
// and middle held the answer is 2, and with none held it is -1 rather than 0.
TEST(MouseTest, ButtonDownPrefersTheLowestButton) {
  struct Case {
    bool left, right, middle;
    Long expected;
  };
  for (const Case& c : {Case{false, false, false, -1}, Case{true, true, true, 1}, Case{false, true, true, 2},
                        Case{false, false, true, 3}}) {
    InputDeviceClass_Mouse m;
    m.LetButtonState(1, c.left ? kTrue : kFalse);
    m.LetButtonState(2, c.right ? kTrue : kFalse);
    m.LetButtonState(3, c.middle ? kTrue : kFalse);
    EXPECT_EQ(m.ButtonDown(), c.expected);
  }
}

// 0 and 4 are the nearest indexes on either side of the valid range. The two getters and the
// setter must all throw, so a bad index can neither read nor write button state.
TEST(MouseTest, ButtonIndexesOutsideOneToThreeAreRefused) {
  InputDeviceClass_Mouse m;
  for (Long bad : {0, 4, -1}) {
    EXPECT_THROW(m.GetButtonState(bad), Error);
    EXPECT_THROW(m.LetButtonState(bad, kTrue), Error);
    EXPECT_THROW(m.GetPreviousButtonState(bad), Error);
  }
}

// RunCycle does two things: it copies the current buttons into the previous ones, then moves a
// drag along. While the drag button is held the state stays Dragging. The first step after the
// release gives DragDropped, and the step after that gives NoDrag. DragButton outlives the release
// by one cycle and is cleared together with the state, so the dropped cycle can still tell which
// button was dragging.
TEST(MouseTest, CycleStepRemembersButtonsAndEndsDrags) {
  InputDeviceClass_Mouse m;
  m.LetButtonState(1, kTrue);
  InputDeviceControl::RunCycle(m);
  EXPECT_EQ(m.GetPreviousButtonState(1), kTrue);

  // A drag with button 1 (as the window's pointer sampling starts it).
  m.DragButton = B::MouseButton_Left;
  m.DragState = D::DragState_Dragging;
  InputDeviceControl::RunCycle(m);  // still held
  EXPECT_EQ(m.DragState, D::DragState_Dragging);
  m.LetButtonState(1, kFalse);  // released during the cycle's messages
  InputDeviceControl::RunCycle(m);
  EXPECT_EQ(m.DragState, D::DragState_DragDropped);  // for exactly one cycle
  EXPECT_EQ(m.DragButton, B::MouseButton_Left);
  InputDeviceControl::RunCycle(m);
  EXPECT_EQ(m.DragState, D::DragState_NoDrag);
  EXPECT_EQ(m.DragButton, B::MouseButton_None);
}

// A release shows as previous true and current false. That pair exists only between the release
// and the next RunCycle, which overwrites the previous state, so code looking for the edge has to
// run in that gap.
TEST(MouseTest, ReleaseWithinOneCycleIsVisibleAfterTheCycle) {
  InputDeviceClass_Mouse m;
  m.LetButtonState(1, kTrue);  // held at the start of the cycle
  InputDeviceControl::RunCycle(m);
  m.LetButtonState(1, kFalse);  // released in this cycle's messages
  EXPECT_EQ(m.GetPreviousButtonState(1), kTrue);
  EXPECT_EQ(m.GetButtonState(1), kFalse);
  InputDeviceControl::RunCycle(m);  // next cycle: both read false
  EXPECT_EQ(m.GetPreviousButtonState(1), kFalse);
}

// What the display window writes: presses, releases, clicks and the pointer sampling.
class MouseWindowTest : public testing::Test {
 protected:
  // With this resolution the clamped pointer range is 1..319 across and 1..199 down. The fixture
  // object is built anew for each test, so m starts out with no button, drag or rectangle.
  static constexpr Long kResX = 320;
  static constexpr Long kResY = 200;
  InputDeviceClass_Mouse m;
};

// The pointer is clamped to 1..resolution-1 on each axis separately, so neither 0 nor the
// resolution itself is ever stored: (-40, 500) becomes (1, 199) and (320, 200) becomes (319, 199).
// One mouse serves all rows, which works because no button is down and sampling therefore starts
// no drag.
TEST_F(MouseWindowTest, PointerIsKeptInsideTheResolution) {
  struct Case {
    Long x, y, expectedX, expectedY;
  };
  for (const Case& c : {Case{150, 100, 150, 100}, Case{0, 0, 1, 1}, Case{-40, 500, 1, kResY - 1},
                        Case{kResX, kResY, kResX - 1, kResY - 1}, Case{kResX - 1, 1, kResX - 1, 1},
                        Case{100000, -100000, kResX - 1, 1}}) {
    // Z gets a non-zero value before each sample, so a sampling that wrote zero there would be
    // noticed.
    m.MousePosition->Z = 7;
    InputDeviceControl::SamplePointer(m, c.x, c.y, kResX, kResY);
    EXPECT_EQ(m.X, c.expectedX) << c.x;
    EXPECT_EQ(m.Y, c.expectedY) << c.y;
    // The position is kept twice, as whole numbers in X and Y and as Single values in the vector.
    // Both must carry the clamped value, not the raw one.
    EXPECT_EQ(m.MousePosition->X, static_cast<Single>(c.expectedX));
    EXPECT_EQ(m.MousePosition->Y, static_cast<Single>(c.expectedY));
    EXPECT_EQ(m.MousePosition->Z, 7.0f);  // the sampling never writes Z
  }
}

TEST_F(MouseWindowTest, PressCollapsesTheDragRectAndRecordsTheButton) {
  // The rectangle starts with four different sides, so one that the press failed to overwrite
  // would show up below.
  m.DragRect->SetProperties(1, 2, 3, 4);
  InputDeviceControl::PressButton(m, 2, 40, 30);
  EXPECT_EQ(m.GetButtonState(2), kTrue);
  EXPECT_EQ(m.LastDown, B::MouseButton_Right);
  EXPECT_EQ(m.DragRect->Left, 40);
  EXPECT_EQ(m.DragRect->Right, 40);
  EXPECT_EQ(m.DragRect->Top, 30);
  EXPECT_EQ(m.DragRect->Bottom, 30);
  EXPECT_EQ(InputDeviceControl::PressX(m), 40);
  EXPECT_EQ(InputDeviceControl::PressY(m), 30);
  InputDeviceControl::ReleaseButton(m, 2);
  EXPECT_EQ(m.GetButtonState(2), kFalse);
  EXPECT_EQ(m.LastDown, B::MouseButton_Right);  // the last pressed, not the one held
}

// The edge of the square belongs to the quiet zone: 105 is still no drag and 106 is one. Leaving
// the square on a single axis is enough. The rectangle is kept sorted whichever way the pointer
// moves: from (100, 100) to (80, 130) gives left 80, top 100, right 100 and bottom 130.
TEST_F(MouseWindowTest, DragStartsOnlyOutsideTheThresholdSquare) {
  struct Case {
    Long x, y;
    bool drags;
    Long left, top, right, bottom;
  };
  // Press at (100, 100), threshold 5: the square 95..105 on both axes keeps the drag off.
  for (const Case& c : {Case{104, 100, false, 0, 0, 0, 0}, Case{105, 105, false, 0, 0, 0, 0},
                        Case{95, 95, false, 0, 0, 0, 0}, Case{106, 100, true, 100, 100, 106, 100},
                        Case{94, 100, true, 94, 100, 100, 100}, Case{100, 106, true, 100, 100, 100, 106},
                        Case{100, 94, true, 100, 94, 100, 100}, Case{80, 130, true, 80, 100, 100, 130}}) {
    // Each row needs its own mouse, because a drag started by one row would still be running in
    // the next. The threshold is left at its default.
    InputDeviceClass_Mouse mouse;
    InputDeviceControl::PressButton(mouse, 1, 100, 100);
    InputDeviceControl::SamplePointer(mouse, c.x, c.y, kResX, kResY);
    if (!c.drags) {
      EXPECT_EQ(mouse.DragState, D::DragState_NoDrag) << c.x << "," << c.y;
      EXPECT_EQ(mouse.DragButton, B::MouseButton_None);
      EXPECT_EQ(mouse.DragRect->Right, 100);  // still collapsed to the press position
      continue;
    }
    EXPECT_EQ(mouse.DragState, D::DragState_Dragging) << c.x << "," << c.y;
    EXPECT_EQ(mouse.DragButton, B::MouseButton_Left);
    EXPECT_EQ(mouse.DragRect->Left, c.left);
    EXPECT_EQ(mouse.DragRect->Top, c.top);
    EXPECT_EQ(mouse.DragRect->Right, c.right);
    EXPECT_EQ(mouse.DragRect->Bottom, c.bottom);
  }
}

// Sampling starts a drag only if the button recorded in LastDown is itself still held. Some other
// held button does not count.
TEST_F(MouseWindowTest, NoDragWithoutTheLastPressedButtonHeld) {
  InputDeviceControl::PressButton(m, 1, 100, 100);
  InputDeviceControl::ReleaseButton(m, 1);
  InputDeviceControl::SamplePointer(m, 150, 150, kResX, kResY);
  EXPECT_EQ(m.DragState, D::DragState_NoDrag);

  // Button 2 still held, but button 1 was pressed last and is up.
  InputDeviceClass_Mouse two;
  // The order of the presses matters: button 1 comes second, so LastDown names it and its release
  // rules the drag out.
  InputDeviceControl::PressButton(two, 2, 100, 100);
  InputDeviceControl::PressButton(two, 1, 100, 100);
  InputDeviceControl::ReleaseButton(two, 1);
  InputDeviceControl::SamplePointer(two, 150, 150, kResX, kResY);
  EXPECT_EQ(two.DragState, D::DragState_NoDrag);

  // A huge threshold does not wrap into a small square.
  InputDeviceClass_Mouse wide;
  // 100 + 2147483647 does not fit in 32 bits. Wrapped, it would be -2147483549, and every pointer
  // position would lie beyond that edge and start a drag.
  wide.DragThreshhold = 2147483647;
  InputDeviceControl::PressButton(wide, 1, 100, 100);
  InputDeviceControl::SamplePointer(wide, 300, 190, kResX, kResY);
  EXPECT_EQ(wide.DragState, D::DragState_NoDrag);
}

// The press corner (100, 100) stays fixed while the other corner follows the pointer. The release
// alone does not end the drag, since DragState changes in RunCycle, so the sample at (200, 20)
// still stretches the rectangle to right 200 and top 20, with left and bottom remaining 100.
TEST_F(MouseWindowTest, DragLastsUntilTheCycleAfterRelease) {
  InputDeviceControl::PressButton(m, 1, 100, 100);
  InputDeviceControl::RunCycle(m);
  InputDeviceControl::SamplePointer(m, 120, 90, kResX, kResY);
  InputDeviceControl::RunCycle(m);
  InputDeviceControl::SamplePointer(m, 130, 80, kResX, kResY);  // the rectangle follows the pointer
  EXPECT_EQ(m.DragRect->Right, 130);
  EXPECT_EQ(m.DragRect->Top, 80);
  InputDeviceControl::ReleaseButton(m, 1);
  InputDeviceControl::SamplePointer(m, 200, 20, kResX, kResY);  // still dragging until the next cycle step
  InputDeviceControl::RunCycle(m);
  EXPECT_EQ(m.DragState, D::DragState_DragDropped);
  EXPECT_EQ(m.DragRect->Left, 100);
  EXPECT_EQ(m.DragRect->Right, 200);
  EXPECT_EQ(m.DragRect->Top, 20);
  EXPECT_EQ(m.DragRect->Bottom, 100);
  // If the state were still Dragging, this sample would move the right side to 250 and the bottom
  // to 150.
  InputDeviceControl::SamplePointer(m, 250, 150, kResX, kResY);  // a dropped drag's rectangle stays final
  EXPECT_EQ(m.DragRect->Right, 200);
  InputDeviceControl::RunCycle(m);
  EXPECT_EQ(m.DragState, D::DragState_NoDrag);
  EXPECT_EQ(m.DragButton, B::MouseButton_None);
}

// NoteClick and NoteDoubleClick take the button from LastDown, because by the time they run the
// button may already be up. Pressing button 3 afterwards changes LastDown but leaves the recorded
// click of button 1 alone. RunCycle keeps both flags; the group's Update clears them, so code that
// reads clicks must run before it.
TEST_F(MouseWindowTest, ClicksAreOfTheLastPressedButtonForOneCycle) {
  Ref<DeviceGroupClass> group = MakeRef<DeviceGroupClass>();
  Ref<InputDeviceClass_Mouse> mouse = MakeRef<InputDeviceClass_Mouse>();
  group->Mouse = mouse;
  // Pressed and released within one cycle's messages.
  InputDeviceControl::PressButton(*mouse, 1, 10, 10);
  InputDeviceControl::ReleaseButton(*mouse, 1);
  InputDeviceControl::NoteClick(*mouse);
  InputDeviceControl::PressButton(*mouse, 3, 10, 10);
  InputDeviceControl::ReleaseButton(*mouse, 3);
  InputDeviceControl::NoteDoubleClick(*mouse);
  // The next cycle: visible until its Update.
  InputDeviceControl::RunCycle(*mouse);
  EXPECT_EQ(mouse->GetButtonState(1), kFalse);
  EXPECT_EQ(mouse->Clicked, B::MouseButton_Left);
  EXPECT_EQ(mouse->DoubleClicked, B::MouseButton_Middle);
  group->Update();
  EXPECT_EQ(mouse->Clicked, B::MouseButton_None);
  EXPECT_EQ(mouse->DoubleClicked, B::MouseButton_None);
}

TEST_F(MouseWindowTest, BadButtonsNameTheIndexAndRangeAndChangeNothing) {
  for (Long bad : {0, 4, -7}) {
    // The error is caught by hand because its number and text are checked as well as its being
    // thrown. The text must name both the refused index and the allowed range.
    try {
      InputDeviceControl::PressButton(m, bad, 50, 60);
      ADD_FAILURE() << "no error for " << bad;
    } catch (const Error& e) {
      EXPECT_EQ(e.Number(), 9);
      const std::string what = e.what();
      EXPECT_NE(what.find(std::to_string(bad)), std::string::npos) << what;
      EXPECT_NE(what.find("1..3"), std::string::npos) << what;
    }
    EXPECT_THROW(InputDeviceControl::ReleaseButton(m, bad), Error);
  }
  EXPECT_EQ(m.LastDown, B::MouseButton_None);
  // PressButton reaches the rectangle through the arrow, which gives an object even on a fresh
  // mouse. An unset DragRect therefore proves that the index was checked before anything was
  // written.
  EXPECT_FALSE(m.DragRect.IsSet());
  EXPECT_EQ(m.ButtonDown(), -1);
}

TEST_F(MouseWindowTest, ByNameFieldsAreTheSameObjects) {
  Ref<InputDeviceClass_Mouse> mouse = MakeRef<InputDeviceClass_Mouse>();
  InputDeviceControl::SamplePointer(*mouse, 33, 44, kResX, kResY);
  ObjectRef pos = mouse->GetProperty(u"MousePosition").ToObject();
  // Comparing addresses shows that access by name hands out the mouse's own vector and not a copy,
  // so changes made through either one are seen by both.
  EXPECT_EQ(pos.Get(), mouse->MousePosition.Get().Get());
  // For a property with an index, the index travels in the argument vector, separate from the
  // value: this is ButtonState(2) = True.
  std::vector<Variant> index{Variant(Long{2})};
  mouse->LetProperty(u"ButtonState", Variant(kTrue), index);
  EXPECT_EQ(mouse->GetButtonState(2), kTrue);
  EXPECT_EQ(mouse->GetProperty(u"ButtonDown").ToLong(), 2);
}

// The lookup holds no counted reference. The temporary returned by CurrentMouse() is gone before
// RefCount() is read, so a count of 1 is m's own reference. Once m leaves its scope, the lookup
// must come back empty instead of pointing at a destroyed mouse.
TEST(MouseLookupTest, CurrentMouseIsNotKeptAlive) {
  EXPECT_FALSE(CurrentMouse());
  {
    Ref<InputDeviceClass_Mouse> m = MakeRef<InputDeviceClass_Mouse>();
    InputDeviceControl::SetCurrentMouse(m);
    EXPECT_EQ(CurrentMouse().Get(), m.Get());
    EXPECT_EQ(m->RefCount(), 1);
  }
  EXPECT_FALSE(CurrentMouse());
  Ref<InputDeviceClass_Mouse> a = MakeRef<InputDeviceClass_Mouse>();
  InputDeviceControl::SetCurrentMouse(a);
  // Passing null clears the lookup even though the mouse itself is still alive in a.
  InputDeviceControl::SetCurrentMouse(nullptr);
  EXPECT_FALSE(CurrentMouse());
}

TEST(DeviceGroupTest, UpdateClearsTheClickFlagsOnly) {
  Ref<DeviceGroupClass> group = MakeRef<DeviceGroupClass>();
  group->Update();  // no mouse: nothing to touch
  Ref<InputDeviceClass_Mouse> m = MakeRef<InputDeviceClass_Mouse>();
  group->Mouse = m;
  // The fields are written directly so that the group's Update is tested apart from the press and
  // click functions. LastDown and X are state that has to survive it.
  m->Clicked = B::MouseButton_Left;
  m->DoubleClicked = B::MouseButton_Right;
  m->LastDown = B::MouseButton_Left;
  m->X = 10;
  group->Update();
  EXPECT_EQ(m->Clicked, B::MouseButton_None);
  EXPECT_EQ(m->DoubleClicked, B::MouseButton_None);
  EXPECT_EQ(m->LastDown, B::MouseButton_Left);
  EXPECT_EQ(m->X, 10);
}

TEST(DeviceGroupTest, ShutdownOfAClosedGroupOnlyRaisesAndPumps) {
  struct Counter : MessageSource {
    int passes = 0;
    void PumpMessages() override { ++passes; }
  } pump;
  // The pump is registered by address and lives on this stack frame, so it has to be unregistered
  // before the test returns.
  MessagePump::Register(&pump);
  Ref<DeviceGroupClass> group = MakeRef<DeviceGroupClass>();
  Ref<InputDeviceClass_Mouse> m = MakeRef<InputDeviceClass_Mouse>();
  group->Mouse = m;
  int raised = 0;
  auto s = group->ShuttingDown.Subscribe([&] { ++raised; });
  // DeviceGroupOpen was not set here, so Shutdown raises its event and makes one message pass but
  // skips the release of devices. That is why Mouse is still the same object afterwards.
  group->Shutdown();
  MessagePump::Unregister(&pump);
  EXPECT_EQ(raised, 1);
  EXPECT_EQ(pump.passes, 1);
  EXPECT_EQ(group->Mouse.Get(), m.Get());  // nothing was open, nothing released
}

TEST(DeviceGroupTest, DroppingTheLastReferenceShutsAnOpenGroupDown) {
  // Subscribers hold the group, so the end of the last reference is seen through the one
  // message pass that Shutdown makes.
  struct Counter : MessageSource {
    int passes = 0;
    void PumpMessages() override { ++passes; }
  } pump;
  MessagePump::Register(&pump);
  { Ref<DeviceGroupClass> closed = MakeRef<DeviceGroupClass>(); }
  // A group that was not open makes no message pass when it is destroyed, so the count can tell
  // the two cases apart.
  EXPECT_EQ(pump.passes, 0);
  {
    Ref<DeviceGroupClass> open = MakeRef<DeviceGroupClass>();
    // Setting the flag by hand makes the group count as open without opening a window or any
    // devices.
    open->DeviceGroupOpen = kTrue;
    open->Mouse = MakeRef<InputDeviceClass_Mouse>();
  }
  EXPECT_EQ(pump.passes, 1);
  // The second group is shut down while a reference is still held, so that its fields can be read
  // afterwards: an open group drops its mouse and clears its flag.
  Ref<DeviceGroupClass> group = MakeRef<DeviceGroupClass>();
  group->DeviceGroupOpen = kTrue;
  group->Mouse = MakeRef<InputDeviceClass_Mouse>();
  group->Shutdown();
  MessagePump::Unregister(&pump);
  EXPECT_EQ(group->DeviceGroupOpen, kFalse);
  EXPECT_FALSE(group->Mouse);
}

}  // namespace
}  // namespace kvx

// The mouse's per-cycle step and reset, and the device group's part in the cycle.
#include <gtest/gtest.h>

#include "core/Error.h"
#include "core/MessagePump.h"
#include "devices/DeviceGroupClass.h"
#include "input/InputDeviceClass_Mouse.h"

namespace kvx {
namespace {

using B = kvxMouseButtonConstants;
using D = kvxDragStates;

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

TEST(MouseTest, ButtonIndexesOutsideOneToThreeAreRefused) {
  InputDeviceClass_Mouse m;
  for (Long bad : {0, 4, -1}) {
    EXPECT_THROW(m.GetButtonState(bad), Error);
    EXPECT_THROW(m.LetButtonState(bad, kTrue), Error);
    EXPECT_THROW(m.GetPreviousButtonState(bad), Error);
  }
}

TEST(MouseTest, CycleStepRemembersButtonsAndEndsDrags) {
  InputDeviceClass_Mouse m;
  m.LetButtonState(1, kTrue);
  m.RunCycle();
  EXPECT_EQ(m.GetPreviousButtonState(1), kTrue);

  // A drag with button 1 (as the window's pointer sampling starts it).
  m.DragButton = B::MouseButton_Left;
  m.DragState = D::DragState_Dragging;
  m.RunCycle();  // still held
  EXPECT_EQ(m.DragState, D::DragState_Dragging);
  m.LetButtonState(1, kFalse);  // released during the cycle's messages
  m.RunCycle();
  EXPECT_EQ(m.DragState, D::DragState_DragDropped);  // for exactly one cycle
  EXPECT_EQ(m.DragButton, B::MouseButton_Left);
  m.RunCycle();
  EXPECT_EQ(m.DragState, D::DragState_NoDrag);
  EXPECT_EQ(m.DragButton, B::MouseButton_None);
}

TEST(MouseTest, ReleaseWithinOneCycleIsVisibleAfterTheCycle) {
  InputDeviceClass_Mouse m;
  m.LetButtonState(1, kTrue);  // held at the start of the cycle
  m.RunCycle();
  m.LetButtonState(1, kFalse);  // released in this cycle's messages
  EXPECT_EQ(m.GetPreviousButtonState(1), kTrue);
  EXPECT_EQ(m.GetButtonState(1), kFalse);
  m.RunCycle();  // next cycle: both read false
  EXPECT_EQ(m.GetPreviousButtonState(1), kFalse);
}

TEST(DeviceGroupTest, UpdateClearsTheClickFlagsOnly) {
  Ref<DeviceGroupClass> group = MakeRef<DeviceGroupClass>();
  group->Update();  // no mouse: nothing to touch
  Ref<InputDeviceClass_Mouse> m = MakeRef<InputDeviceClass_Mouse>();
  group->Mouse = m;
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
  MessagePump::Register(&pump);
  Ref<DeviceGroupClass> group = MakeRef<DeviceGroupClass>();
  Ref<InputDeviceClass_Mouse> m = MakeRef<InputDeviceClass_Mouse>();
  group->Mouse = m;
  int raised = 0;
  auto s = group->ShuttingDown.Subscribe([&] { ++raised; });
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
  EXPECT_EQ(pump.passes, 0);
  {
    Ref<DeviceGroupClass> open = MakeRef<DeviceGroupClass>();
    open->DeviceGroupOpen = kTrue;
    open->Mouse = MakeRef<InputDeviceClass_Mouse>();
  }
  EXPECT_EQ(pump.passes, 1);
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

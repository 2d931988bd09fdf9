/*
 * Tracks the pointer, the buttons and one drag at a time. pressButton records where a press began,
 * samplePointer limits the pointer to the display and may turn that press into a drag, and
 * runCycle compares the button states with those of the cycle before to end it. A drag goes from
 * NoDrag to Dragging to DragDropped and back to NoDrag, and only runCycle makes the last two
 * steps.
 */
#include "input/InputDeviceClass_Mouse.h"

#include <algorithm>

#include "core/Error.h"
#include "core/WeakRef.h"
#include "input/internal/InputDeviceControl.h"

namespace kvx {

namespace {
// Not a counted reference: the device group owns the mouse.
WeakRef<InputDeviceClass_Mouse>& currentMouse() noexcept {
  static WeakRef<InputDeviceClass_Mouse> current;
  return current;
}
}  // namespace

Ref<InputDeviceClass_Mouse> CurrentMouse() noexcept { return currentMouse().Get(); }

void InputDeviceControl::SetCurrentMouse(const Ref<InputDeviceClass_Mouse>& mouse) { currentMouse() = mouse; }

KVX_DEFINE_MEMBERS(InputDeviceClass_Mouse, Object) {
  using C = InputDeviceClass_Mouse;
  return {
      Field<&C::X>(u"X"),
      Field<&C::Y>(u"Y"),
      Field<&C::MousePosition>(u"MousePosition"),
      Field<&C::Clicked>(u"Clicked"),
      Field<&C::DoubleClicked>(u"DoubleClicked"),
      Field<&C::LastDown>(u"LastDown"),
      Field<&C::DragRect>(u"DragRect"),
      Field<&C::DragState>(u"DragState"),
      Field<&C::DragThreshhold>(u"DragThreshhold"),
      Field<&C::DragButton>(u"DragButton"),
      Property<&C::GetButtonState, &C::LetButtonState>(u"ButtonState"),
      ReadOnlyProperty<&C::GetPreviousButtonState>(u"PreviousButtonState"),
      ReadOnlyProperty<&C::ButtonDown>(u"ButtonDown"),
  };
}

std::size_t InputDeviceClass_Mouse::slot(Long index) {
  // Callers count buttons from 1 and the arrays from 0, so button 3 is element 2.
  if (index < 1 || index > kButtons) ThrowOutOfRange("mouse button index", index, 1, kButtons);
  return static_cast<std::size_t>(index - 1);
}

Boolean InputDeviceClass_Mouse::GetButtonState(Long ButtonIndex) const { return current_[slot(ButtonIndex)]; }

void InputDeviceClass_Mouse::LetButtonState(Long ButtonIndex, Boolean value) { current_[slot(ButtonIndex)] = value; }

Boolean InputDeviceClass_Mouse::GetPreviousButtonState(Long ButtonIndex) const { return previous_[slot(ButtonIndex)]; }

Long InputDeviceClass_Mouse::ButtonDown() const noexcept {
  for (Long b = 1; b <= kButtons; ++b) {
    if (current_[static_cast<std::size_t>(b - 1)] != kFalse) return b;
  }
  return -1;
}

void InputDeviceClass_Mouse::pressButton(Long button, Long x, Long y) {
  const std::size_t i = slot(button);  // check first: a refused press changes nothing
  RectClass& r = *DragRect;
  r.Left = r.Right = x;
  r.Top = r.Bottom = y;
  // The press point is kept apart from DragRect because a drag up or to the left makes it the
  // Right or Bottom edge, and the rectangle alone could not tell where the drag began.
  pressX_ = x;
  pressY_ = y;
  current_[i] = kTrue;
  LastDown = static_cast<kvxMouseButtonConstants>(button);
}

void InputDeviceClass_Mouse::releaseButton(Long button) { current_[slot(button)] = kFalse; }

void InputDeviceClass_Mouse::samplePointer(Long x, Long y, Long resolutionX, Long resolutionY) {
  // At least 1 first, then at most resolution - 1, so a degenerate resolution still gives a
  // defined position.
  x = std::min(std::max(x, Long{1}), resolutionX - 1);
  // With a height of 600, y = -3 becomes 1 and y = 700 becomes 599. A height of 1 gives 0, since
  // the upper limit is applied last.
  y = std::min(std::max(y, Long{1}), resolutionY - 1);

  const auto last = static_cast<Long>(LastDown);
  // The range test comes before the array access, since MouseButton_None would give index -1.
  // Requiring NoDrag means a dropped drag must be cleared by runCycle before another can start.
  if (last >= 1 && last <= kButtons && current_[static_cast<std::size_t>(last - 1)] != kFalse &&
      DragState == kvxDragStates::DragState_NoDrag) {
    // 64-bit: a threshold near the 32-bit limit must not wrap the square inside out.
    const long long t = DragThreshhold;
    // The comparisons are strict: with a press at x = 100 and a threshold of 5, 95 to 105 is still
    // no drag and 106 starts one.
    if (y > pressY_ + t || x < pressX_ - t || x > pressX_ + t || y < pressY_ - t) {
      // Fixed for the whole drag, so pressing another button changes LastDown but not whose
      // release ends the drag.
      DragButton = LastDown;
      DragState = kvxDragStates::DragState_Dragging;
    }
  }
  // Tested separately so that the sample that starts a drag also sizes the rectangle. A press at x
  // = 100 with the pointer at 80 gives Left 80 and Right 100.
  if (DragState == kvxDragStates::DragState_Dragging) {
    RectClass& r = *DragRect;
    r.Left = std::min(x, pressX_);
    r.Right = std::max(x, pressX_);
    r.Top = std::min(y, pressY_);
    r.Bottom = std::max(y, pressY_);
  }
  X = x;
  Y = y;
  // Written in place, because controllers that follow the mouse share this object.
  Point3DClass& p = *MousePosition;
  p.X = static_cast<Single>(x);
  p.Y = static_cast<Single>(y);
}

void InputDeviceClass_Mouse::runCycle() noexcept {
  const auto button = static_cast<Long>(DragButton);
  if (button >= 1 && button <= kButtons) {
    const auto i = static_cast<std::size_t>(button - 1);
    // Held last cycle and up now is the release, which gives DragDropped. The next cycle finds the
    // button up in previous_ and returns to NoDrag, so the dropped state can be seen for one
    // cycle.
    if (previous_[i] != kFalse) {
      if (current_[i] == kFalse && DragState == kvxDragStates::DragState_Dragging) {
        DragState = kvxDragStates::DragState_DragDropped;
      }
    } else if (DragState == kvxDragStates::DragState_DragDropped) {
      DragState = kvxDragStates::DragState_NoDrag;
      DragButton = kvxMouseButtonConstants::MouseButton_None;
    }
  }
  // Must stay last, since the tests above need the states of the cycle before.
  previous_ = current_;
}

void InputDeviceClass_Mouse::resetCycleFlags() noexcept {
  Clicked = kvxMouseButtonConstants::MouseButton_None;
  DoubleClicked = kvxMouseButtonConstants::MouseButton_None;
}

}  // namespace kvx

#include "input/InputDeviceClass_Mouse.h"

#include "core/Error.h"

namespace kvx {

KVX_DEFINE_MEMBERS(InputDeviceClass_Mouse, Object) {
  using C = InputDeviceClass_Mouse;
  return {
      Field<&C::X>(u"X"),
      Field<&C::Y>(u"Y"),
      Field<&C::Clicked>(u"Clicked"),
      Field<&C::DoubleClicked>(u"DoubleClicked"),
      Field<&C::LastDown>(u"LastDown"),
      Field<&C::DragState>(u"DragState"),
      Field<&C::DragThreshhold>(u"DragThreshhold"),
      Field<&C::DragButton>(u"DragButton"),
      Property<&C::GetButtonState, &C::LetButtonState>(u"ButtonState"),
      ReadOnlyProperty<&C::GetPreviousButtonState>(u"PreviousButtonState"),
      ReadOnlyProperty<&C::ButtonDown>(u"ButtonDown"),
  };
}

std::size_t InputDeviceClass_Mouse::slot(Long index) {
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

void InputDeviceClass_Mouse::RunCycle() noexcept {
  const auto button = static_cast<Long>(DragButton);
  if (button >= 1 && button <= kButtons) {
    const auto i = static_cast<std::size_t>(button - 1);
    if (previous_[i] != kFalse) {
      if (current_[i] == kFalse && DragState == kvxDragStates::DragState_Dragging) {
        DragState = kvxDragStates::DragState_DragDropped;
      }
    } else if (DragState == kvxDragStates::DragState_DragDropped) {
      DragState = kvxDragStates::DragState_NoDrag;
      DragButton = kvxMouseButtonConstants::MouseButton_None;
    }
  }
  previous_ = current_;
}

void InputDeviceClass_Mouse::ResetCycleFlags() noexcept {
  Clicked = kvxMouseButtonConstants::MouseButton_None;
  DoubleClicked = kvxMouseButtonConstants::MouseButton_None;
}

}  // namespace kvx

// The mouse: pointer position, button states and the drag state machine, written by the
// display window from its events and stepped once per engine cycle. Only the engine's
// device group creates it.
#pragma once

#include <array>

#include "core/MemberTable.h"
#include "core/Object.h"
#include "input/InputEnumerations.h"

namespace kvx {

class InputDeviceClass_Mouse : public Object {
  KVX_OBJECT(InputDeviceClass_Mouse)

  static constexpr Long kButtons = 3;

  Long X = 0;
  Long Y = 0;
  kvxMouseButtonConstants Clicked = kvxMouseButtonConstants::MouseButton_None;
  kvxMouseButtonConstants DoubleClicked = kvxMouseButtonConstants::MouseButton_None;
  kvxMouseButtonConstants LastDown = kvxMouseButtonConstants::MouseButton_None;
  kvxDragStates DragState = kvxDragStates::DragState_NoDrag;
  Long DragThreshhold = 5;
  kvxMouseButtonConstants DragButton = kvxMouseButtonConstants::MouseButton_None;

  // Buttons 1..3; any other index raises error 9.
  Boolean GetButtonState(Long ButtonIndex) const;
  void LetButtonState(Long ButtonIndex, Boolean value);
  Boolean GetPreviousButtonState(Long ButtonIndex) const;
  // 1, 2 or 3 for the first button down in that order, -1 when none is down.
  Long ButtonDown() const noexcept;

  // First step of every engine cycle: ends a finished drag, then remembers the button states.
  void RunCycle() noexcept;
  // The device group's per-cycle reset: the one-cycle click flags clear.
  void ResetCycleFlags() noexcept;

 private:
  static std::size_t slot(Long index);

  std::array<Boolean, kButtons> current_{};
  std::array<Boolean, kButtons> previous_{};
};

}  // namespace kvx

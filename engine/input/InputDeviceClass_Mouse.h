// The mouse: pointer position, button states and the drag state machine. It reads no
// hardware: the display window writes into it from its window events (PressButton,
// ReleaseButton, NoteClick, NoteDoubleClick) and from its once-per-frame pointer sampling
// (SamplePointer), and the engine steps it once per cycle (RunCycle) and resets its one-cycle
// flags in the device group's Update (ResetCycleFlags). Only the engine's device group
// creates it; the device group also makes it the current mouse (CurrentMouse) while open.
//
// Button indexes are 1..3; any other raises error 9 naming the index and the range, and
// nothing outside the state arrays is touched. Positions are display-resolution pixels.
#pragma once

#include <array>

#include "core/AutoRef.h"
#include "core/MemberTable.h"
#include "core/Object.h"
#include "geometry/Point3DClass.h"
#include "geometry/RectClass.h"
#include "input/InputEnumerations.h"

namespace kvx {

class InputDeviceClass_Mouse : public Object {
  KVX_OBJECT(InputDeviceClass_Mouse)

  static constexpr Long kButtons = 3;

  Long X = 0;
  Long Y = 0;
  AutoRef<Point3DClass> MousePosition;  // X and Y follow the pointer; Z is never written
  kvxMouseButtonConstants Clicked = kvxMouseButtonConstants::MouseButton_None;
  kvxMouseButtonConstants DoubleClicked = kvxMouseButtonConstants::MouseButton_None;
  kvxMouseButtonConstants LastDown = kvxMouseButtonConstants::MouseButton_None;
  AutoRef<RectClass> DragRect;  // press position to pointer, Left <= Right, Top <= Bottom
  kvxDragStates DragState = kvxDragStates::DragState_NoDrag;
  Long DragThreshhold = 5;
  kvxMouseButtonConstants DragButton = kvxMouseButtonConstants::MouseButton_None;

  Boolean GetButtonState(Long ButtonIndex) const;
  void LetButtonState(Long ButtonIndex, Boolean value);
  Boolean GetPreviousButtonState(Long ButtonIndex) const;
  // 1, 2 or 3 for the first button down in that order, -1 when none is down.
  Long ButtonDown() const noexcept;

  // ---- engine-internal: the display window and the engine cycle call these -------------

  // A button went down at (x, y) in resolution pixels: the drag rectangle collapses to that
  // point, which becomes the press position a drag is measured from.
  void PressButton(Long button, Long x, Long y);
  void ReleaseButton(Long button);
  // A click or double click: it is of the button pressed last.
  void NoteClick() noexcept { Clicked = LastDown; }
  void NoteDoubleClick() noexcept { DoubleClicked = LastDown; }
  // The once-per-frame pointer sampling, (x, y) already in resolution pixels: the position
  // is kept within 1..resolution - 1, a drag starts once the pointer leaves the square of
  // half-side DragThreshhold around the press position while the last pressed button is
  // held, and the drag rectangle follows the pointer while dragging.
  void SamplePointer(Long x, Long y, Long resolutionX, Long resolutionY);
  Long PressX() const noexcept { return pressX_; }
  Long PressY() const noexcept { return pressY_; }

  // First step of every engine cycle: ends a finished drag, then remembers the button states.
  void RunCycle() noexcept;
  // The device group's per-cycle reset: the one-cycle click flags clear.
  void ResetCycleFlags() noexcept;

 private:
  static std::size_t slot(Long index);

  std::array<Boolean, kButtons> current_{};
  std::array<Boolean, kButtons> previous_{};
  Long pressX_ = 0;
  Long pressY_ = 0;
};

// The mouse of the current device group while it is open, or empty. The lookup does not own
// the mouse: it reads empty once that mouse has ended.
Ref<InputDeviceClass_Mouse> CurrentMouse() noexcept;
// Called by the device group when it opens (its new mouse) and closes (empty).
void SetCurrentMouse(const Ref<InputDeviceClass_Mouse>& mouse);

}  // namespace kvx

// The mouse: pointer position, button states and the drag state machine. It reads no
// hardware: the display window writes into it from its window events and from its
// once-per-frame pointer sampling, and the engine steps it once per cycle and resets its
// one-cycle flags in the device group's Update (input/internal/InputDeviceControl.h). Only the engine's device group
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

 private:
  // The display window, the engine cycle and the device group feed and step the mouse
  // through input/internal/InputDeviceControl.h, where these are described.
  friend class InputDeviceControl;
  void pressButton(Long button, Long x, Long y);
  void releaseButton(Long button);
  void noteClick() noexcept { Clicked = LastDown; }
  void noteDoubleClick() noexcept { DoubleClicked = LastDown; }
  void samplePointer(Long x, Long y, Long resolutionX, Long resolutionY);
  void runCycle() noexcept;
  void resetCycleFlags() noexcept;

  static std::size_t slot(Long index);

  std::array<Boolean, kButtons> current_{};
  std::array<Boolean, kButtons> previous_{};
  Long pressX_ = 0;
  Long pressY_ = 0;
};

// The mouse of the current device group while it is open, or empty. The lookup does not own
// the mouse: it reads empty once that mouse has ended.
Ref<InputDeviceClass_Mouse> CurrentMouse() noexcept;

}  // namespace kvx

// Enumerations of the pointer devices.
#pragma once

#include <cstdint>

namespace kvx {

enum class kvxMouseButtonConstants : std::int32_t {
  MouseButton_None = 0,
  MouseButton_Left = 1,
  MouseButton_Right = 2,
  MouseButton_Middle = 3,
};

enum class kvxDragStates : std::int32_t {
  DragState_NoDrag = 0,
  DragState_Dragging = 1,
  DragState_DragDropped = 2,
};

}  // namespace kvx

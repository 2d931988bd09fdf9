// One event of a window as the message pump delivers it. Back ends produce them from the
// platform's events; tests post them to act as the user (see Window::PostEvent).
#pragma once

#include <vector>

#include "core/Types.h"

namespace kvx {

// Shift-state bits of key and mouse events.
namespace ShiftMask {
inline constexpr Long Shift = 1;
inline constexpr Long Control = 2;
inline constexpr Long Alt = 4;
}  // namespace ShiftMask

// Buttons of mouse events: 1 left, 2 right, 3 middle. MouseMove carries the held buttons as
// a mask instead (1 left, 2 right, 4 middle).
namespace MouseButton {
inline constexpr Long Left = 1;
inline constexpr Long Right = 2;
inline constexpr Long Middle = 3;
}  // namespace MouseButton

struct WindowEvent {
  enum class Type {
    Resize,  // width, height: the new client size
    Move,    // x, y: the new outer top-left corner in screen pixels
    Click,
    DblClick,
    KeyDown,    // code: virtual-key number; shift
    KeyUp,      // code, shift
    KeyPress,   // code: the character typed, in the drawing code page
    MouseDown,  // code: button; shift; x, y in client pixels
    MouseUp,    // code: button; shift; x, y
    MouseMove,  // code: held-button mask; shift; x, y
    DragOver,   // files; shift; x, y
    DragDrop,   // files; shift; x, y
    Close,      // the user asks the window to close
  };

  static WindowEvent Of(Type type) {
    WindowEvent e;
    e.type = type;
    return e;
  }

  Type type = Type::Resize;
  Long code = 0;
  Long shift = 0;
  Single x = 0;
  Single y = 0;
  Long width = 0;
  Long height = 0;
  std::vector<String> files;
};

}  // namespace kvx

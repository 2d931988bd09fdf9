// What a window asks of its platform. Window keeps the logical state (caption, style,
// cursor count, event queue) and calls one of these for the platform's part.
#pragma once

#include <deque>
#include <string>

#include "core/Ref.h"
#include "core/Types.h"
#include "platform/surface/PixelRect.h"
#include "platform/window/WindowEvent.h"

namespace kvx {

class Surface;

struct WindowFrameSizes {
  Long left = 0;  // decoration thickness on each side, in pixels
  Long top = 0;
  Long right = 0;
  Long bottom = 0;
};

class WindowBackend {
 public:
  virtual ~WindowBackend() = default;

  virtual Long Handle() const = 0;
  virtual void SetCaption(const std::string& utf8) = 0;
  virtual void SetIcon(const Surface& picture) = 0;

  virtual void GetClientSize(Long& width, Long& height) const = 0;
  virtual void SetClientSize(Long width, Long height) = 0;
  // The client area's top-left corner in screen pixels.
  virtual void GetClientOrigin(Long& x, Long& y) const = 0;
  virtual void SetClientOrigin(Long x, Long y) = 0;
  virtual WindowFrameSizes FrameSizes() const = 0;
  virtual void GetScreenSize(Long& width, Long& height) const = 0;

  virtual void SetDecorations(bool bordered, bool resizable) = 0;
  virtual void SetFullscreen(bool fullscreen, Long width, Long height) = 0;
  virtual void SetVisible(bool visible) = 0;
  virtual void SetTopmost(bool topmost) = 0;

  virtual void SetCursorVisible(bool visible) = 0;
  virtual void GetCursorPos(Long& x, Long& y) const = 0;
  virtual void SetCursorPos(Long x, Long y) = 0;
  virtual void SetPointerShape(Long shape) = 0;

  virtual void Present(const Surface& frame, const PixelRect& dest) = 0;
  // The client area as shown, into a client-sized surface.
  virtual void ReadClientArea(Surface& out) const = 0;

  // A user action posted by a test: a real window ignores it (its platform already acted).
  virtual void Simulate(const WindowEvent& event) = 0;
  // Moves the platform's pending events for this window into the queue.
  virtual void Poll(std::deque<WindowEvent>& queue) = 0;
};

}  // namespace kvx

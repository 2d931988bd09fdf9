/*
 * Simulates a window in memory: size, origin, frame and screen are plain fields, and a presented
 * frame is copied for reading back. Changes made by the program go through reportChanges, which
 * compares the fields with their earlier values and holds the resulting events until Poll.
 * Simulate sets the same fields without a report, because the posted event already is one.
 */
#include "platform/window/internal/HeadlessWindowBackend.h"

#include <algorithm>

#include "platform/surface/Blitter.h"
#include "platform/surface/Surface.h"

namespace kvx {

namespace {
// Shared by all headless windows and counted up from 1, so a number is not reused when its window
// ends.
Long nextHandle = 1;
}

HeadlessWindowBackend::HeadlessWindowBackend() : handle_(nextHandle++) {}
HeadlessWindowBackend::~HeadlessWindowBackend() = default;

void HeadlessWindowBackend::GetClientSize(Long& width, Long& height) const {
  width = clientW_;
  height = clientH_;
}

void HeadlessWindowBackend::SetClientSize(Long width, Long height) {
  // The old size is taken before the change for reportChanges to compare; setting the size it
  // already has queues nothing.
  const Long w = clientW_, h = clientH_;
  clientW_ = std::max<Long>(1, width);
  clientH_ = std::max<Long>(1, height);
  reportChanges(w, h, originX_, originY_);
}

// Callers update the fields first and pass the old values. When both size and place changed, as on
// entering full screen, Resize comes before Move.
void HeadlessWindowBackend::reportChanges(Long oldW, Long oldH, Long oldX, Long oldY) {
  if (oldW != clientW_ || oldH != clientH_) {
    WindowEvent e = WindowEvent::Of(WindowEvent::Type::Resize);
    e.width = clientW_;
    e.height = clientH_;
    pending_.push_back(e);
  }
  if (oldX != originX_ || oldY != originY_) {
    WindowEvent e = WindowEvent::Of(WindowEvent::Type::Move);
    const WindowFrameSizes f = FrameSizes();
    e.x = static_cast<Single>(originX_ - f.left);
    e.y = static_cast<Single>(originY_ - f.top);
    pending_.push_back(e);
  }
}

void HeadlessWindowBackend::Poll(std::deque<WindowEvent>& queue) {
  while (!pending_.empty()) {
    queue.push_back(std::move(pending_.front()));
    pending_.pop_front();
  }
}

void HeadlessWindowBackend::GetClientOrigin(Long& x, Long& y) const {
  x = originX_;
  y = originY_;
}

void HeadlessWindowBackend::SetClientOrigin(Long x, Long y) {
  // In full screen the origin stays pinned at 0, 0.
  if (fullscreen_) return;
  const Long ox = originX_, oy = originY_;
  originX_ = x;
  originY_ = y;
  reportChanges(clientW_, clientH_, ox, oy);
}

WindowFrameSizes HeadlessWindowBackend::FrameSizes() const {
  if (!bordered_ || fullscreen_) return {};
  const Long b = resizable_ ? kSizeableBorder : kFixedBorder;
  // The caption adds to the top side: a fixed frame is 3, 23, 3, 3 and a sizeable one 4, 24, 4, 4.
  return {b, b + kCaption, b, b};
}

void HeadlessWindowBackend::GetScreenSize(Long& width, Long& height) const {
  width = screenW_;
  height = screenH_;
}

void HeadlessWindowBackend::SetDecorations(bool bordered, bool resizable) {
  // The client area stays where it is; the frame grows or shrinks around it.
  bordered_ = bordered;
  resizable_ = resizable;
}

void HeadlessWindowBackend::SetFullscreen(bool fullscreen, Long width, Long height) {
  const Long w = clientW_, h = clientH_, ox = originX_, oy = originY_;
  fullscreen_ = fullscreen;
  if (fullscreen) {
    screenW_ = width;
    screenH_ = height;
    originX_ = originY_ = 0;
    clientW_ = width;
    clientH_ = height;
  } else {
    // Only the screen goes back here; the client area keeps its full-screen size and origin until
    // Window::SetWindowed restores them.
    screenW_ = kScreenWidth;
    screenH_ = kScreenHeight;
  }
  reportChanges(w, h, ox, oy);
}

void HeadlessWindowBackend::GetCursorPos(Long& x, Long& y) const {
  x = cursorX_;
  y = cursorY_;
}

void HeadlessWindowBackend::SetCursorPos(Long x, Long y) {
  // The last pixel is one less than the size, so x ends at 1023 on a screen 1024 wide.
  cursorX_ = std::clamp<Long>(x, 0, screenW_ - 1);
  cursorY_ = std::clamp<Long>(y, 0, screenH_ - 1);
}

void HeadlessWindowBackend::Present(const Surface& frame, const PixelRect& dest) {
  if (!shown_ || shown_->Width() != frame.Width() || shown_->Height() != frame.Height()) {
    shown_ = Surface::CreateOffscreen(frame.Width(), frame.Height());
  }
  // A copy, because the program may draw on its frame again before the window is read back.
  Blitter::Copy(*shown_, frame, Blitter::Placement{0, 0, frame.Bounds()});
  shownDest_ = dest;
}

void HeadlessWindowBackend::ReadClientArea(Surface& out) const {
  // Black first, since the frame need not cover the whole client area and may not exist yet.
  out.Fill(0);
  if (shown_) Blitter::Stretch(out, shownDest_, out.Bounds(), *shown_, shown_->Bounds(), std::nullopt);
}

void HeadlessWindowBackend::Simulate(const WindowEvent& e) {
  using T = WindowEvent::Type;
  switch (e.type) {
    // The user's own changes: the posted event is their report.
    case T::Resize:
      // Written directly: SetClientSize would queue a second Resize beside the posted one.
      clientW_ = std::max<Long>(1, e.width);
      clientH_ = std::max<Long>(1, e.height);
      break;
    case T::Move: {
      const WindowFrameSizes f = FrameSizes();
      // The event holds the outer corner, so the frame is added: 349 with a border of 3 gives an
      // origin of 352.
      originX_ = static_cast<Long>(e.x) + f.left;
      originY_ = static_cast<Long>(e.y) + f.top;
      break;
    }
    case T::MouseDown:
    case T::MouseUp:
    case T::MouseMove:
    case T::DragOver:
    case T::DragDrop:
      // Client to screen pixels: x 10 in a window with its origin at 352 puts the pointer at 362.
      SetCursorPos(originX_ + static_cast<Long>(e.x), originY_ + static_cast<Long>(e.y));
      break;
    default:
      break;
  }
}

}  // namespace kvx

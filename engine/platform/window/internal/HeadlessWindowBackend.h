// The window back end of tests: no output, a simulated screen of 1024 x 768 pixels and
// decorations of fixed sizes, so that every geometry rule above it is exercised; presented
// frames are kept for reading back. Like a real window it reports the size and place changes
// the program makes (Resize and Move events on the next pump).
#pragma once

#include "platform/window/internal/WindowBackend.h"

namespace kvx {

class HeadlessWindowBackend final : public WindowBackend {
 public:
  static constexpr Long kScreenWidth = 1024;
  static constexpr Long kScreenHeight = 768;
  // A fixed border is 3 pixels with a 20-pixel caption, a sizeable one 4 with the same caption.
  static constexpr Long kFixedBorder = 3;
  static constexpr Long kSizeableBorder = 4;
  static constexpr Long kCaption = 20;

  HeadlessWindowBackend();
  ~HeadlessWindowBackend() override;

  Long Handle() const override { return handle_; }
  void SetCaption(const std::string&) override {}
  void SetIcon(const Surface&) override {}
  void GetClientSize(Long& width, Long& height) const override;
  void SetClientSize(Long width, Long height) override;
  void GetClientOrigin(Long& x, Long& y) const override;
  void SetClientOrigin(Long x, Long y) override;
  WindowFrameSizes FrameSizes() const override;
  void GetScreenSize(Long& width, Long& height) const override;
  void SetDecorations(bool bordered, bool resizable) override;
  void SetFullscreen(bool fullscreen, Long width, Long height) override;
  void SetVisible(bool) override {}
  void SetTopmost(bool) override {}
  void SetCursorVisible(bool) override {}
  void GetCursorPos(Long& x, Long& y) const override;
  void SetCursorPos(Long x, Long y) override;
  void SetPointerShape(Long) override {}
  void Present(const Surface& frame, const PixelRect& dest) override;
  void ReadClientArea(Surface& out) const override;
  void Simulate(const WindowEvent& event) override;
  void Poll(std::deque<WindowEvent>& queue) override;

 private:
  Long handle_;
  Long clientW_ = 320;
  Long clientH_ = 200;
  Long originX_ = 0;
  Long originY_ = 0;
  bool bordered_ = true;
  bool resizable_ = false;
  bool fullscreen_ = false;
  Long screenW_ = kScreenWidth;
  Long screenH_ = kScreenHeight;
  Long cursorX_ = 0;
  Long cursorY_ = 0;
  void reportChanges(Long oldW, Long oldH, Long oldX, Long oldY);
  Ref<Surface> shown_;  // copy of the last frame
  std::deque<WindowEvent> pending_;
  PixelRect shownDest_;
};

}  // namespace kvx

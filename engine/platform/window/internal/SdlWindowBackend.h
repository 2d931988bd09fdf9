// The window back end of players: an SDL2 window with a renderer. Presenting uploads the
// 5-6-5 frame into a streaming texture and lets the renderer stretch it (nearest neighbour)
// over the destination. SDL's events are shared by every SDL window of the process: each
// poll sorts them into the queues of their windows.
#pragma once

#include <memory>
#include <string_view>

#include "platform/window/internal/WindowBackend.h"

namespace kvx {

class SdlWindowBackend final : public WindowBackend {
 public:
  // Error 5 when SDL's video system or the window cannot be made, and when SDL ended up on
  // a video driver that shows nothing although nobody asked for one.
  SdlWindowBackend();
  // Whether SDL's choice of `driver` leaves the player looking at nothing: an off-screen or
  // dummy driver that `asked` (SDL_VIDEODRIVER: a driver name or a comma-separated list,
  // empty when unset) does not name. SDL takes such a driver by itself when it finds no
  // display.
  static bool ShowsNothingUnasked(std::string_view driver, std::string_view asked);
  ~SdlWindowBackend() override;

  Long Handle() const override;
  void SetCaption(const std::string& utf8) override;
  void SetIcon(const Surface& picture) override;
  void GetClientSize(Long& width, Long& height) const override;
  void SetClientSize(Long width, Long height) override;
  void GetClientOrigin(Long& x, Long& y) const override;
  void SetClientOrigin(Long x, Long y) override;
  WindowFrameSizes FrameSizes() const override;
  void GetScreenSize(Long& width, Long& height) const override;
  void SetDecorations(bool bordered, bool resizable) override;
  void SetFullscreen(bool fullscreen, Long width, Long height) override;
  void SetVisible(bool visible) override;
  void SetTopmost(bool topmost) override;
  void SetCursorVisible(bool visible) override;
  void GetCursorPos(Long& x, Long& y) const override;
  void SetCursorPos(Long x, Long y) override;
  void SetPointerShape(Long shape) override;
  void Present(const Surface& frame, const PixelRect& dest) override;
  void ReadClientArea(Surface& out) const override;
  void Simulate(const WindowEvent&) override {}
  void Poll(std::deque<WindowEvent>& queue) override;

  struct State;

 private:
  std::unique_ptr<State> s_;
};

}  // namespace kvx

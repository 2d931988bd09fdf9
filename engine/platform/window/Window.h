// One top-level window of the engine, over SDL2 for players or over a headless back end for
// tests (KVX_WINDOW=headless, or the kind passed to Create). Both back ends keep the same
// geometry rules, so code above this layer cannot tell them apart.
//
// Coordinates: positions and sizes are in screen pixels; Left/Top/Width/Height are those of
// the outer window (decorations included), the client area is what the engine draws in.
// Events arrive only through the engine's message pump (MessagePump::ProcessPendingMessages):
// the window is a message source from its creation to its end.
//
// Styles are the window-style bits of the platform the engine was written for; a popup has
// no decorations, a thick frame makes the border sizeable, and the visible bit shows it.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>

#include "core/Event.h"
#include "core/MemberTable.h"
#include "core/MessagePump.h"
#include "core/Object.h"
#include "platform/surface/PixelRect.h"
#include "platform/window/DragDropData.h"
#include "platform/window/WindowEvent.h"

namespace kvx {

class Surface;
class WindowBackend;

namespace WindowStyle {
inline constexpr std::uint32_t Popup = 0x80000000u;
inline constexpr std::uint32_t Visible = 0x10000000u;
inline constexpr std::uint32_t ClipSiblings = 0x04000000u;
inline constexpr std::uint32_t ClipChildren = 0x02000000u;
inline constexpr std::uint32_t Caption = 0x00C00000u;
inline constexpr std::uint32_t Border = 0x00800000u;
inline constexpr std::uint32_t SysMenu = 0x00080000u;
inline constexpr std::uint32_t ThickFrame = 0x00040000u;
inline constexpr std::uint32_t MinimizeBox = 0x00020000u;
inline constexpr std::uint32_t MaximizeBox = 0x00010000u;
// A fixed single border with a caption: the style a new window starts with (hidden).
inline constexpr std::uint32_t FixedSingle = Caption | ClipSiblings | ClipChildren;
inline constexpr std::uint32_t Sizeable = FixedSingle | ThickFrame | MinimizeBox | MaximizeBox;
}  // namespace WindowStyle

enum class WindowBackendKind { Sdl, Headless };

class Window : public Object, public MessageSource {
  KVX_OBJECT(Window)

 public:
  // Twips per pixel on both axes: the window sizes of the object interface are in twips of a
  // 96-dpi screen.
  static constexpr Long kTwipsPerPixel = 15;
  // Error number of a pointer shape outside the standard set.
  static constexpr Long kInvalidPropertyValue = 380;

  // The back end named by KVX_WINDOW ("headless" or "sdl"); SDL when unset.
  static WindowBackendKind DefaultBackend();
  // A hidden window of 320 x 200 client pixels with a fixed single border, centred.
  // Error 5 when the SDL video system cannot start.
  static Ref<Window> Create();
  static Ref<Window> Create(WindowBackendKind kind);

  ~Window() override;

  WindowBackendKind BackendKind() const noexcept { return kind_; }
  // The window's number (the platform's handle where it has one).
  Long Handle() const noexcept { return handle_; }

  const String& Caption() const noexcept { return caption_; }
  void SetCaption(const String& caption);
  // The icon becomes the picture (its 5-6-5 pixels, black included).
  void SetIcon(const Surface& picture);
  // The icon becomes the picture of a file in any format pictures are read in (icons too);
  // either path separator is taken. Error 53 for a missing file, 321 for a damaged one.
  void SetIconFromFile(const String& path);
  // The size of the icon set last (0 before any).
  Long IconWidth() const noexcept { return iconW_; }
  Long IconHeight() const noexcept { return iconH_; }

  Long Left() const;
  Long Top() const;
  Long Width() const;
  Long Height() const;
  void Move(Long left, Long top);
  // The screen the window is on, in pixels.
  Long ScreenWidth() const;
  Long ScreenHeight() const;
  void Center();

  Long ClientWidth() const;
  Long ClientHeight() const;
  void SetClientSize(Long width, Long height);
  // The client area in screen pixels (right and bottom exclusive).
  PixelRect ClientRectOnScreen() const;

  std::uint32_t Style() const noexcept { return style_; }
  void SetStyle(std::uint32_t style);
  // A window shown before its first present shows black.
  void Show();
  void Hide();
  bool IsVisible() const noexcept { return (style_ & WindowStyle::Visible) != 0; }
  void SetTopmost(bool topmost);
  bool IsTopmost() const noexcept { return topmost_; }

  // Full screen at a resolution, and back to a window with the previous client size and place.
  void SetFullscreen(Long width, Long height);
  void SetWindowed();
  bool IsFullscreen() const noexcept { return fullscreen_; }

  // The system cursor's show count (shared by the process): show adds one, hide takes one;
  // the cursor is shown over the window while the count is 0 or more. Returns the new count.
  static Long ShowCursor(bool show);
  static Long CursorShowCount() noexcept;
  // The pointer position in screen pixels.
  void GetCursorPos(Long& x, Long& y) const;
  void SetCursorPos(Long x, Long y);
  // Standard pointer shapes: 0 default, 1 arrow, 2 cross, 3 I-beam, 4 icon, 5 size, 6 size
  // NE-SW, 7 size N-S, 8 size NW-SE, 9 size W-E, 10 up arrow, 11 hourglass, 12 no drop, 13 arrow
  // and hourglass, 14 arrow and question mark, 15 size all, 99 custom (shown as the default).
  // Error 380 for any other number.
  Long MousePointer() const noexcept { return pointer_; }
  void SetMousePointer(Long shape);

  // Shows frame stretched (nearest neighbour) over dest, in client pixels; what falls
  // outside the client area is cut off and the rest of the client area is black.
  void Present(const Surface& frame, const PixelRect& dest);
  Long PresentCount() const noexcept { return presents_; }
  // The client area as the last present left it, read back from the back end, as a new
  // client-sized surface (black before the first present).
  Ref<Surface> ReadClientArea() const;

  // The handle of a drawing context over a client-sized copy of what the window shows;
  // Refresh shows what was drawn on it. A present in between starts a new copy (and handle).
  Long Hdc();
  void Refresh();

  // Queues an event as if the user had done it: a Resize or Move first changes the window
  // (the headless back end; a real window has already changed when it reports one), a mouse
  // event puts the pointer there. Delivered by the next message-pump pass.
  void PostEvent(WindowEvent event);

  void PumpMessages() override;

  // Raised from the message pump, in the order the events happened.
  Event<> Resize{this};
  Event<> Moved{this};
  Event<> Click{this};
  Event<> DblClick{this};
  Event<Long, Long> KeyDown{this};  // virtual-key number, shift
  Event<Long, Long> KeyUp{this};
  Event<Long> KeyPress{this};                         // character in the drawing code page
  Event<Long, Long, Single, Single> MouseDown{this};  // button, shift, client x, client y
  Event<Long, Long, Single, Single> MouseUp{this};
  Event<Long, Long, Single, Single> MouseMove{this};  // held-button mask, shift, x, y
  Event<const Ref<DragDropData>&, Long, Single, Single> OLEDragOver{this};
  Event<const Ref<DragDropData>&, Long, Single, Single> OLEDragDrop{this};
  Event<> CloseRequested{this};

 private:
  Window(WindowBackendKind kind, std::unique_ptr<WindowBackend> backend);
  void deliver(const WindowEvent& e);
  void applyPointerVisibility();

  WindowBackendKind kind_;
  std::unique_ptr<WindowBackend> backend_;
  Long handle_ = 0;
  String caption_;
  std::uint32_t style_ = WindowStyle::FixedSingle;
  bool topmost_ = false;
  bool fullscreen_ = false;
  Long savedClientW_ = 0;
  Long savedClientH_ = 0;
  Long savedLeft_ = 0;
  Long savedTop_ = 0;
  Long pointer_ = 0;
  Long iconW_ = 0;
  Long iconH_ = 0;
  Long presents_ = 0;
  Ref<Surface> client_;  // behind Hdc
  bool clientStale_ = true;
  std::deque<WindowEvent> queue_;
};

}  // namespace kvx

/*
 * Runs a window on SDL2. SDL keeps one event queue for the process, so whichever window polls
 * drains it for all: translate finds the window by its SDL id and adds the converted event to that
 * window's pending list, from which its own Poll takes it. The constructor starts the video system
 * and enters the window in the shared table, and the destructor undoes both. The renderer and the
 * frame texture wait for the first Present and are then reused, and ReadClientArea draws the last
 * frame once more to read its pixels.
 */
#include "platform/window/internal/SdlWindowBackend.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/Error.h"
#include "core/StringUtil.h"
#include "platform/surface/Surface.h"
#include "platform/surface/Windows1252.h"
#include "platform/window/VirtualKeyMap.h"

namespace kvx {

// Owns the SDL objects, which the destructor releases. The table of windows points at this struct,
// so it has to keep its address for as long as the window is listed.
struct SdlWindowBackend::State {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  // The size the texture was made for; a frame of another size needs a new texture.
  Long textureW = 0;
  Long textureH = 0;
  PixelRect lastDest;
  bool presented = false;
  SDL_Cursor* cursor = nullptr;
  std::deque<WindowEvent> pending;  // sorted here by the shared poll
  std::vector<String> dropFiles;    // a drop in progress
};

namespace {

// Every SDL window of the process, by SDL window id, for sorting events. Never destroyed, so
// a window that ends during the program's exit can still leave it.
std::unordered_map<Uint32, SdlWindowBackend::State*>& windows() {
  static auto* map = new std::unordered_map<Uint32, SdlWindowBackend::State*>;
  return *map;
}

// Reads SDL's error text at the time of the call, so a caller that cleans up first has to save the
// text and throw by itself.
[[noreturn]] void sdlFailure(const char* what) {
  ThrowError(ErrorNumber::InvalidArgument, std::string(what) + ": " + SDL_GetError());
}

// The KMOD masks cover the left and the right key alike. Shift and Control together give 1 + 2 =
// 3.
Long shiftState() {
  const SDL_Keymod m = SDL_GetModState();
  Long s = 0;
  if (m & KMOD_SHIFT) s |= ShiftMask::Shift;
  if (m & KMOD_CTRL) s |= ShiftMask::Control;
  if (m & KMOD_ALT) s |= ShiftMask::Alt;
  return s;
}

Long buttonOf(Uint8 sdlButton) {
  switch (sdlButton) {
    case SDL_BUTTON_LEFT:
      return MouseButton::Left;
    case SDL_BUTTON_RIGHT:
      return MouseButton::Right;
    case SDL_BUTTON_MIDDLE:
      return MouseButton::Middle;
    default:
      // Further buttons have no number in the object interface; translate drops an event with
      // button 0.
      return 0;
  }
}

Long heldMask(Uint32 sdlState) {
  Long m = 0;
  if (sdlState & SDL_BUTTON_LMASK) m |= 1;
  if (sdlState & SDL_BUTTON_RMASK) m |= 2;
  // The middle button is bit 4 here although its number is 3, so left and middle held together
  // give 5.
  if (sdlState & SDL_BUTTON_MMASK) m |= 4;
  return m;
}

// Null for an id not in the table, such as that of a window destroyed while its events were still
// queued; callers then drop the event.
SdlWindowBackend::State* target(Uint32 id) {
  auto it = windows().find(id);
  return it == windows().end() ? nullptr : it->second;
}

WindowEvent mouseEvent(WindowEvent::Type type, Long code, Sint32 x, Sint32 y) {
  WindowEvent e;
  e.type = type;
  e.code = code;
  e.shift = shiftState();
  e.x = static_cast<Single>(x);
  e.y = static_cast<Single>(y);
  return e;
}

void translate(const SDL_Event& ev) {
  using T = WindowEvent::Type;
  switch (ev.type) {
    case SDL_WINDOWEVENT: {
      SdlWindowBackend::State* w = target(ev.window.windowID);
      if (!w) return;
      WindowEvent e;
      // SDL sends this for changes by the program and by the user. The user's ones also bring
      // SDL_WINDOWEVENT_RESIZED, which is ignored below so that a resize is reported once.
      if (ev.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        e.type = T::Resize;
        e.width = ev.window.data1;
        e.height = ev.window.data2;
      } else if (ev.window.event == SDL_WINDOWEVENT_MOVED) {
        // SDL reports the client area's corner; the event carries the outer one.
        int top = 0, left = 0, bottom = 0, right = 0;
        // Without known borders the client corner stands for the outer one. With a left border of
        // 3, a reported x of 352 becomes 349.
        if (SDL_GetWindowBordersSize(w->window, &top, &left, &bottom, &right) != 0) top = left = 0;
        e.type = T::Move;
        e.x = static_cast<Single>(ev.window.data1 - left);
        e.y = static_cast<Single>(ev.window.data2 - top);
      } else if (ev.window.event == SDL_WINDOWEVENT_CLOSE) {
        e.type = T::Close;
      } else {
        return;
      }
      w->pending.push_back(std::move(e));
      return;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      SdlWindowBackend::State* w = target(ev.key.windowID);
      if (!w) return;
      const Long vk = VirtualKeyMap::FromSdlKey(ev.key.keysym.sym);
      // A key without a virtual-key number produces no event. Repeats of a held key are not
      // filtered, so they arrive as further KeyDown events.
      if (vk == 0) return;
      WindowEvent e;
      e.type = ev.type == SDL_KEYDOWN ? T::KeyDown : T::KeyUp;
      e.code = vk;
      e.shift = shiftState();
      // Queued before the character below, so a handler sees KeyDown first and KeyPress after it.
      w->pending.push_back(e);
      if (ev.type == SDL_KEYDOWN) {
        // Text input carries printable characters only; the keys that type a control
        // character type it here.
        if (const Long ch = VirtualKeyMap::ControlCharacter(vk, e.shift)) {
          WindowEvent p;
          p.type = T::KeyPress;
          p.code = ch;
          w->pending.push_back(p);
        }
      }
      return;
    }
    case SDL_TEXTINPUT: {
      SdlWindowBackend::State* w = target(ev.text.windowID);
      if (!w) return;
      // One text event can hold several characters; each becomes its own KeyPress, with '?' for
      // one the code page lacks.
      for (char16_t c : FromUtf8(ev.text.text)) {
        WindowEvent p;
        p.type = T::KeyPress;
        p.code = Windows1252::FromUnicode(c);
        w->pending.push_back(p);
      }
      return;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      SdlWindowBackend::State* w = target(ev.button.windowID);
      const Long b = buttonOf(ev.button.button);
      if (!w || b == 0) return;
      const bool down = ev.type == SDL_MOUSEBUTTONDOWN;
      w->pending.push_back(mouseEvent(down ? T::MouseDown : T::MouseUp, b, ev.button.x, ev.button.y));
      // The second press of a double click reports it; a release ending a single click
      // reports the click.
      if (down && ev.button.clicks == 2) w->pending.push_back(WindowEvent::Of(T::DblClick));
      // A double click therefore gives MouseDown, MouseUp, Click, MouseDown, DblClick, MouseUp:
      // the second release has a count of 2 and adds no Click.
      if (!down && ev.button.clicks == 1) w->pending.push_back(WindowEvent::Of(T::Click));
      return;
    }
    case SDL_MOUSEMOTION: {
      SdlWindowBackend::State* w = target(ev.motion.windowID);
      if (!w) return;
      w->pending.push_back(mouseEvent(T::MouseMove, heldMask(ev.motion.state), ev.motion.x, ev.motion.y));
      return;
    }
    case SDL_DROPBEGIN:
    case SDL_DROPFILE:
    case SDL_DROPCOMPLETE: {
      SdlWindowBackend::State* w = target(ev.drop.windowID);
      if (!w) {
        // SDL2 leaves the file name to the receiver to free, even when no window here takes the
        // drop.
        if (ev.drop.file) SDL_free(ev.drop.file);
        return;
      }
      // Starts a fresh list, so names left from a drop that never completed do not join this one.
      if (ev.type == SDL_DROPBEGIN) w->dropFiles.clear();
      if (ev.type == SDL_DROPFILE && ev.drop.file) {
        // SDL sends one event a file. The name is converted into a String of its own before SDL's
        // text is freed.
        w->dropFiles.push_back(FromUtf8(ev.drop.file));
        SDL_free(ev.drop.file);
      }
      // The whole drop is reported once, when complete: three files make one DragDrop event with
      // three names, and a drop without files makes none.
      if (ev.type == SDL_DROPCOMPLETE && !w->dropFiles.empty()) {
        int x = 0, y = 0;
        // SDL2's drop events carry no position, so the pointer's present place in the window is
        // used.
        SDL_GetMouseState(&x, &y);
        WindowEvent e = mouseEvent(T::DragDrop, 0, x, y);
        e.files = std::move(w->dropFiles);
        // A moved-from vector has no guaranteed content; clearing it makes it empty for the next
        // drop.
        w->dropFiles.clear();
        w->pending.push_back(std::move(e));
      }
      return;
    }
    default:
      return;
  }
}

}  // namespace

// True when SDL ended up on a driver without output that the comma-separated list asked does not
// name. For driver offscreen, an empty list or "x11" gives true, while "x11,offscreen" gives false
// at its second entry.
bool SdlWindowBackend::ShowsNothingUnasked(std::string_view driver, std::string_view asked) {
  const auto same = [](std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
             // The cast matters because tolower is undefined for negative values, which a plain
             // char can hold.
             return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
  };
  if (!same(driver, "offscreen") && !same(driver, "dummy")) return false;
  // Each pass compares the text from start up to the next comma or the end. An empty list yields
  // one empty entry, which matches no driver.
  for (std::size_t start = 0; start <= asked.size();) {
    std::size_t end = asked.find(',', start);
    if (end == std::string_view::npos) end = asked.size();
    if (same(asked.substr(start, end - start), driver)) return false;
    start = end + 1;
  }
  return true;
}

SdlWindowBackend::SdlWindowBackend() : s_(std::make_unique<State>()) {
  // A constructor that throws gets no destructor call, so each failure after this point has to
  // give the video system back itself.
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) sdlFailure("The SDL video system did not start");
  const char* driver = SDL_GetCurrentVideoDriver();
  // Null when no driver was asked for, which is treated as an empty list.
  const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
  if (driver && ShowsNothingUnasked(driver, asked ? asked : "")) {
    // Copied now, because the text belongs to SDL and need not outlive the shutdown on the next
    // lines.
    const std::string name = driver;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
    ThrowError(ErrorNumber::InvalidArgument,
               "No window can be shown: SDL found no display (is DISPLAY or WAYLAND_DISPLAY set?) and fell back "
               "to its \"" +
                   name + "\" video driver, which shows nothing. Set SDL_VIDEODRIVER=" + name +
                   " to run without a display on purpose, or KVX_WINDOW=headless for the headless window");
  }
  SDL_EventState(SDL_DROPFILE, SDL_ENABLE);
  // Created hidden, so the size, place and style can be set before Window shows it.
  s_->window = SDL_CreateWindow("", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 320, 200, SDL_WINDOW_HIDDEN);
  if (!s_->window) {
    // Saved before the cleanup, which could replace SDL's error text.
    const std::string why = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    ThrowError(ErrorNumber::InvalidArgument, "The window could not be made: " + why);
  }
  // Entered once the window exists, since its id is the key; from here on translate can deliver to
  // it.
  windows()[SDL_GetWindowID(s_->window)] = s_.get();
}

SdlWindowBackend::~SdlWindowBackend() {
  // The id must be read while the window still exists. Once the entry is gone, a poll by another
  // window can no longer reach this state.
  windows().erase(SDL_GetWindowID(s_->window));
  // The texture goes before its renderer, because destroying a renderer frees its textures too and
  // would leave this pointer dangling.
  if (s_->texture) SDL_DestroyTexture(s_->texture);
  if (s_->renderer) SDL_DestroyRenderer(s_->renderer);
  if (s_->cursor) SDL_FreeCursor(s_->cursor);
  SDL_DestroyWindow(s_->window);
  // SDL counts these calls, so the video system keeps running for other windows until the last one
  // ends.
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  // With nothing of SDL left in use, let it release what it keeps for the process as well
  // (its message-bus connection among them).
  if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
}

// SDL's own window id, the number the shared table is keyed by, and not a native handle.
Long SdlWindowBackend::Handle() const { return static_cast<Long>(SDL_GetWindowID(s_->window)); }

void SdlWindowBackend::SetCaption(const std::string& utf8) { SDL_SetWindowTitle(s_->window, utf8.c_str()); }

void SdlWindowBackend::SetIcon(const Surface& picture) {
  // Wraps the picture's pixels without copying them; the const_cast is there for SDL's parameter
  // type. The format has no alpha, so black pixels stay visible.
  SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<Surface::Pixel*>(picture.Row(0)), picture.Width(),
                                                         picture.Height(), 16, picture.Pitch(), SDL_PIXELFORMAT_RGB565);
  if (!icon) sdlFailure("The icon could not be made");
  SDL_SetWindowIcon(s_->window, icon);
  // SDL_SetWindowIcon has made its own copy by now. Freeing the wrapper leaves the picture's
  // pixels alone, as SDL does not own them.
  SDL_FreeSurface(icon);
}

void SdlWindowBackend::GetClientSize(Long& width, Long& height) const {
  int w = 0, h = 0;
  SDL_GetWindowSize(s_->window, &w, &h);
  width = w;
  height = h;
}

void SdlWindowBackend::SetClientSize(Long width, Long height) {
  SDL_SetWindowSize(s_->window, std::max<Long>(1, width), std::max<Long>(1, height));
}

void SdlWindowBackend::GetClientOrigin(Long& x, Long& y) const {
  int cx = 0, cy = 0;
  SDL_GetWindowPosition(s_->window, &cx, &cy);
  x = cx;
  y = cy;
}

void SdlWindowBackend::SetClientOrigin(Long x, Long y) { SDL_SetWindowPosition(s_->window, x, y); }

WindowFrameSizes SdlWindowBackend::FrameSizes() const {
  // SDL lists the sides as top, left, bottom, right, while the result is built as left, top,
  // right, bottom.
  int top = 0, left = 0, bottom = 0, right = 0;
  // Without a window manager (or before the window is mapped) there is nothing to report.
  if (SDL_GetWindowBordersSize(s_->window, &top, &left, &bottom, &right) != 0) return {};
  return {left, top, right, bottom};
}

void SdlWindowBackend::GetScreenSize(Long& width, Long& height) const {
  SDL_DisplayMode mode;
  int index = SDL_GetWindowDisplayIndex(s_->window);
  // A window whose display SDL cannot tell reports a screen of 0 x 0.
  if (index < 0 || SDL_GetDesktopDisplayMode(index, &mode) != 0) {
    width = 0;
    height = 0;
    return;
  }
  width = mode.w;
  height = mode.h;
}

void SdlWindowBackend::SetDecorations(bool bordered, bool resizable) {
  SDL_SetWindowBordered(s_->window, bordered ? SDL_TRUE : SDL_FALSE);
  SDL_SetWindowResizable(s_->window, resizable ? SDL_TRUE : SDL_FALSE);
}

void SdlWindowBackend::SetFullscreen(bool fullscreen, Long width, Long height) {
  if (!fullscreen) {
    SDL_SetWindowFullscreen(s_->window, 0);
    return;
  }
  // Format and refresh rate stay zero, which leaves them open; the size alone decides the match.
  SDL_DisplayMode want{};
  want.w = width;
  want.h = height;
  SDL_DisplayMode got{};
  // An unknown display comes back negative and is replaced by the first one.
  const int index = std::max(0, SDL_GetWindowDisplayIndex(s_->window));
  // The nearest mode the screen has; a screen that offers none keeps its own.
  if (SDL_GetClosestDisplayMode(index, &want, &got)) SDL_SetWindowDisplayMode(s_->window, &got);
  // This switches the display mode rather than covering the desktop, so the client area takes the
  // size of the mode found, which can differ from the one asked for.
  if (SDL_SetWindowFullscreen(s_->window, SDL_WINDOW_FULLSCREEN) != 0) sdlFailure("Full screen failed");
}

void SdlWindowBackend::SetVisible(bool visible) {
  if (visible) {
    SDL_ShowWindow(s_->window);
  } else {
    SDL_HideWindow(s_->window);
  }
}

void SdlWindowBackend::SetTopmost(bool topmost) {
  SDL_SetWindowAlwaysOnTop(s_->window, topmost ? SDL_TRUE : SDL_FALSE);
}

// SDL has one cursor visibility for the process. All windows pass the same shared count's answer,
// so the order of their calls does not matter.
void SdlWindowBackend::SetCursorVisible(bool visible) { SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE); }

void SdlWindowBackend::GetCursorPos(Long& x, Long& y) const {
  int gx = 0, gy = 0;
  // Over our window (or captured by it while a button is held) the position its own motion
  // events left is current; X11's global state is a cache that pointer moves made by other
  // programs (or seen during a capture) need not refresh.
  if (SDL_GetMouseFocus() == s_->window) {
    int cx = 0, cy = 0;
    SDL_GetMouseState(&gx, &gy);
    SDL_GetWindowPosition(s_->window, &cx, &cy);
    // The mouse state is relative to the client area, so its screen position is added: 10 in a
    // window at 352 gives 362.
    x = gx + cx;
    y = gy + cy;
    return;
  }
  SDL_GetGlobalMouseState(&gx, &gy);
  x = gx;
  y = gy;
}

void SdlWindowBackend::SetCursorPos(Long x, Long y) { SDL_WarpMouseGlobal(x, y); }

void SdlWindowBackend::SetPointerShape(Long shape) {
  // Also what shapes 0, 1, 4, 10, 14 and 99 end with, as they have no case below.
  SDL_SystemCursor id = SDL_SYSTEM_CURSOR_ARROW;
  switch (shape) {
    case 2:
      id = SDL_SYSTEM_CURSOR_CROSSHAIR;
      break;
    case 3:
      id = SDL_SYSTEM_CURSOR_IBEAM;
      break;
    case 5:
    case 15:
      id = SDL_SYSTEM_CURSOR_SIZEALL;
      break;
    case 6:
      id = SDL_SYSTEM_CURSOR_SIZENESW;
      break;
    case 7:
      id = SDL_SYSTEM_CURSOR_SIZENS;
      break;
    case 8:
      id = SDL_SYSTEM_CURSOR_SIZENWSE;
      break;
    case 9:
      id = SDL_SYSTEM_CURSOR_SIZEWE;
      break;
    case 11:
      id = SDL_SYSTEM_CURSOR_WAIT;
      break;
    case 12:
      id = SDL_SYSTEM_CURSOR_NO;
      break;
    case 13:
      id = SDL_SYSTEM_CURSOR_WAITARROW;
      break;
    default:
      break;  // the arrow stands in for the shapes SDL lacks
  }
  SDL_Cursor* c = SDL_CreateSystemCursor(id);
  if (!c) return;  // a platform without cursors keeps the one it has
  // The new cursor is put in use before the old one is freed, so the active cursor is never the
  // one being destroyed.
  SDL_SetCursor(c);
  if (s_->cursor) SDL_FreeCursor(s_->cursor);
  s_->cursor = c;
}

void SdlWindowBackend::Present(const Surface& frame, const PixelRect& dest) {
  if (!s_->renderer) {
    // "0" selects nearest-neighbour scaling. SDL reads the hint when a texture is created, so it
    // has to be set before the first one.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    s_->renderer = SDL_CreateRenderer(s_->window, -1, 0);
    // Falls back to drawing in software when no renderer of SDL's own choice can be made.
    if (!s_->renderer) s_->renderer = SDL_CreateRenderer(s_->window, -1, SDL_RENDERER_SOFTWARE);
    if (!s_->renderer) sdlFailure("The renderer could not be made");
  }
  if (!s_->texture || s_->textureW != frame.Width() || s_->textureH != frame.Height()) {
    if (s_->texture) SDL_DestroyTexture(s_->texture);
    s_->texture = SDL_CreateTexture(s_->renderer, SDL_PIXELFORMAT_RGB565, SDL_TEXTUREACCESS_STREAMING, frame.Width(),
                                    frame.Height());
    // The pointer is null after a failure, so the next Present tries again whatever size is
    // recorded.
    if (!s_->texture) sdlFailure("The frame texture could not be made");
    s_->textureW = frame.Width();
    s_->textureH = frame.Height();
  }
  SDL_UpdateTexture(s_->texture, nullptr, frame.Row(0), frame.Pitch());
  // Kept for ReadClientArea, which repeats this drawing.
  s_->lastDest = dest;
  s_->presented = true;
  const SDL_Rect d{dest.left, dest.top, dest.Width(), dest.Height()};
  SDL_SetRenderDrawColor(s_->renderer, 0, 0, 0, 255);
  // Clears the whole client area, so the parts outside dest come out black instead of showing an
  // older frame.
  SDL_RenderClear(s_->renderer);
  SDL_RenderCopy(s_->renderer, s_->texture, nullptr, &d);
  SDL_RenderPresent(s_->renderer);
}

void SdlWindowBackend::ReadClientArea(Surface& out) const {
  out.Fill(0);
  // Before the first present there is no renderer or texture to draw with, and the black fill is
  // the answer.
  if (!s_->presented) return;
  // Draw the last frame again without presenting it and read the renderer's pixels: what
  // the renderer really made of it, stretch included.
  const SDL_Rect d{s_->lastDest.left, s_->lastDest.top, s_->lastDest.Width(), s_->lastDest.Height()};
  SDL_SetRenderDrawColor(s_->renderer, 0, 0, 0, 255);
  SDL_RenderClear(s_->renderer);
  SDL_RenderCopy(s_->renderer, s_->texture, nullptr, &d);
  int rw = 0, rh = 0;
  SDL_GetRendererOutputSize(s_->renderer, &rw, &rh);
  // The renderer's output can differ in size from the surface, so the common part is read;
  // anything beyond it stays black.
  const SDL_Rect area{0, 0, std::min(rw, out.Width()), std::min(rh, out.Height())};
  // Returns before the lock, so the surface is not left locked.
  if (area.w <= 0 || area.h <= 0) return;
  SurfaceLock lock = out.Lock();
  SDL_RenderReadPixels(s_->renderer, &area, SDL_PIXELFORMAT_RGB565, lock.bits, lock.pitch);
  out.Unlock();
}

void SdlWindowBackend::Poll(std::deque<WindowEvent>& queue) {
  // Draining SDL's queue may also fill the pending lists of other windows; those events wait there
  // until each of them polls.
  SDL_Event ev;
  while (SDL_PollEvent(&ev)) translate(ev);
  while (!s_->pending.empty()) {
    queue.push_back(std::move(s_->pending.front()));
    s_->pending.pop_front();
  }
}

}  // namespace kvx

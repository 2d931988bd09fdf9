/*
 * Drives one window through a WindowBackend picked at creation. This layer converts between the
 * outer window and its client area with the back end's frame sizes, and remembers what it is told,
 * such as the style, the pointer shape and the place to return to after full screen. Events
 * collect in queue_, from the back end's Poll or from PostEvent, and PumpMessages passes them to
 * deliver, which raises the matching event. The cursor's show count and the list of live windows
 * are shared by the process, so a change of the count reaches every window.
 */
#include "platform/window/Window.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <utility>
#include <vector>

#include "core/Error.h"
#include "core/StringUtil.h"
#include "platform/surface/DrawingContext.h"
#include "platform/surface/Picture.h"
#include "platform/surface/Surface.h"
#include "platform/window/internal/HeadlessWindowBackend.h"
#include "platform/window/internal/SdlWindowBackend.h"

namespace kvx {

KVX_DEFINE_MEMBERS(Window, Object) {
  using C = Window;
  return {
      EventMember<&C::Resize>(u"Resize"),
      EventMember<&C::Moved>(u"Moved"),
      EventMember<&C::Click>(u"Click"),
      EventMember<&C::DblClick>(u"DblClick"),
      EventMember<&C::KeyDown>(u"KeyDown"),
      EventMember<&C::KeyUp>(u"KeyUp"),
      EventMember<&C::KeyPress>(u"KeyPress"),
      EventMember<&C::MouseDown>(u"MouseDown"),
      EventMember<&C::MouseUp>(u"MouseUp"),
      EventMember<&C::MouseMove>(u"MouseMove"),
      EventMember<&C::OLEDragOver>(u"OLEDragOver"),
      EventMember<&C::OLEDragDrop>(u"OLEDragDrop"),
      EventMember<&C::CloseRequested>(u"CloseRequested"),
      Property<&C::Caption, &C::SetCaption>(u"Caption"),
          Method<&C::Show>(u"Show"),
          Method<&C::Hide>(u"Hide"),
          Method<&C::Center>(u"Center"),
          ReadOnlyProperty<&C::Left>(u"Left"),
          ReadOnlyProperty<&C::Top>(u"Top"),
          ReadOnlyProperty<&C::Width>(u"Width"),
          ReadOnlyProperty<&C::Height>(u"Height"),
          ReadOnlyProperty<&C::ClientWidth>(u"ScaleWidth"),
          ReadOnlyProperty<&C::ClientHeight>(u"ScaleHeight"),
          Property<&C::MousePointer, &C::SetMousePointer>(u"MousePointer"),
          ReadOnlyProperty<&C::Handle>(u"hWnd"),
          ReadOnlyProperty<&C::Hdc>(u"hdc")};
}

namespace {
// Starts at 0, which still shows the cursor: one hide gives -1 and the pointer goes, and after two
// hides it takes two shows to bring it back.
Long& cursorCount() {
  static Long count = 0;
  return count;
}
// The two values a back end reports through a pair of out parameters.
template <auto Getter>
std::pair<Long, Long> pairOf(const WindowBackend& backend) {
  Long a = 0, b = 0;
  (backend.*Getter)(a, b);
  return {a, b};
}

// Every live window: the cursor's show count applies over each of them. Never destroyed, so
// a window that ends during the program's exit can still leave it.
std::vector<Window*>& liveWindows() {
  static auto* list = new std::vector<Window*>;
  return *list;
}
}  // namespace

WindowBackendKind Window::DefaultBackend() {
  const char* v = std::getenv("KVX_WINDOW");
  // Anything but headless, in whatever letter case, ends in SDL, a misspelt value included.
  if (v && EqualsIgnoreCase(FromUtf8(v), u"headless")) return WindowBackendKind::Headless;
  return WindowBackendKind::Sdl;
}

Ref<Window> Window::Create() { return Create(DefaultBackend()); }

Ref<Window> Window::Create(WindowBackendKind kind) {
  std::unique_ptr<WindowBackend> backend;
  if (kind == WindowBackendKind::Headless) {
    backend = std::make_unique<HeadlessWindowBackend>();
  } else {
    backend = std::make_unique<SdlWindowBackend>();
  }
  Ref<Window> w = AdoptRef(new Window(kind, std::move(backend)));
  w->SetClientSize(320, 200);
  // Centring needs the final size, so it follows SetClientSize. Headless, with a 1024 x 768 screen
  // and a frame of 3 left, 23 top, 3 right and 3 bottom, the outer window is 326 x 226 and lands
  // at 512 - 163 = 349, 384 - 113 = 271.
  w->Center();
  return w;
}

// handle_ is read from the member backend_, as the parameter has been moved from by then; this
// relies on backend_ being declared, and so initialised, before handle_.
Window::Window(WindowBackendKind kind, std::unique_ptr<WindowBackend> backend)
    : kind_(kind), backend_(std::move(backend)), handle_(backend_->Handle()) {
  // Agrees with the FixedSingle style that style_ starts with: a border that is not sizeable.
  backend_->SetDecorations(true, false);
  liveWindows().push_back(this);
  // A window made while the count is negative must start with the pointer hidden.
  applyPointerVisibility();
  MessagePump::Register(this);
}

Window::~Window() {
  MessagePump::Unregister(this);
  std::erase(liveWindows(), this);
}

void Window::SetCaption(const String& caption) {
  caption_ = caption;
  backend_->SetCaption(ToUtf8(caption));
}

// The size is recorded after the back end has taken the icon, so a back end that throws leaves the
// old size standing.
void Window::SetIcon(const Surface& picture) {
  backend_->SetIcon(picture);
  iconW_ = picture.Width();
  iconH_ = picture.Height();
}

void Window::SetIconFromFile(const String& path) {
  std::string native = ToUtf8(path);
  std::replace(native.begin(), native.end(), '\\', '/');
  std::ifstream in(native, std::ios::binary);
  if (!in) ThrowError(ErrorNumber::FileNotFound, "File not found: " + native);
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  const std::vector<Byte> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const Picture picture = Picture::Decode(bytes);
  Ref<Surface> icon = Surface::CreateOffscreen(picture.Width(), picture.Height());
  picture.CopyTo(*icon, 0, 0);
  SetIcon(*icon);
}

// The back end knows the client area's corner, so the frame is taken off to get the outer one: 352
// with a left border of 3 gives 349.
Long Window::Left() const {
  return pairOf<&WindowBackend::GetClientOrigin>(*backend_).first - backend_->FrameSizes().left;
}

Long Window::Top() const {
  return pairOf<&WindowBackend::GetClientOrigin>(*backend_).second - backend_->FrameSizes().top;
}

Long Window::Width() const {
  const WindowFrameSizes f = backend_->FrameSizes();
  return ClientWidth() + f.left + f.right;
}

Long Window::Height() const {
  const WindowFrameSizes f = backend_->FrameSizes();
  return ClientHeight() + f.top + f.bottom;
}

// The inverse of Left and Top: it adds the frame they subtract, so outer 349, 271 with a frame of
// 3 and 23 puts the client area at 352, 294.
void Window::Move(Long left, Long top) {
  const WindowFrameSizes f = backend_->FrameSizes();
  backend_->SetClientOrigin(left + f.left, top + f.top);
}

Long Window::ScreenWidth() const { return pairOf<&WindowBackend::GetScreenSize>(*backend_).first; }

Long Window::ScreenHeight() const { return pairOf<&WindowBackend::GetScreenSize>(*backend_).second; }

// A window larger than the screen gets a negative position and sticks out on both sides: 1100
// pixels on 1024 gives 512 - 550 = -38.
void Window::Center() { Move(ScreenWidth() / 2 - Width() / 2, ScreenHeight() / 2 - Height() / 2); }

Long Window::ClientWidth() const { return pairOf<&WindowBackend::GetClientSize>(*backend_).first; }

Long Window::ClientHeight() const { return pairOf<&WindowBackend::GetClientSize>(*backend_).second; }

void Window::SetClientSize(Long width, Long height) {
  // The back ends quietly raise a size below 1 to 1, so the error has to come from here, before
  // anything changes.
  if (width < 1 || height < 1 || width > Surface::kMaxSide || height > Surface::kMaxSide) {
    ThrowError(ErrorNumber::InvalidArgument, "Invalid client size");
  }
  backend_->SetClientSize(width, height);
}

PixelRect Window::ClientRectOnScreen() const {
  const auto [x, y] = pairOf<&WindowBackend::GetClientOrigin>(*backend_);
  return PixelRect{x, y, x + ClientWidth(), y + ClientHeight()};
}

void Window::SetStyle(std::uint32_t style) {
  const bool popup = (style & WindowStyle::Popup) != 0;
  // Popup overrides the border bits. The Caption constant contains the Border bit, so either one
  // gives a border here.
  const bool bordered = !popup && (style & (WindowStyle::Caption | WindowStyle::Border | WindowStyle::ThickFrame)) != 0;
  const bool resizable = (style & WindowStyle::ThickFrame) != 0;
  // The style is replaced as a whole: one without the Visible bit hides a window that was showing.
  style_ = style;
  backend_->SetDecorations(bordered, resizable);
  backend_->SetVisible((style & WindowStyle::Visible) != 0);
}

void Window::Show() {
  style_ |= WindowStyle::Visible;
  backend_->SetVisible(true);
  if (presents_ == 0) {
    // A window shows black until the program first presents a frame.
    Ref<Surface> black = Surface::CreateOffscreen(1, 1);
    // This goes to the back end directly, so presents_ stays 0 and the black frame does not count
    // as a present of the program's.
    backend_->Present(*black, PixelRect::OfSize(ClientWidth(), ClientHeight()));
  }
}

void Window::Hide() {
  style_ &= ~WindowStyle::Visible;
  backend_->SetVisible(false);
}

void Window::SetTopmost(bool topmost) {
  topmost_ = topmost;
  backend_->SetTopmost(topmost);
}

void Window::SetFullscreen(Long width, Long height) {
  // Saved on the way in from a window only, so changing the resolution while in full screen keeps
  // the windowed size and place.
  if (!fullscreen_) {
    savedClientW_ = ClientWidth();
    savedClientH_ = ClientHeight();
    savedLeft_ = Left();
    savedTop_ = Top();
  }
  backend_->SetFullscreen(true, width, height);
  // Set after the back end's call, which may throw; the window then still counts as windowed.
  fullscreen_ = true;
}

void Window::SetWindowed() {
  if (!fullscreen_) return;
  // Full screen has to end first: while it lasts the headless back end ignores a new origin and
  // reports no frame, which Move needs to place the outer corner.
  backend_->SetFullscreen(false, 0, 0);
  fullscreen_ = false;
  backend_->SetClientSize(savedClientW_, savedClientH_);
  Move(savedLeft_, savedTop_);
}

Long Window::ShowCursor(bool show) {
  Long& c = cursorCount();
  c += show ? 1 : -1;
  for (Window* w : liveWindows()) w->applyPointerVisibility();
  return c;
}

Long Window::CursorShowCount() noexcept { return cursorCount(); }

void Window::applyPointerVisibility() { backend_->SetCursorVisible(cursorCount() >= 0); }

void Window::GetCursorPos(Long& x, Long& y) const { backend_->GetCursorPos(x, y); }

void Window::SetCursorPos(Long x, Long y) { backend_->SetCursorPos(x, y); }

void Window::SetMousePointer(Long shape) {
  // Checked first, so a rejected number such as 16 leaves both the property and the cursor as they
  // were.
  if (shape < 0 || (shape > 15 && shape != 99)) ThrowError(kInvalidPropertyValue, "Invalid property value");
  pointer_ = shape;
  backend_->SetPointerShape(shape);
}

void Window::Present(const Surface& frame, const PixelRect& dest) {
  backend_->Present(frame, dest);
  ++presents_;
  // The copy behind Hdc no longer matches the window, so the next Hdc call reads it anew.
  clientStale_ = true;
}

Ref<Surface> Window::ReadClientArea() const {
  Ref<Surface> out = Surface::CreateOffscreen(ClientWidth(), ClientHeight());
  backend_->ReadClientArea(*out);
  return out;
}

Long Window::Hdc() {
  // The same copy, and so what was drawn on it, is kept across calls until a present or a change
  // of client size makes it out of date.
  if (clientStale_ || !client_ || client_->Width() != ClientWidth() || client_->Height() != ClientHeight()) {
    client_ = ReadClientArea();
    clientStale_ = false;
  }
  return client_->GetDC()->Handle();
}

void Window::Refresh() {
  if (!client_) return;
  // Bypasses Present so that clientStale_ stays false: the program can go on drawing on the same
  // copy after showing it.
  backend_->Present(*client_, client_->Bounds());
  ++presents_;
}

void Window::PostEvent(WindowEvent event) {
  // The back end acts on the event before it is queued, so a handler that asks for the size or the
  // pointer finds the new values.
  backend_->Simulate(event);
  queue_.push_back(std::move(event));
}

void Window::PumpMessages() {
  Ref<Window> keep(this);  // a handler may drop the last reference to the window
  backend_->Poll(queue_);
  // Only what is queued now: events raised by handlers wait for the next pass.
  std::size_t n = queue_.size();
  // A handler may pump messages itself and empty the queue, so the count taken beforehand is not
  // enough to go by.
  while (n-- > 0 && !queue_.empty()) {
    WindowEvent e = std::move(queue_.front());
    // Removed before it is raised, so a nested pass cannot deliver the same event twice.
    queue_.pop_front();
    deliver(e);
  }
}

// Resize and Moved carry no values: handlers read the window's own properties, which may by then
// reflect a later change.
void Window::deliver(const WindowEvent& e) {
  using T = WindowEvent::Type;
  switch (e.type) {
    case T::Resize:
      Resize.Raise();
      break;
    case T::Move:
      Moved.Raise();
      break;
    case T::Click:
      Click.Raise();
      break;
    case T::DblClick:
      DblClick.Raise();
      break;
    case T::KeyDown:
      KeyDown.Raise(e.code, e.shift);
      break;
    case T::KeyUp:
      KeyUp.Raise(e.code, e.shift);
      break;
    case T::KeyPress:
      KeyPress.Raise(e.code);
      break;
    case T::MouseDown:
      MouseDown.Raise(e.code, e.shift, e.x, e.y);
      break;
    case T::MouseUp:
      MouseUp.Raise(e.code, e.shift, e.x, e.y);
      break;
    case T::MouseMove:
      MouseMove.Raise(e.code, e.shift, e.x, e.y);
      break;
    case T::DragOver:
      // Each event gets its own object with a copy of the file list, so it stays valid for a
      // handler that keeps it.
      OLEDragOver.Raise(MakeRef<DragDropData>(e.files), e.shift, e.x, e.y);
      break;
    case T::DragDrop:
      OLEDragDrop.Raise(MakeRef<DragDropData>(e.files), e.shift, e.x, e.y);
      break;
    case T::Close:
      CloseRequested.Raise();
      break;
  }
}

}  // namespace kvx

/*
 * Runs the game's output window and its double-buffered picture, in a window or full screen. open
 * builds the window, the two buffers and the 3D device and makes this display the current one,
 * which the static lookups then hand to drawing code. A frame is drawn into the back buffer and
 * ended by Flip, which samples the pointer, draws the cursor, shows the picture and may clear for
 * the next frame. Resolution, Bitdepth and Fullscreen have to be set before open. The members in
 * the table below raise an error while the display is not open.
 */
#include "display/OutputDeviceClass_Display.h"

#include <algorithm>
#include <string>

#include "core/ClassRegistry.h"
#include "core/Clock.h"
#include "core/Error.h"
#include "display/ColorEffectBlend.h"
#include "display/ImageClass.h"
#include "display/SurfaceRoutines.h"
#include "display/ViewportClass.h"
#include "display/internal/BackgroundClear.h"
#include "display/internal/OptionalArguments.h"
#include "display/internal/Rounding.h"
#include "geometry/ColorClass.h"
#include "geometry/RectClass.h"
#include "input/InputDeviceClass_Keyboard.h"
#include "input/InputDeviceClass_Mouse.h"
#include "input/internal/InputDeviceControl.h"
#include "platform/DeviceGroupBase.h"
#include "platform/scene/Root.h"
#include "platform/surface/DrawingContext.h"
#include "platform/surface/Surface.h"
#include "platform/surface/SurfaceClipper.h"
#include "platform/surface/SurfacePlatform.h"
#include "platform/window/DragDropData.h"
#include "platform/window/Window.h"

namespace kvx {

KVX_DEFINE_MEMBERS(OutputDeviceClass_Display, Object) {
  using C = OutputDeviceClass_Display;
  return {
      EventMember<&C::Resize>(u"Resize"),
      EventMember<&C::Move>(u"Move"),
      EventMember<&C::OLEDragDrop>(u"OLEDragDrop"),
      EventMember<&C::OLEDragOver>(u"OLEDragOver"),
      EventMember<&C::CloseRequested>(u"CloseRequested"),
      Field<&C::DeviceGroup>(u"DeviceGroup"),
      Field<&C::Primarybuffer>(u"Primarybuffer"),
      Field<&C::BackBuffer>(u"BackBuffer"),
      Field<&C::ResolutionX>(u"ResolutionX"),
      Field<&C::ResolutionY>(u"ResolutionY"),
      Field<&C::ResolutionMidX>(u"ResolutionMidX"),
      Field<&C::ResolutionMidY>(u"ResolutionMidY"),
      Field<&C::Bitdepth>(u"Bitdepth"),
      Field<&C::Fullscreen>(u"Fullscreen"),
      Field<&C::ScreenViewport>(u"ScreenViewport"),
      Field<&C::FramesPerSecond>(u"FramesPerSecond"),
      Field<&C::BackbufferDC>(u"BackbufferDC"),
      Field<&C::Suspended>(u"Suspended"),
      Field<&C::InterfaceWindowRect>(u"InterfaceWindowRect"),
      Field<&C::MouseCursor>(u"MouseCursor"),
      Method<&C::SetRender3DMode>(u"SetRender3DMode"),
      Method<&C::Clear>(u"Clear"),
      Property<&C::GetMousePointer, &C::LetMousePointer>(u"MousePointer"),
      MethodOptional<&C::Flip, 1>(u"Flip"),
      Method<&C::SetBackgroundColor>(u"SetBackgroundColor"),
      Method<&C::OpenDraw>(u"OpenDraw"),
      Method<&C::CloseDraw>(u"CloseDraw"),
      Method<&C::CenterWindow>(u"CenterWindow"),
      Method<&C::LoadIcon>(u"LoadIcon"),
      Method<&C::GetScreenshot>(u"GetScreenshot"),
      Method<&C::CopyScreenshotToDC>(u"CopyScreenshotToDC"),
      Property<&C::GetSizeable, &C::LetSizeable>(u"Sizeable"),
      Property<&C::GetCaption, &C::LetCaption>(u"Caption"),
      ReadOnlyProperty<&C::hdc>(u"hdc"),
      ReadOnlyProperty<&C::hWnd>(u"hWnd"),
      Method<&C::Show>(u"Show"),
      Method<&C::Hide>(u"Hide"),
      Method<&C::SetWindowDimensions>(u"SetWindowDimensions"),
      Property<&C::GetCursorVisible, &C::LetCursorVisible>(u"CursorVisible"),
      MethodOptional<&C::FXBlt, 5>(u"FXBlt"),
      Method<&C::GetUniverseD3DFrame>(u"GetUniverseD3DFrame"),
  };
}
KVX_REGISTER_CLASS(OutputDeviceClass_Display)

namespace {

// The open display; set by OpenDisplay, cleared by CloseDisplay and by the display's end.
OutputDeviceClass_Display* gCurrent = nullptr;

// The view looks straight at the surface's memory and holds no pixels of its own. Pitch is in
// bytes and the view wants pixels: with two-byte pixels, a pitch of 1280 becomes 640.
scene::PixelView viewOf(Surface& s) {
  return scene::PixelView{s.Row(0), s.Width(), s.Height(), s.Pitch() / static_cast<Long>(sizeof(Surface::Pixel))};
}

namespace Style = WindowStyle;

}  // namespace

Ref<OutputDeviceClass_Display> CurrentDisplay() noexcept { return Ref<OutputDeviceClass_Display>(gCurrent); }

// For callers that hold no display: it looks at the current one, where requireOpen looks at this
// object. The back buffer is tested too, so the reference returned here can be drawn to.
OutputDeviceClass_Display& OutputDeviceClass_Display::RequireOpen(const char* caller) {
  if (!gCurrent || !gCurrent->BackBuffer) {
    ThrowError(ErrorNumber::ObjectVariableNotSet,
               std::string(caller) + ": no display is open (the devices are closed), so there is no back buffer");
  }
  return *gCurrent;
}

Surface& OutputDeviceClass_Display::RequireBackBuffer(const char* caller) { return *RequireOpen(caller).BackBuffer; }

InputDeviceClass_Mouse& OutputDeviceClass_Display::RequireMouse(const char* caller) {
  if (!gCurrent || !gCurrent->mouse_) {
    ThrowError(ErrorNumber::ObjectVariableNotSet, std::string(caller) + ": there is no mouse (the devices are closed)");
  }
  return *gCurrent->mouse_;
}

void OutputDeviceClass_Display::requireOpen(const char* caller) const {
  if (!IsOpen()) {
    ThrowError(ErrorNumber::ObjectVariableNotSet,
               std::string(caller) +
                   ": this display is not open (the devices were closed, or it is one of an earlier opening)");
  }
}

OutputDeviceClass_Display::OutputDeviceClass_Display() = default;

OutputDeviceClass_Display::~OutputDeviceClass_Display() {
  // gCurrent holds no reference, so it must not outlast the object. The test keeps the end of an
  // older display from clearing the entry of one opened since.
  if (gCurrent == this) gCurrent = nullptr;
}

// The window is made on first use and again after releaseOpenState has dropped it, so a reopened
// display gets a new window with its events wired up.
const Ref<Window>& OutputDeviceClass_Display::window() {
  if (!window_) makeWindow();
  return window_;
}

void OutputDeviceClass_Display::makeWindow() {
  window_ = Window::Create();
  window_->SetCaption(u"KVX");
  subscribeWindow();
  // These edges are the baseline that runWindow compares with to notice that the window has moved
  // or changed size.
  seenLeft_ = window_->Left();
  seenTop_ = window_->Top();
  seenRight_ = seenLeft_ + window_->Width();
  seenBottom_ = seenTop_ + window_->Height();
}

void OutputDeviceClass_Display::subscribeWindow() {
  Window& w = *window_;
  // Dropping the old subscriptions first keeps one event from being handled twice. The handlers
  // hold a plain this, so the list must be emptied when the display lets go of the window.
  windowEvents_.clear();
  windowEvents_.push_back(w.Resize.Subscribe([this] {
    recomputeInterfaceRect();
    // The rectangle is already up to date when the handlers run. One of them may close the
    // display, which drops window_, so the scales are worked out only if the window is still
    // there.
    if (!Resize.RaiseThenCheck([this] { return window_ != nullptr; })) return;
    const Long cw = window_->ClientWidth();
    const Long ch = window_->ClientHeight();
    // A minimised window has no client area; the pointer keeps the last scale until it returns.
    if (cw > 0) scaleX_ = static_cast<double>(ResolutionX) / cw;
    if (ch > 0) scaleY_ = static_cast<double>(ResolutionY) / ch;
  }));
  windowEvents_.push_back(w.Moved.Subscribe([this] { recomputeInterfaceRect(); }));
  windowEvents_.push_back(w.Click.Subscribe([this] {
    if (mouse_) InputDeviceControl::NoteClick(*mouse_);
  }));
  windowEvents_.push_back(w.DblClick.Subscribe([this] {
    if (mouse_) InputDeviceControl::NoteDoubleClick(*mouse_);
  }));
  windowEvents_.push_back(w.MouseDown.Subscribe([this](Long button, Long, Single x, Single y) {
    // The window reports one button as 4, which the mouse keeps under number 3. Anything still
    // outside 1..kButtons is ignored.
    const Long b = button == 4 ? 3 : button;
    if (!mouse_ || b < 1 || b > InputDeviceClass_Mouse::kButtons) return;
    // Client coordinates become picture coordinates: at a resolution of 640 in a client area 1280
    // wide, scaleX_ is 0.5 and a press at x = 300 arrives as 150.
    InputDeviceControl::PressButton(*mouse_, b, Nearest(scaleX_ * x), Nearest(scaleY_ * y));
  }));
  windowEvents_.push_back(w.MouseUp.Subscribe([this](Long button, Long, Single, Single) {
    const Long b = button == 4 ? 3 : button;
    if (!mouse_ || b < 1 || b > InputDeviceClass_Mouse::kButtons) return;
    InputDeviceControl::ReleaseButton(*mouse_, b);
  }));
  // Key numbers come from the window's own table (0..255); a keyboard refuses others.
  windowEvents_.push_back(w.KeyDown.Subscribe([this](Long code, Long) {
    if (keyboard_ && code >= 0 && code < InputDeviceClass_Keyboard::kKeys) {
      // The extra reference keeps the keyboard alive until the call returns, even if keyboard_ is
      // changed meanwhile.
      Ref<InputDeviceClass_Keyboard> keep = keyboard_;
      InputDeviceControl::PressKey(*keep, code);
    }
  }));
  windowEvents_.push_back(w.KeyUp.Subscribe([this](Long code, Long) {
    if (keyboard_ && code >= 0 && code < InputDeviceClass_Keyboard::kKeys) {
      Ref<InputDeviceClass_Keyboard> keep = keyboard_;
      InputDeviceControl::ReleaseKey(*keep, code);
    }
  }));
  windowEvents_.push_back(w.KeyPress.Subscribe([this](Long character) {
    if (keyboard_) InputDeviceControl::TypeCharacter(*keyboard_, character);
  }));
  // The window's drag events carry a shift mask; the display's carry the three keys apart.
  using DragEvent = Event<const Ref<DragDropData>&, Boolean, Boolean, Boolean>;
  // Both drag events share this forwarder. The inner keep holds the display, and with it the event
  // being raised, while handlers run. A mask with Shift and Control set arrives as True, True,
  // False.
  auto forwardDrag = [this](DragEvent& to) {
    return [this, &to](const Ref<DragDropData>& data, Long shift, Single, Single) {
      Ref<OutputDeviceClass_Display> keep(this);
      to.Raise(data, ToBoolean((shift & ShiftMask::Shift) != 0), ToBoolean((shift & ShiftMask::Control) != 0),
               ToBoolean((shift & ShiftMask::Alt) != 0));
    };
  };
  windowEvents_.push_back(w.OLEDragOver.Subscribe(forwardDrag(OLEDragOver)));
  windowEvents_.push_back(w.OLEDragDrop.Subscribe(forwardDrag(OLEDragDrop)));
  windowEvents_.push_back(w.CloseRequested.Subscribe([this] {
    Ref<OutputDeviceClass_Display> keep(this);
    Boolean cancel = kFalse;
    CloseRequested.Raise(cancel);
  }));
}

// Works out where on the screen the picture goes: from the origin to the resolution in full
// screen, otherwise the client area in screen coordinates. It must run again whenever the window
// moves or changes size, since both present and the pointer reading depend on it.
void OutputDeviceClass_Display::recomputeInterfaceRect() {
  if (Fullscreen != kFalse || !window_) {
    present_[0] = 0;
    present_[1] = 0;
    present_[2] = ResolutionX;
    present_[3] = ResolutionY;
  } else {
    const PixelRect r = window_->ClientRectOnScreen();
    present_[0] = r.left;
    present_[1] = r.top;
    present_[2] = r.right;
    present_[3] = r.bottom;
  }
  // The edges are kept twice: present uses the private copy, while runWindow subtracts this public
  // one from the cursor position.
  RectClass& i = *InterfaceWindowRect;
  i.Left = present_[0];
  i.Top = present_[1];
  i.Right = present_[2];
  i.Bottom = present_[3];
}

// Full screen keeps its borderless style, so nothing is done there. Otherwise the window ends up
// visible, even if it was hidden before.
void OutputDeviceClass_Display::applySizeableStyle() {
  if (!window_ || Fullscreen != kFalse) return;
  const std::uint32_t base = Style::Visible | Style::ClipSiblings | Style::ClipChildren | Style::Caption;
  window_->SetStyle(sizeable_ != kFalse ? base | Style::ThickFrame | Style::MinimizeBox | Style::MaximizeBox : base);
  window_->Hide();
  window_->Show();
}

Boolean OutputDeviceClass_Display::GetSizeable() const {
  requireOpen("OutputDeviceClass_Display.Sizeable");
  return sizeable_;
}

// In full screen the value is only stored. The next open replaces it with its own argument.
void OutputDeviceClass_Display::LetSizeable(Boolean Value) {
  requireOpen("OutputDeviceClass_Display.Sizeable");
  sizeable_ = Value != kFalse ? kTrue : kFalse;
  applySizeableStyle();
}

void OutputDeviceClass_Display::open(const String& Caption, Boolean sizeable) {
  // Closing first drops the old window, buffers and 3D objects, so what follows starts from an
  // empty state. surfaces_ and sceneRoot_ survive a close and are reused.
  if (IsOpen()) close();
  // Kept until the window is shown by the open, so it is not shown early.
  sizeable_ = sizeable != kFalse ? kTrue : kFalse;
  // Checked before anything is created: the buffers need at least one pixel each way. A display
  // that was open has already been closed by this point.
  if (ResolutionX < 1 || ResolutionY < 1) {
    ThrowError(ErrorNumber::InvalidArgument, "OutputDeviceClass_Display: the resolution " +
                                                 std::to_string(ResolutionX) + " x " + std::to_string(ResolutionY) +
                                                 " has no pixels");
  }
  try {
    if (!surfaces_) surfaces_ = SurfacePlatform::Create();
    if (!sceneRoot_) sceneRoot_ = MakeRef<scene::Root>();
    Window& w = *window();
    w.SetClientSize(ResolutionX, ResolutionY);
    ResolutionMidX = Nearest(ResolutionX * 0.5);
    ResolutionMidY = Nearest(ResolutionY * 0.5);
    w.SetCaption(Caption);
    w.Show();
    if (Fullscreen != kFalse) {
      // Remembered so that a later windowed open can put it back; 0 means that no style is saved.
      savedStyle_ = w.Style();
      w.SetStyle(Style::Popup | Style::Visible);
      w.SetTopmost(true);
      // The order matters: the window takes exclusive control, then the mode changes, and then the
      // primary surface is made with its attached back buffer, so that the two can be flipped.
      surfaces_->SetCooperativeLevel(window_, CooperativeLevel::Exclusive | CooperativeLevel::Fullscreen);
      surfaces_->SetDisplayMode(ResolutionX, ResolutionY, Bitdepth);
      Primarybuffer = surfaces_->CreatePrimarySurface(1);
      BackBuffer = Primarybuffer->GetAttachedSurface();
      recomputeInterfaceRect();
      Primarybuffer->Restore();
      BackBuffer->Restore();
    } else {
      if (savedStyle_ != 0) {
        w.SetStyle(savedStyle_);
        savedStyle_ = 0;
      }
      w.SetTopmost(false);
      surfaces_->RestoreDisplayMode();
      surfaces_->SetCooperativeLevel(window_, CooperativeLevel::Normal);
      // In a window the primary surface is the screen itself and cannot be flipped. The back
      // buffer is a separate surface that present copies over, and the clipper confines that copy
      // to the window.
      Primarybuffer = surfaces_->CreatePrimarySurface(0);
      BackBuffer = surfaces_->CreateOffscreenSurface(ResolutionX, ResolutionY);
      clipper_ = surfaces_->CreateClipper();
      clipper_->SetHWnd(window_);
      Primarybuffer->SetClipper(clipper_);
      // The style comes before centring because the frame changes the outer size, and the
      // rectangle is read last because centring moves the client area.
      applySizeableStyle();
      w.Center();
      recomputeInterfaceRect();
    }
    const Long cw = w.ClientWidth();
    const Long ch = w.ClientHeight();
    // A client area without pixels would mean a division by zero, so the scale falls back to 1.
    scaleX_ = cw > 0 ? static_cast<double>(ResolutionX) / cw : 1.0;
    scaleY_ = ch > 0 ? static_cast<double>(ResolutionY) / ch : 1.0;
    // Set once the buffers exist and before the first Flip, because Flip may draw MouseCursor, and
    // an image blit needs an open display.
    gCurrent = this;
    // Both buffers of a flipping pair start black.
    BackBuffer->Fill(0);
    // The flip must not clear here: clearing reads background_, which is made only further down.
    Flip(kFalse);
    BackBuffer->Fill(0);
    Flip(kFalse);
    background_ = SurfaceRoutines::MakeSurface(ResolutionX, ResolutionY, 0);
    // The 3D device draws directly into the back buffer's pixels, so it has to be pointed at them
    // again whenever a flip exchanges them.
    device_ = sceneRoot_->CreateDeviceFromSurface(viewOf(*BackBuffer));
    {
      // The universe is a root of its own, placed at the origin of the first root, which
      // is not needed afterwards.
      Ref<scene::Frame> first = sceneRoot_->CreateFrame(nullptr);
      universe_ = sceneRoot_->CreateFrame(nullptr);
      universe_->SetPosition(first.Get(), scene::Vec3{0, 0, 0});
    }
    rayFrame_ = sceneRoot_->CreateFrame(universe_);
    device_->SetQuality(true, true, static_cast<int>(kvxRenderModeConstants::RM_FLAT));
    device_->SetDither(false);
    ScreenViewport->ViewportRect->SetProperties(0, ResolutionY, 0, ResolutionX, 0, 0);
  } catch (...) {
    // A failure at any step undoes the steps before it, so the display is left closed and not half
    // open, and the caller still gets the error.
    releaseOpenState();
    throw;
  }
}

// Takes down whatever open has built, including a partly built state, so each member is tested
// before use. The 3D objects go before the back buffer they draw into, and the window goes last
// because the surface layer and the clipper were tied to it.
void OutputDeviceClass_Display::releaseOpenState() noexcept {
  rayFrame_ = nullptr;
  universe_ = nullptr;
  device_ = nullptr;
  background_ = nullptr;
  if (gCurrent == this) gCurrent = nullptr;
  // The drawing context has to be given back while the back buffer is still held. This covers an
  // OpenDraw that had no CloseDraw.
  if (BackBuffer && BackbufferDC != 0) BackBuffer->ReleaseDC();
  BackbufferDC = 0;
  try {
    if (surfaces_) {
      if (surfaces_->IsExclusive()) surfaces_->RestoreDisplayMode();
      surfaces_->SetCooperativeLevel(nullptr, CooperativeLevel::Normal);
    }
  } catch (...) {
    // Leaving the cooperative level cannot fail for the normal level; nothing to report.
  }
  clipper_ = nullptr;
  BackBuffer = nullptr;
  Primarybuffer = nullptr;
  // The subscriptions end before the window is hidden, so hiding it cannot call back into a
  // display that is being taken down.
  windowEvents_.clear();
  if (window_) {
    try {
      window_->Hide();
    } catch (...) {
      // The window ends next either way.
    }
  }
  window_ = nullptr;
}

void OutputDeviceClass_Display::close() {
  // A display that is not open has nothing to close, and its cursor count is not touched.
  if (!IsOpen()) {
    releaseOpenState();
    return;
  }
  // The cursor is switched through a static call and not through this window, so a cursor left
  // hidden would stay hidden after the display is gone.
  if (cursorVisible_ == kFalse) showCursor(kTrue);
  // Has to come before the release, which drops the primary surface and leaves exclusive mode.
  if (Fullscreen != kFalse && surfaces_) surfaces_->FlipToGDISurface();
  releaseOpenState();
}

void OutputDeviceClass_Display::SetRender3DMode(kvxRenderModeConstants RenderMode) {
  const auto mode = static_cast<Long>(RenderMode);
  // The mode is checked before the open state, so a bad number is reported as such even on a
  // closed display.
  if (mode < 1 || mode > 3) {
    ThrowError(ErrorNumber::InvalidArgument, "OutputDeviceClass_Display.SetRender3DMode: " + std::to_string(mode) +
                                                 " is not a render mode (RM_FLAT 1, RM_GOURAUD 2, RM_PHONG 3)");
  }
  requireOpen("OutputDeviceClass_Display.SetRender3DMode");
  device_->SetQuality(true, true, mode);
}

void OutputDeviceClass_Display::clearScreenViewport() {
  // The background has the size of the resolution, like the back buffer, so one rectangle fits
  // both. Only the screen viewport's area is handed over for clearing.
  ClearFromBackground(*BackBuffer, *background_, *ScreenViewport->ViewportRect);
}

void OutputDeviceClass_Display::Clear() {
  requireOpen("OutputDeviceClass_Display.Clear");
  clearScreenViewport();
}

Long OutputDeviceClass_Display::GetMousePointer() {
  requireOpen("OutputDeviceClass_Display.MousePointer");
  return window_->MousePointer();
}

void OutputDeviceClass_Display::LetMousePointer(Long Shape) {
  requireOpen("OutputDeviceClass_Display.MousePointer");
  window_->SetMousePointer(Shape);
}

// Runs at the start of each Flip: it samples the pointer and notices window moves. The result is
// false when a Move handler has closed the display, and the caller must then leave its buffers
// alone.
bool OutputDeviceClass_Display::runWindow() {
  Long cx = 0;
  Long cy = 0;
  window_->GetCursorPos(cx, cy);
  const RectClass& iwr = *InterfaceWindowRect;
  // From screen to picture coordinates: with the cursor at 500, a left edge of 100 and a scale of
  // 0.5, x becomes 200.
  const Long x = Nearest((static_cast<double>(cx) - iwr.Left) * scaleX_);
  const Long y = Nearest((static_cast<double>(cy) - iwr.Top) * scaleY_);
  // The mouse keeps the position within 1..resolution - 1 and runs the drag start.
  if (mouse_) InputDeviceControl::SamplePointer(*mouse_, x, y, ResolutionX, ResolutionY);
  const Long left = window_->Left();
  const Long top = window_->Top();
  const Long right = left + window_->Width();
  const Long bottom = top + window_->Height();
  // Any changed edge counts, so a change of size raises Move as well. The event is raised from
  // here and not from the window's own Moved event, so several moves between two flips give one
  // Move.
  if (left != seenLeft_ || top != seenTop_ || right != seenRight_ || bottom != seenBottom_) {
    // Stored before the event is raised, so a handler that calls Flip does not raise the same move
    // again.
    seenLeft_ = left;
    seenTop_ = top;
    seenRight_ = right;
    seenBottom_ = bottom;
    recomputeInterfaceRect();
    return Move.RaiseThenCheck([this] { return IsOpen(); });
  }
  return true;
}

void OutputDeviceClass_Display::present() {
  // Fullscreen is read afresh for each picture, so it has to keep the value it had when open made
  // the buffers: only the full screen primary has a buffer to flip with.
  if (Fullscreen != kFalse) {
    Primarybuffer->Flip();
    // The flip exchanged the two buffers' pixels: the 3D device draws where the back
    // buffer's are now, not into the picture on show.
    if (device_) device_->SetTarget(viewOf(*BackBuffer));
  } else {
    const PixelRect dest{present_[0], present_[1], present_[2], present_[3]};
    // With no source rectangle the whole back buffer is copied, stretched when the client area
    // differs from the resolution.
    Primarybuffer->Blt(&dest, *BackBuffer, nullptr, 0);
  }
}

void OutputDeviceClass_Display::countFrame() {
  ++frameCounter_;
  const double now = Clock::Now();
  // FramesPerSecond changes only on the first flip after the period has run out, and keeps its
  // value until then. That flip also opens the next period, which is why the counter restarts at
  // 1, and the new end is counted from now and not from the old end.
  if (now > frameEnd_) {
    FramesPerSecond = frameCounter_;
    frameCounter_ = 1;
    frameEnd_ = now + 1;
  }
}

void OutputDeviceClass_Display::Flip(Boolean ClearBackbuffer) {
  requireOpen("OutputDeviceClass_Display.Flip");
  // A Move handler may drop the last outside reference to the display; this one keeps it alive
  // until Flip returns.
  Ref<OutputDeviceClass_Display> keep(this);
  // The pointer is sampled before the cursor is drawn, so the cursor appears at the position read
  // for this frame.
  if (!runWindow()) return;
  if (MouseCursor) {
    // Drawn last, so it lies over the frame. It goes into the back buffer itself, so in a window,
    // without clearing, its pixels are still there for the next frame.
    MouseCursor->OutBlt(ScreenViewport, mouse_ ? mouse_->X : 0, mouse_ ? mouse_->Y : 0, kTrue);
  }
  present();
  // Clearing waits until the picture has been shown, and prepares the back buffer for the next
  // frame.
  if (ClearBackbuffer != kFalse) clearScreenViewport();
  countFrame();
}

void OutputDeviceClass_Display::SetBackgroundColor(Long NewColor) {
  requireOpen("OutputDeviceClass_Display.SetBackgroundColor");
  // Only the stored background changes. The new colour appears with the next Clear or the next
  // Flip that clears.
  background_ = SurfaceRoutines::MakeSurface(ResolutionX, ResolutionY, NewColor);
}

void OutputDeviceClass_Display::OpenDraw() {
  requireOpen("OutputDeviceClass_Display.OpenDraw");
  // A handle other than 0 marks the context as taken; CloseDraw and releaseOpenState go by it when
  // they give it back.
  BackbufferDC = BackBuffer->GetDC()->Handle();
}

void OutputDeviceClass_Display::CloseDraw() {
  requireOpen("OutputDeviceClass_Display.CloseDraw");
  if (BackbufferDC != 0) BackBuffer->ReleaseDC();
  BackbufferDC = 0;
}

void OutputDeviceClass_Display::CenterWindow() {
  requireOpen("OutputDeviceClass_Display.CenterWindow");
  window_->Center();
}

void OutputDeviceClass_Display::LoadIcon(const String& IconFilename) {
  requireOpen("OutputDeviceClass_Display.LoadIcon");
  if (IconFilename.empty()) return;
  window_->SetIconFromFile(IconFilename);
}

// Reads the back buffer, so it has to be called before a Flip that clears in order to catch the
// finished frame. CopyScreenshotToDC reads the primary buffer instead.
Ref<ImageClass> OutputDeviceClass_Display::GetScreenshot(const Ref<RectClass>& GetRect) {
  if (!GetRect) ThrowNothing("GetRect");
  requireOpen("OutputDeviceClass_Display.GetScreenshot");
  Surface& back = *BackBuffer;
  // The whole back buffer seen as an image, then the section cut from it (a copy).
  auto whole = MakeRef<ImageClass>();
  // The temporary image shares the back buffer, so no pixels are copied until the section is cut.
  whole->DXSurface = Ref<Surface>(&back);
  whole->Width = ResolutionX;
  whole->Height = ResolutionY;
  return whole->GetSection(GetRect);
}

void OutputDeviceClass_Display::CopyScreenshotToDC(Long DestDC) {
  requireOpen("OutputDeviceClass_Display.CopyScreenshotToDC");
  DrawingContext& dest = DrawingContext::FromHandle(DestDC);
  Ref<DrawingContext> source = Primarybuffer->GetDC();
  try {
    dest.StretchBlt(0, 0, ResolutionX, ResolutionY, *source, 0, 0, ResolutionX, ResolutionY, RasterOp::SrcCopy);
  } catch (...) {
    // The primary buffer's context is given back on failure too; otherwise it would stay taken
    // after the error.
    Primarybuffer->ReleaseDC();
    throw;
  }
  Primarybuffer->ReleaseDC();
}

String OutputDeviceClass_Display::GetCaption() {
  requireOpen("OutputDeviceClass_Display.Caption");
  return window_->Caption();
}

void OutputDeviceClass_Display::LetCaption(const String& Value) {
  requireOpen("OutputDeviceClass_Display.Caption");
  window_->SetCaption(Value);
}

Long OutputDeviceClass_Display::hdc() {
  requireOpen("OutputDeviceClass_Display.hdc");
  return window_->Hdc();
}

Long OutputDeviceClass_Display::hWnd() {
  requireOpen("OutputDeviceClass_Display.hWnd");
  return window_->Handle();
}

void OutputDeviceClass_Display::Show() {
  requireOpen("OutputDeviceClass_Display.Show");
  window_->Show();
}

void OutputDeviceClass_Display::Hide() {
  requireOpen("OutputDeviceClass_Display.Hide");
  window_->Hide();
}

// The resolution and the buffers stay as they are. In a window the picture is stretched to the new
// client area, and the window's Resize handler adjusts the pointer scale to match.
void OutputDeviceClass_Display::SetWindowDimensions(Long Width, Long Height) {
  requireOpen("OutputDeviceClass_Display.SetWindowDimensions");
  window_->SetClientSize(Width, Height);
}

Boolean OutputDeviceClass_Display::GetCursorVisible() const {
  requireOpen("OutputDeviceClass_Display.CursorVisible");
  return cursorVisible_;
}

void OutputDeviceClass_Display::LetCursorVisible(Boolean Value) {
  requireOpen("OutputDeviceClass_Display.CursorVisible");
  showCursor(Value);
}

// Shared by the property and by close. Any value other than kFalse is stored as kTrue.
void OutputDeviceClass_Display::showCursor(Boolean visible) {
  cursorVisible_ = visible != kFalse ? kTrue : kFalse;
  Window::ShowCursor(cursorVisible_ != kFalse);
}

// The result lands in the back buffer and is seen after the next Flip. A missing surface or
// rectangle is an error, while ColorEffects may be left out and is then passed on as null.
void OutputDeviceClass_Display::FXBlt(Long DestLeft, Long DestTop, const Ref<Surface>& SourceSurface,
                                      const Ref<RectClass>& SourceRect, const Ref<ColorClass>& ColorEffects) {
  if (!SourceSurface) ThrowNothing("SourceSurface");
  if (!SourceRect) ThrowNothing("SourceRect");
  requireOpen("OutputDeviceClass_Display.FXBlt");
  const PixelRect src{SourceRect->Left, SourceRect->Top, SourceRect->Right, SourceRect->Bottom};
  ColorEffectBlend::Apply(*BackBuffer, DestLeft, DestTop, *SourceSurface, src, ColorEffects.Get(), 0);
}

void OutputDeviceClass_Display::GetUniverseD3DFrame(Ref<scene::Frame>& UnivFrame) {
  requireOpen("OutputDeviceClass_Display.GetUniverseD3DFrame");
  // The caller shares the display's own frame and does not get a copy. Each open makes a new
  // universe, so the frame has to be fetched again after a reopening.
  UnivFrame = universe_;
}

}  // namespace kvx

// The display device: the engine's screen. It owns one top-level window (windowed, centred,
// client area exactly the resolution; or full screen at the resolution), a primary surface
// and one back buffer that all 2D drawing and 3D rendering go into, a background surface
// that viewports clear from, and the 3D device with the universe frame and the ray frame.
// Flip presents the back buffer once per frame, counts frames per second and draws the
// cursor image; the window's mouse and keyboard events are forwarded to the input devices.
//
// Lifetime: the device group creates the display, hands it its input devices, opens it and
// closes it (display/internal/DisplayControl.h); the surfaces, the 3D device and the frames
// exist only while it is open, and the window is made again at the next open. Every opening
// of the group makes a new display: one kept from an earlier opening stays closed. The open
// display is the process's current one (CurrentDisplay), whose back buffer every blit and
// drawing call of viewports and images targets; the display's own operations work on
// itself.
//
// Events: a handler may close the devices; the operation that raised the event then ends
// there (a Flip whose Move handler closed the devices presents nothing).
//
// Errors: 91 for every operation of a display that is not open (closed, never opened, or
// kept from an earlier opening of its group) and for a missing object argument; 5 for a
// render mode outside kvxRenderModeConstants; platform failures pass to the caller.
#pragma once

#include <cstdint>
#include <vector>

#include "core/AutoRef.h"
#include "core/Event.h"
#include "core/MemberTable.h"
#include "core/Object.h"
#include "core/Subscription.h"
#include "core/WeakRef.h"
#include "display/kvxRenderModeConstants.h"

namespace kvx {

class ColorClass;
class DeviceGroupBase;
class DragDropData;
class ImageClass;
class InputDeviceClass_Keyboard;
class InputDeviceClass_Mouse;
class RectClass;
class Surface;
class SurfaceClipper;
class SurfacePlatform;
class ViewportClass;
class Window;
namespace scene {
class Device;
class Frame;
class Root;
}  // namespace scene

class OutputDeviceClass_Display : public Object {
  KVX_OBJECT(OutputDeviceClass_Display)

 public:
  OutputDeviceClass_Display();
  ~OutputDeviceClass_Display() override;

  WeakRef<DeviceGroupBase> DeviceGroup;  // the owning group, set by it while it holds the display
  Ref<Surface> Primarybuffer;
  Ref<Surface> BackBuffer;
  Long ResolutionX = 0;
  Long ResolutionY = 0;
  Long ResolutionMidX = 0;
  Long ResolutionMidY = 0;
  Integer Bitdepth = 0;
  Boolean Fullscreen = kFalse;
  AutoRef<ViewportClass> ScreenViewport;
  Long FramesPerSecond = 0;
  Long BackbufferDC = 0;
  Boolean Suspended = kFalse;  // for the game; nothing here reads it
  AutoRef<RectClass> InterfaceWindowRect;
  Ref<ImageClass> MouseCursor;

  // Solid fill, lights on, and the shading of the mode (see kvxRenderModeConstants).
  void SetRender3DMode(kvxRenderModeConstants RenderMode);
  void Clear();
  Long GetMousePointer();
  void LetMousePointer(Long Shape);
  // Samples the pointer, draws the cursor image, presents the back buffer (stretched over
  // the client area), clears it when asked, and counts the frame.
  void Flip(Boolean ClearBackbuffer = kFalse);
  void SetBackgroundColor(Long NewColor);
  void OpenDraw();
  void CloseDraw();
  void CenterWindow();
  void LoadIcon(const String& IconFilename);
  // A section of the back buffer as a new image.
  Ref<ImageClass> GetScreenshot(const Ref<RectClass>& GetRect);
  // The primary's top-left ResolutionX x ResolutionY pixels copied to (0, 0) of DestDC.
  void CopyScreenshotToDC(Long DestDC);
  Boolean GetSizeable() const;
  void LetSizeable(Boolean Value);
  String GetCaption();
  void LetCaption(const String& Value);
  Long hdc();
  Long hWnd();
  void Show();
  void Hide();
  // The window's client area becomes Width x Height pixels.
  void SetWindowDimensions(Long Width, Long Height);
  Boolean GetCursorVisible() const;
  void LetCursorVisible(Boolean Value);
  // The colour-effect blend of a source rectangle onto the back buffer, clipped to it.
  void FXBlt(Long DestLeft, Long DestTop, const Ref<Surface>& SourceSurface, const Ref<RectClass>& SourceRect,
             const Ref<ColorClass>& ColorEffects = {});
  void GetUniverseD3DFrame(Ref<scene::Frame>& UnivFrame);

  Event<> Resize{this};
  Event<> Move{this};
  // Data, ControlKey_Shift, ControlKey_Control, ControlKey_Alt.
  Event<const Ref<DragDropData>&, Boolean, Boolean, Boolean> OLEDragDrop{this};
  Event<const Ref<DragDropData>&, Boolean, Boolean, Boolean> OLEDragOver{this};
  // Cancel (by reference, false at the raise): the user asked to close the window (its
  // close button). Handlers run in subscription order and each sees what the earlier ones
  // set; a handler sets Cancel to keep the window. The display itself closes nothing either
  // way: what ending means is the game's to decide.
  Event<Boolean&> CloseRequested{this};

  // ---- for the engine's own classes (the device group's part is DisplayControl) ----

  const Ref<InputDeviceClass_Mouse>& Mouse() const noexcept { return mouse_; }
  const Ref<InputDeviceClass_Keyboard>& Keyboard() const noexcept { return keyboard_; }
  bool IsOpen() const noexcept { return static_cast<bool>(BackBuffer); }
  const Ref<scene::Device>& Device3D() const noexcept { return device_; }
  const Ref<scene::Frame>& UniverseFrame() const noexcept { return universe_; }
  const Ref<scene::Frame>& RayFrame() const noexcept { return rayFrame_; }
  const Ref<Surface>& BackgroundSurface() const noexcept { return background_; }

  // The current display, open; error 91 naming the caller otherwise.
  static OutputDeviceClass_Display& RequireOpen(const char* caller);
  static Surface& RequireBackBuffer(const char* caller);
  // The mouse of the current display; error 91 when the devices are not open.
  static InputDeviceClass_Mouse& RequireMouse(const char* caller);

 private:
  friend class DisplayControl;

  void open(const String& caption, Boolean sizeable);
  void close();
  const Ref<Window>& window();
  // This display, open: what every operation asks first. Error 91 naming the caller for a
  // display that is closed, whether or not another one is open now.
  void requireOpen(const char* caller) const;
  void showCursor(Boolean visible);
  void makeWindow();
  void subscribeWindow();
  void applySizeableStyle();
  void recomputeInterfaceRect();
  // The per-Flip pointer sampling; false when a Move handler closed this display.
  bool runWindow();
  // The ScreenViewport's rectangle of this display's back buffer from its background.
  void clearScreenViewport();
  void present();
  void countFrame();
  void releaseOpenState() noexcept;

  Ref<Window> window_;
  std::vector<Subscription> windowEvents_;
  Ref<SurfacePlatform> surfaces_;
  Ref<scene::Root> sceneRoot_;
  Ref<SurfaceClipper> clipper_;
  Ref<Surface> background_;
  Ref<scene::Device> device_;
  Ref<scene::Frame> universe_;
  Ref<scene::Frame> rayFrame_;
  Ref<InputDeviceClass_Mouse> mouse_;
  Ref<InputDeviceClass_Keyboard> keyboard_;

  Long present_[4] = {0, 0, 0, 0};  // left, top, right, bottom
  Boolean cursorVisible_ = kFalse;
  Boolean sizeable_ = kFalse;
  std::uint32_t savedStyle_ = 0;
  Long frameCounter_ = 0;
  double frameEnd_ = 0;
  // What the window keeps between events: the mouse scale from client to resolution
  // pixels and the outer geometry last seen.
  double scaleX_ = 1;
  double scaleY_ = 1;
  Long seenLeft_ = 0;
  Long seenTop_ = 0;
  Long seenRight_ = 0;
  Long seenBottom_ = 0;
};

// The open display of the process, Nothing while none is open.
Ref<OutputDeviceClass_Display> CurrentDisplay() noexcept;

}  // namespace kvx

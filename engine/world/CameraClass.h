// CameraClass: looks at the world from its own body and renders the scene into its viewport.
// The environment makes cameras while the display is open, runs them each cycle (following a
// body: a fixed offset in that body's frame, an orientation added to its own, closing the
// gap by FollowDivFactor each Run) and renders those that are on.
//
// A moved or resized viewport takes effect over two renders: the first only reconfigures the
// scene viewport and draws nothing, the next draws.
#pragma once

#include "containers/PropertyGroupClass.h"
#include "core/AutoRef.h"
#include "core/MemberTable.h"
#include "core/Object.h"
#include "core/Subscription.h"
#include "display/ViewportClass.h"
#include "extensions/ExtentionContainerClass.h"
#include "geometry/Orientation3DClass.h"
#include "geometry/Point3DClass.h"
#include "physics/BodyClass.h"

namespace kvx {

class RayClass;
namespace scene {
class Frame;
class Viewport;
}  // namespace scene

enum kvxCameraFollowConstants : Long {
  CamFollowMode_None = 0,
  CamFollowMode_KeepWithinView = 1,
  CamFollowMode_SmoothCenter = 2,
  CamFollowMode_ImmediateCenter = 3,
};

class CameraClass : public Object {
  KVX_OBJECT(CameraClass)

 public:
  // A camera whose extension container knows it as its owner. Error 91, naming the display,
  // when no display is open: a camera draws with the display's 3D device.
  static Ref<CameraClass> Create();

  CameraClass();
  ~CameraClass() override;

  Ref<ExtentionContainerClass> Extention;
  AutoRef<ViewportClass> Viewport;  // the whole screen unless the game sets another
  AutoRef<PropertyGroupClass> Properties;
  AutoRef<BodyClass> Body;
  Ref<BodyClass> FollowBody;
  Single FollowDivFactor = 1;  // 1 lands on the target at once, 0.25 closes a quarter a Run
  AutoRef<Point3DClass> FollowRelativePosition;
  AutoRef<Orientation3DClass> FollowRelativeOrientation;  // 0, 0, 0 at creation
  Boolean IsOn = kTrue;

  // The back clipping distance. Error 5 unless it lies beyond the front plane (1).
  void SetMaxDepth(Single NewMax);
  // Follows FollowBody (when set), then runs Body.
  void Run();
  // Places the camera frame from Body and renders the scene into the viewport, or, when the
  // viewport moved or changed size, reconfigures and draws nothing this time. Error 91 on a
  // released camera.
  void Render();
  // A ray from the camera through a point of the viewport (X, Y in viewport pixels): Update
  // on it picks what shows at that pixel. The point itself is overwritten with the scene
  // viewport's inverse transform of (Y, Z, X, 1), taken back to world axes.
  Ref<RayClass> CreateRayFromViewportPoint(const Ref<Point3DClass>& ViewportRelativePoint);
  // The scene viewport's transform of (X, Y, Z) taken as scene axes: screen x and y (not
  // divided by w) and the depth value.
  Ref<Point3DClass> GetViewportPixelFromWorldPoint(const Ref<Point3DClass>& Point3D);

  // The release step (environment's DestroyCamera, the device group closing or shutting
  // down): the scene viewport and the camera frame go, the extension is terminated. Runs
  // once; later calls do nothing.
  void ReleaseStep();
  bool IsReleased() const noexcept { return !sceneViewport_; }

  // The camera's own scene objects, empty once released.
  const Ref<scene::Frame>& CameraFrame() const noexcept { return frame_; }
  const Ref<scene::Viewport>& SceneViewport() const noexcept { return sceneViewport_; }

 private:
  scene::Viewport& requireViewport(const char* caller) const;
  void placeFrame();

  Ref<scene::Frame> frame_;
  Ref<scene::Viewport> sceneViewport_;
  Subscription closed_, shuttingDown_;
};

}  // namespace kvx

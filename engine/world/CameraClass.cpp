/*
 * Ties a camera's body to a frame and viewport of the 3D scene. Run moves the body, optionally
 * after another body; Render copies the body's pose to the scene frame and draws through the
 * viewport. Screen points become rays and world points become viewport coordinates through that
 * same viewport. The scene objects last from construction until ReleaseStep, which the device
 * group's events trigger; after that, the methods that need the viewport raise an error.
 */
#include "world/CameraClass.h"

#include <cmath>

#include "core/ClassRegistry.h"
#include "display/OutputDeviceClass_Display.h"
#include "geometry/RectClass.h"
#include "geometry/Vector3DClass.h"
#include "platform/DeviceGroupBase.h"
#include "platform/scene/Frame.h"
#include "platform/scene/Viewport.h"
#include "world/RayClass.h"

namespace kvx {

namespace {
// Goes through Create and not the bare constructor, so that a camera made by class name also has
// its extension container's parent set.
const detail::ClassRegistration registration(u"CameraClass", [] { return ObjectRef(CameraClass::Create()); });
}  // namespace

Ref<CameraClass> CameraClass::Create() {
  Ref<CameraClass> camera = MakeRef<CameraClass>();
  camera->Extention->SetParentObject(camera);
  return camera;
}

CameraClass::CameraClass() : Extention(MakeRef<ExtentionContainerClass>()) {
  // Asked for first, as the scene frame and the viewport below are built from the display's
  // universe frame and 3D device.
  OutputDeviceClass_Display& display = OutputDeviceClass_Display::RequireOpen("CameraClass");
  // Added to the followed body's angles, so it starts at no turn at all (a new orientation
  // would add a level pitch of 90).
  auto relative = MakeRef<Orientation3DClass>();
  relative->setRaw(0, 0, 0);
  FollowRelativeOrientation = relative;
  frame_ = MakeRef<scene::Frame>();
  display.UniverseFrame()->AddChild(frame_);
  const RectClass& r = *Viewport->ViewportRect;
  sceneViewport_ = MakeRef<scene::Viewport>(display.Device3D(), frame_, r.Left, r.Top, r.LengthX(), r.LengthY());
  if (const Ref<DeviceGroupBase> group = CurrentDeviceGroupBase()) {
    // Both callbacks capture a bare this, which does not keep the camera alive, so the
    // subscriptions must not outlast it.
    closed_ = group->Closed.Subscribe([this] { ReleaseStep(); });
    shuttingDown_ = group->ShuttingDown.Subscribe([this] { ReleaseStep(); });
  }
  // Must follow the creation of sceneViewport_, since SetMaxDepth raises an error without one.
  SetMaxDepth(99999);
}

CameraClass::~CameraClass() {
  // After ReleaseStep frame_ is null and the frame has already left its parent, so this step is
  // skipped.
  if (frame_)
    if (scene::Frame* parent = frame_->GetParent()) parent->DeleteChild(frame_.Get());
  // The container may outlive this camera in a game's hands; it must not name a dead owner.
  if (Extention) Extention->SetParentObject(nullptr);
}

scene::Viewport& CameraClass::requireViewport(const char* caller) const {
  if (!sceneViewport_) {
    ThrowError(ErrorNumber::ObjectVariableNotSet,
               std::string("CameraClass.") + caller + ": the camera was released (its display closed); make a new one");
  }
  return *sceneViewport_;
}

void CameraClass::SetMaxDepth(Single NewMax) { requireViewport("SetMaxDepth").SetBack(NewMax); }

void CameraClass::Run() {
  if (FollowBody) {
    const BodyClass& target = *FollowBody;
    // Works on a copy, so the stored offset is not turned further on each cycle. The offset is
    // rotated before the target's position is added; the other way round, the target's world
    // position would be rotated too.
    auto p = FollowRelativePosition->CreateDuplicate();
    auto v = MakeRef<Vector3DClass>();
    v->AddOrientation(target.Orientation);
    p->Rotate(v);
    auto o = MakeRef<Orientation3DClass>();
    const Orientation3DClass &to = *target.Orientation, &rel = *FollowRelativeOrientation;
    // Angles are added one by one with no wrap here: a target yaw of 350 and a relative yaw of 20
    // pass 370 to setRaw.
    o->setRaw(to.GetPitch() + rel.GetPitch(), to.GetYaw() + rel.GetYaw(), to.GetRoll() + rel.GetRoll());
    p->AddPoint(target.Position);
    Body->Position->DivTowardsPoint(p, FollowDivFactor);
    Body->Orientation->DivTowardsOrientation(o, FollowDivFactor);
  }
  Body->Run();
}

// Run changes Body but not the scene frame, so Render and CreateRayFromViewportPoint call this
// before they use the viewport.
void CameraClass::placeFrame() {
  const Orientation3DClass& o = *Body->Orientation;
  const Point3DClass& p = *Body->Position;
  frame_->PlaceFromOrientation(frame_->GetParent(), o.GetPitch(), o.GetYaw(), o.GetRoll(), p.X, p.Y, p.Z);
}

void CameraClass::Render() {
  Ref<CameraClass> keep(this);
  scene::Viewport& vp = requireViewport("Render");
  placeFrame();
  const RectClass& r = *Viewport->ViewportRect;
  const Long w = r.LengthX(), h = r.LengthY();
  // A call that finds the rectangle moved or resized just reconfigures the viewport;
  // ClearAndRender waits for a later call in which the two agree.
  if (vp.GetX() == r.Left && vp.GetY() == r.Top && vp.GetWidth() == w && vp.GetHeight() == h) {
    if (scene::Frame* universe = frame_->GetScene())
      vp.ClearAndRender(*universe);
    else
      vp.Clear();
  } else {
    vp.Configure(r.Left, r.Top, w, h);
  }
}

Ref<RayClass> CameraClass::CreateRayFromViewportPoint(const Ref<Point3DClass>& ViewportRelativePoint) {
  if (!ViewportRelativePoint) ThrowNothing("CreateRayFromViewportPoint was given Nothing instead of a point");
  scene::Viewport& vp = requireViewport("CreateRayFromViewportPoint");
  // The caller's point is both input and output: its coordinates are overwritten near the end, so
  // the pixel position has to be taken from it before that.
  Point3DClass& point = *ViewportRelativePoint;
  placeFrame();

  // Through the middle of the pixel, from the camera's position.
  const float sx = static_cast<float>(vp.GetX()) + point.X + 0.5f;
  // With the viewport's top at 20 and point.Y at 5 this gives 25.5, the middle of pixel row 25.
  const float sy = static_cast<float>(vp.GetY()) + point.Y + 0.5f;
  const scene::Vec3 eye = frame_->GetPosition(frame_->GetParent());
  const scene::Vec3 onFront = vp.InverseTransform({sx, sy, 0, 1});
  const scene::Vec3 d = onFront - eye;
  // Back to world axes (X = scene z, Y = scene x, Z = scene y), then the angles of our
  // convention: forward = (sin yaw sin pitch, -cos yaw sin pitch, cos pitch).
  const double fx = d.z, fy = d.x, fz = d.y;
  const double len = std::sqrt(fx * fx + fy * fy + fz * fz);
  auto ray = MakeRef<RayClass>();
  BodyClass& body = *ray->Body;
  body.Position->EqualPoint(Body->Position);
  // A zero length gives no direction and would divide by zero below; the ray then keeps the
  // orientation its body was made with.
  if (len > 0) {
    constexpr double kDegrees = 57.295779513082320876;
    // Rounding can push the quotient just past 1 or -1, where acos gives NaN, hence the clamp.
    const double pitch = std::acos(std::clamp(fz / len, -1.0, 1.0)) * kDegrees;
    // A direction of (1, 0, 0) gives pitch 90 and yaw 90; (-1, 0, 0) gives yaw -90, which the next
    // line turns into 270.
    double yaw = std::atan2(fx, -fy) * kDegrees;
    if (yaw < 0) yaw += 360;
    body.Orientation->setRaw(static_cast<Single>(pitch), static_cast<Single>(yaw), 0);
  }

  const scene::Vec3 back = vp.InverseTransform({point.Y, point.Z, point.X, 1});
  point.X = back.y;
  point.Y = back.z;
  point.Z = back.x;
  return ray;
}

Ref<Point3DClass> CameraClass::GetViewportPixelFromWorldPoint(const Ref<Point3DClass>& Point3D) {
  if (!Point3D) ThrowNothing("GetViewportPixelFromWorldPoint was given Nothing instead of a point");
  const scene::Vec4 t =
      requireViewport("GetViewportPixelFromWorldPoint").Transform({Point3D->X, Point3D->Y, Point3D->Z});
  return MakeRef<Point3DClass>(t.x, t.y, t.z);
}

void CameraClass::ReleaseStep() {
  // Either event may come after the other has done the work; with both members null there is
  // nothing left to release.
  if (!sceneViewport_ && !frame_) return;
  Ref<CameraClass> keep(this);  // the group's event may hold the last reference
  closed_.Reset();
  shuttingDown_.Reset();
  sceneViewport_ = nullptr;
  if (frame_) {
    if (scene::Frame* parent = frame_->GetParent()) parent->DeleteChild(frame_.Get());
    frame_ = nullptr;
  }
  // Done last, with the scene members already null: if Terminate leads back here, the check at the
  // top returns at once, and a call to Render from it gets the released-camera error.
  if (Extention && Extention->HasObject() != kFalse) {
    Extention->Terminate();
    Extention->ExtentionObject = nullptr;
  }
}

KVX_DEFINE_MEMBERS(CameraClass, Object) {
  using C = CameraClass;
  return {
      Field<&C::Extention>(u"Extention"),
      Field<&C::Viewport>(u"Viewport"),
      Field<&C::Properties>(u"Properties"),
      Field<&C::Body>(u"Body"),
      Field<&C::FollowBody>(u"FollowBody"),
      Field<&C::FollowDivFactor>(u"FollowDivFactor"),
      Field<&C::FollowRelativePosition>(u"FollowRelativePosition"),
      Field<&C::FollowRelativeOrientation>(u"FollowRelativeOrientation"),
      Field<&C::IsOn>(u"IsOn"),
      Method<&C::SetMaxDepth>(u"SetMaxDepth"),
      Method<&C::Run>(u"Run"),
      Method<&C::Render>(u"Render"),
      Method<&C::CreateRayFromViewportPoint>(u"CreateRayFromViewportPoint"),
      Method<&C::GetViewportPixelFromWorldPoint>(u"GetViewportPixelFromWorldPoint"),
  };
}

}  // namespace kvx

#include "world/RayClass.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/ClassRegistry.h"
#include "display/OutputDeviceClass_Display.h"
#include "geometry/Vector3DClass.h"
#include "platform/scene/Frame.h"
#include "platform/scene/MeshBuilder.h"
#include "platform/scene/PickRecord.h"
#include "visuals/VisualSetInstanceClass.h"
#include "world/internal/DecalPick.h"
#include "world/internal/RayEntities.h"

namespace kvx {

namespace {

// Hides the source entity's visual for the trace and shows it again however the trace ends.
class HiddenWhileTracing {
 public:
  explicit HiddenWhileTracing(Ref<VisualSetInstanceClass> visual) : visual_(std::move(visual)) {
    if (visual_) visual_->SetTemporaryInvisible();
  }
  ~HiddenWhileTracing() {
    if (!visual_) return;
    try {
      visual_->SetTemporaryVisible();
    } catch (...) {  // NOLINT(bugprone-empty-catch): a template edited mid-trace; nothing to show
    }
  }
  HiddenWhileTracing(const HiddenWhileTracing&) = delete;
  HiddenWhileTracing& operator=(const HiddenWhileTracing&) = delete;

 private:
  Ref<VisualSetInstanceClass> visual_;
};

// The orientation of a direction given in scene axes, as GetOrientation of the engine vector.
// Rays meet the same few faces again and again, and the arc cosines cost more than the rest of
// a hit: the angles of recent directions are kept, found again by their exact bits.
void orientationOf(scene::Vec3 n, Orientation3DClass& out) {
  // Four ways per set, the oldest one given up: a terrain's few hundred faces then all stay
  // (with two ways, the few sets that three of them share kept losing one).
  constexpr int kWays = 4;
  struct Set {
    std::uint32_t bits[kWays][3];
    Single angles[kWays][3];  // pitch, yaw, roll
    int used;                 // ways filled, newest first
  };
  constexpr std::size_t kSets = 1024;
  thread_local std::array<Set, kSets> kept{};
  const std::uint32_t bits[3] = {std::bit_cast<std::uint32_t>(n.x), std::bit_cast<std::uint32_t>(n.y),
                                 std::bit_cast<std::uint32_t>(n.z)};
  const std::uint32_t mix = (bits[0] * 0x9E3779B1u) ^ (bits[1] * 0x85EBCA77u) ^ (bits[2] * 0xC2B2AE3Du);
  Set& set = kept[(mix ^ (mix >> 16)) % kSets];
  for (int w = 0; w < set.used; ++w) {
    const std::uint32_t* k = set.bits[w];
    if (k[0] == bits[0] && k[1] == bits[1] && k[2] == bits[2]) {
      out.setRaw(set.angles[w][0], set.angles[w][1], set.angles[w][2]);
      return;
    }
  }
  Vector3DClass v(n.z, n.x, n.y);
  const Ref<Orientation3DClass> o = v.GetOrientation();
  for (int w = kWays - 1; w > 0; --w) {
    std::memcpy(set.bits[w], set.bits[w - 1], sizeof set.bits[w]);
    std::memcpy(set.angles[w], set.angles[w - 1], sizeof set.angles[w]);
  }
  std::memcpy(set.bits[0], bits, sizeof bits);
  set.angles[0][0] = o->GetPitch(), set.angles[0][1] = o->GetYaw(), set.angles[0][2] = o->GetRoll();
  set.used = std::min(set.used + 1, kWays);
  out.setRaw(o->GetPitch(), o->GetYaw(), o->GetRoll());
}

}  // namespace

RayClass::RayClass() = default;
RayClass::~RayClass() = default;

void RayClass::Update(Boolean DetectIntersectPosition) {
  Ref<OutputDeviceClass_Display> display = CurrentDisplay();
  if (!display || !display->RayFrame() || !display->UniverseFrame()) {
    ThrowError(ErrorNumber::ObjectVariableNotSet,
               "RayClass.Update: no display is open, and rays are traced through the display's scene");
  }
  scene::Frame& universe = *display->UniverseFrame();
  scene::Frame& rayFrame = *display->RayFrame();
  const BodyClass& body = *Body;
  const Orientation3DClass& o = *body.Orientation;
  const Point3DClass& p = *body.Position;
  // The direction as the ray frame's orientation reads back in the universe; hiding the source
  // below changes visuals only, never a placement.
  scene::Vec3 dir, up;
  rayFrame.PlaceFromOrientation(&universe, o.GetPitch(), o.GetYaw(), o.GetRoll(), p.X, p.Y, p.Z, dir, up);

  IntersectionDetailsClass& out = *Intersected;
  Ref<EntityInstanceClass> found;
  {
    // Where hiding the source entity and showing it again would leave its frame as it was, its
    // visual is left out of the trace instead: the scene and the pick structures built over it
    // stay as they are. Otherwise (an entity hidden, a template edited) it is hidden and shown
    // again, with what that changes.
    scene::PickSkip skip;
    Ref<VisualSetInstanceClass> own = rayentities::VisualOf(SourceEntity);
    if (const Object* visual = own ? own->VisualHiddenInPlace() : nullptr) {
      skip = {own->Body->D3DFrame.Get(), visual};
      own = nullptr;
    }
    HiddenWhileTracing hidden(std::move(own));
    const scene::Vec3 origin{p.Y, p.Z, p.X};
    const int flags = DetectIntersectPosition
                          ? scene::PickFlags::NearestPrimitiveOnly
                          : scene::PickFlags::NearestPrimitiveOnly | scene::PickFlags::BoundingBoxesOnly;
    // Kept from ray to ray so a trace allocates nothing once the path has grown to its depth.
    scene::PickRecord& pick = pick_;
    // The record must not keep the scene's frames alive past the trace, however it ends.
    struct Release {
      scene::PickRecord& r;
      ~Release() {
        r.frames.clear();
        r.visual = nullptr;
      }
    } release{pick};
    const bool meshHit = universe.RayPickNearest(&universe, origin, dir, flags, pick, skip);
    std::optional<decalpick::Hit> decal = decalpick::Nearest(universe, origin, dir, skip);
    const bool meshFirst = meshHit && (!decal || pick.distance <= decal->distance);
    if (!meshFirst && !decal) {
      out.IntersectsAnything = kFalse;
    } else {
      scene::Vec3 at;
      const std::vector<Ref<scene::Frame>>* path;
      if (meshFirst) {
        at = pick.position;
        path = &pick.frames;
        if (pick.faceIndex >= 0 && pick.visual) {
          // The face's normal is in its mesh's axes; the frame showing it may be turned.
          // The mesh's flat form holds each face's normal already, as GetNormal gives it.
          const scene::Vec3 local = pick.visual->Data().faces[static_cast<size_t>(pick.faceIndex)].normal;
          orientationOf(scene::Normalize(pick.placement.ApplyVector(local)), *out.IntersectionOrientation);
        } else {
          orientationOf(-dir, *out.IntersectionOrientation);
        }
      } else {
        at = decal->position;
        path = &decal->frames;
        orientationOf(-dir, *out.IntersectionOrientation);
      }
      Point3DClass& point = *out.IntersectionPoint;
      point.X = at.z;
      point.Y = at.x;
      point.Z = at.y;
      out.DistanceToIntersection = point.distanceTo(p);
      out.IntersectsAnything = kTrue;
      found = rayentities::EntityShownBy(*path);
    }
  }
  out.EntityIntersected = found;
}

KVX_DEFINE_MEMBERS(RayClass, Object) {
  using C = RayClass;
  return {
      Field<&C::Intersected>(u"Intersected"),
      Field<&C::Body>(u"Body"),
      Field<&C::SourceEntity>(u"SourceEntity"),
      Method<&C::Update>(u"Update"),
  };
}

KVX_REGISTER_CLASS(RayClass)

}  // namespace kvx

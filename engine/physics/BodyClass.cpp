/*
 * Advances a body through space one cycle at a time and lets forces change its course. The inertia
 * vector is the shared state: its X, Y, Z are the movement per cycle and its Pitch, Yaw, Roll the
 * turn per cycle. Force and drag change only that vector, and Run carries it into position and
 * orientation, so a push shows in the position from the next Run on. MassDiv, the reciprocal of
 * the mass, scales both force and drag. The scene frame is separate and follows the body only when
 * UpdateD3DFrame is called.
 */
#include "physics/BodyClass.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "core/ChangeCount.h"
#include "core/ClassRegistry.h"
#include "core/Error.h"
#include "geometry/internal/NumberRules.h"
#include "physics/BodyWorld.h"
#include "physics/internal/DeviceGroupLink.h"
#include "physics/internal/Records.h"
#include "platform/scene/Frame.h"
#include "storage/PCKFileClass.h"

namespace kvx {

namespace {

template <class T>
T& use(const Ref<T>& arg, std::string_view name) {
  // The name goes into the error, so the caller learns which argument was Nothing. The reference
  // returned lasts only as long as something still holds the object.
  if (!arg) ThrowNothing(name);
  return *arg;
}

// Sums and products here are worked out in double and rounded to Single once, when stored.
Single narrow(double v) { return static_cast<Single>(v); }

// Every body sets two boxes each cycle: one change noted for all six sides.
void setSides(RectClass& r, Long top, Long bottom, Long left, Long right, Long ceiling, Long floor) {
  // Every side is set, whatever the others did: the list is built in full before it is asked.
  const bool changed[] = {r.Top.SetNotingLater(top),         r.Bottom.SetNotingLater(bottom),
                          r.Left.SetNotingLater(left),       r.Right.SetNotingLater(right),
                          r.Ceiling.SetNotingLater(ceiling), r.Floor.SetNotingLater(floor)};
  if (std::ranges::any_of(changed, std::identity{})) ChangeCount::Note();
}

// Goes through setSides, so copying a box onto an equal one notes no change.
void copySides(RectClass& to, const RectClass& from) {
  setSides(to, from.Top, from.Bottom, from.Left, from.Right, from.Ceiling, from.Floor);
}

void copyComponents(Vector3DClass& to, const Vector3DClass& from) {
  to.SetProperties(from.X, from.Y, from.Z, from.Pitch, from.Yaw, from.Roll);
}

}  // namespace

// Drag factors of 1 together with mass 1 leave the inertia alone, so a new body keeps its speed
// until something acts on it. It starts at (1, 1, 1), not at the origin.
BodyClass::BodyClass() {
  Vector3DClass& drag = *BodyDragFactors;
  drag.SetProperties(1, 1, 1, 1, 1, 1);
  Position->SetProperties(1, 1, 1);
  LetMassAmount(1);
}

BodyClass::~BodyClass() {
  if (D3DFrame) {
    // The universe frame may already be gone when the body dies; then there is nothing to detach
    // from.
    if (scene::Frame* universe = DeviceGroupLink::UniverseFrame()) universe->DeleteChild(D3DFrame.Get());
  }
}

// Keeps MassDiv in step with the mass: 4 gives 0.25. A mass of 0 gives 0 rather than a division by
// zero; force then has no effect, and drag brings a finite inertia to 0.
void BodyClass::LetMassAmount(Single Mass) {
  mass_ = Mass;
  MassDiv = Mass != 0 ? narrow(1.0 / Mass) : 0;
}

// Length of the X, Y, Z part only; turning does not count. Components 3, 4, 0 give 5.
Single BodyClass::Inertia() const {
  const Vector3DClass& i = *InertiaVector;
  const double x = i.X, y = i.Y, z = i.Z;
  return narrow(std::sqrt(x * x + y * y + z * z));
}

// Moves each inertia component towards the same component of Vector by target * MassDiv *
// ForceFactor, stopping at the target. With target 10, mass 2 and factor 0.5 the step is 2.5, so 0
// becomes 2.5, 5, 7.5, 10 and stays there. A component already past its target, say 12, is not
// slowed, and a target of 0 leaves its component as it is.
void BodyClass::ApplyForceVector(const Ref<Vector3DClass>& Vector, Single ForceFactor) {
  const Vector3DClass& v = use(Vector, "Vector");
  Vector3DClass& inertia = *InertiaVector;
  const double k = static_cast<double>(MassDiv) * ForceFactor;
  if (k == 0) return;  // every step is 0 (or NaN for an infinite target): nothing moves
  // Targets and steps come from the vector before anything changes: it may be the inertia.
  const Single targets[6] = {v.Pitch, v.Yaw, v.Roll, v.X, v.Y, v.Z};
  // Same order as targets: the loops pair the two arrays by index.
  Single* components[6] = {&inertia.Pitch, &inertia.Yaw, &inertia.Roll, &inertia.X, &inertia.Y, &inertia.Z};
  double steps[6];
  for (int c = 0; c < 6; ++c) steps[c] = targets[c] * k;
  for (int c = 0; c < 6; ++c) {
    Single& now = *components[c];
    const Single t = targets[c];
    const double d = steps[c];
    // The sign of the step decides which side of the target may move. A negative ForceFactor
    // reverses it: with target 10, a component of 12 falls back to 10 at most, and one of 8 stays.
    if (d > 0) {
      if (now < t) {
        now = narrow(now + d);
        if (now > t) now = t;
      }
    } else if (d < 0) {
      if (now > t) {
        now = narrow(now + d);
        if (now < t) now = t;
      }
    }
  }
}

// The vector built from the current orientation is the target to approach, so repeated calls level
// off at it instead of adding up without end.
void BodyClass::ApplyForceInNativeOrientation(Single SpeedFactor, Single ForceFactor) {
  ApplyForceVector(Orientation->CreateVector(SpeedFactor), ForceFactor);
}

// Multiplies each component by its factor and by MassDiv, so mass counts as well: factor 0.5 with
// mass 2 turns 8 into 0.5 * 0.5 * 8 = 2.
void BodyClass::ApplyDrag(const Ref<Vector3DClass>& DragFactor) {
  const Vector3DClass& f = use(DragFactor, "DragFactor");
  Vector3DClass& i = *InertiaVector;
  const double m = MassDiv;
  // Factors of 1 with mass 1 give back every component exactly: the usual case, skipped.
  if (m == 1 && f.X == 1 && f.Y == 1 && f.Z == 1 && f.Pitch == 1 && f.Yaw == 1 && f.Roll == 1) return;
  // Each line reads and writes its own component only, so DragFactor may even be the inertia
  // vector itself.
  i.X = narrow(f.X * m * i.X);
  i.Y = narrow(f.Y * m * i.Y);
  i.Z = narrow(f.Z * m * i.Z);
  i.Pitch = narrow(f.Pitch * m * i.Pitch);
  i.Yaw = narrow(f.Yaw * m * i.Yaw);
  i.Roll = narrow(f.Roll * m * i.Roll);
}

// Places this body as if attached to Body: the offset is turned by Body's pitch and yaw, then
// Body's position is added, and the angles of both orientations are summed. Body's roll does not
// turn the offset.
void BodyClass::SetRelativeToBody(const Ref<BodyClass>& Body, const Ref<Point3DClass>& oPosition,
                                  const Ref<Orientation3DClass>& oOrientation) {
  const BodyClass& other = use(Body, "Body");
  const Point3DClass& offset = use(oPosition, "oPosition");
  const Orientation3DClass& turn = use(oOrientation, "oOrientation");
  // Taken first: Body may be this body, and oPosition may be its Position.
  const Orientation3DClass& o = *other.Orientation;
  const double pitch = o.GetPitch(), yaw = o.GetYaw(), roll = o.GetRoll();
  const Point3DClass& p = *other.Position;
  const double bx = p.X, by = p.Y, bz = p.Z;
  Point3DClass& pos = *Position;
  pos.SetProperties(offset.X, offset.Y, offset.Z);
  // The offset has to be turned before bx, by and bz are added; afterwards the turn would swing
  // Body's own position round the origin too.
  pos.rotateBy(narrow(pitch), narrow(yaw));
  Orientation->setRaw(narrow(pitch + turn.GetPitch()), narrow(yaw + turn.GetYaw()), narrow(roll + turn.GetRoll()));
  pos.SetProperties(narrow(pos.X + bx), narrow(pos.Y + by), narrow(pos.Z + bz));
}

// Stops movement and turning, but not the standing force: with BodyForceFactor still set, the next
// Run builds up inertia again.
void BodyClass::StopBody() { InertiaVector->SetProperties(0, 0, 0, 0, 0, 0); }

// Copies a single coordinate or angle and leaves the other five. A Plane outside the list changes
// nothing, though Body must still be given.
void BodyClass::AlignToBody(kvxPlaneConstants Plane, const Ref<BodyClass>& Body) {
  const BodyClass& other = use(Body, "Body");
  switch (Plane) {
    case Plane_X:
      Position->X = other.Position->X;
      break;
    case Plane_Y:
      Position->Y = other.Position->Y;
      break;
    case Plane_Z:
      Position->Z = other.Position->Z;
      break;
    case Plane_Pitch:
      Orientation->LetPitch(other.Orientation->GetPitch());
      break;
    case Plane_Yaw:
      Orientation->LetYaw(other.Orientation->GetYaw());
      break;
    case Plane_Roll:
      Orientation->LetRoll(other.Orientation->GetRoll());
      break;
    default:
      break;
  }
}

// Shifts the position at once, without touching the inertia. North lowers Y and east raises X. A
// diagonal moves the full Distance on both axes: 10 to the north-east is X + 10 and Y - 10, about
// 14.1 in a straight line.
void BodyClass::MoveInCompassDirection(kvxCompassDirectionConstants CompassDirection, Single Distance) {
  int dx = 0, dy = 0;
  switch (CompassDirection) {
    case Direction_North:
      dy = -1;
      break;
    case Direction_NorthEast:
      dx = 1, dy = -1;
      break;
    case Direction_East:
      dx = 1;
      break;
    case Direction_SouthEeast:
      dx = 1, dy = 1;
      break;
    case Direction_South:
      dy = 1;
      break;
    case Direction_SouthWest:
      dx = -1, dy = 1;
      break;
    case Direction_West:
      dx = -1;
      break;
    case Direction_NorthWest:
      dx = -1, dy = -1;
      break;
    default:
      return;
  }
  Point3DClass& p = *Position;
  const double d = Distance;
  // An unused axis is skipped, not given a zero step: 0 times an infinite Distance would turn it
  // into NaN.
  if (dx != 0) p.X = narrow(p.X + dx * d);
  if (dy != 0) p.Y = narrow(p.Y + dy * d);
}

// Copies the body's make-up, not its motion: position, orientation, inertia and frame are those of
// a new body. The vectors and the box are copied by value, so the two bodies share none of them.
Ref<BodyClass> BodyClass::CreateInstance() const {
  Ref<BodyClass> copy = MakeRef<BodyClass>();
  copyComponents(*copy->BodyDragFactors, *BodyDragFactors);
  copySides(*copy->BodyRect, *BodyRect);
  copy->LetMassAmount(mass_);
  copy->BodyForceFactor = BodyForceFactor;
  copyComponents(*copy->BodyForceVector, *BodyForceVector);
  copy->Immobile = Immobile;
  return copy;
}

// Load reads the eight parts and the four values of the first by position, so any change of order
// or count must be made in both. The Last... values and the frame are not saved.
Ref<PCKFileClass> BodyClass::Save() const {
  Ref<PCKFileClass> record = RecordWriter().Put(mass_).Put(MassDiv).Put(Immobile).Put(BodyForceFactor).Finish();
  return CompositeRecord::Pack({record, Position->Save(), InertiaVector->Save(), Orientation->Save(), BodyRect->Save(),
                                TranslatedBodyRect->Save(), BodyDragFactors->Save(), BodyForceVector->Save()});
}

void BodyClass::Load(const Ref<PCKFileClass>& File) {
  const std::vector<Ref<PCKFileClass>> files = CompositeRecord::Open(File, 8, "body");
  Single mass, massDiv, forceFactor;
  Boolean immobile;
  {
    // Read into locals, so an error up to the last trial load leaves the body as it was. MassDiv
    // comes from the record and is not worked out again from the mass.
    RecordReader r(*files[0]);
    mass = r.GetSingle();
    massDiv = r.GetSingle();
    immobile = r.GetBoolean();
    forceFactor = r.GetSingle();
  }
  // Every part is tried on a scratch object first, so a damaged part changes nothing; the
  // parts themselves then load into the body's own objects, which others may hold.
  MakeRef<Point3DClass>()->Load(files[1]);
  MakeRef<Vector3DClass>()->Load(files[2]);
  MakeRef<Orientation3DClass>()->Load(files[3]);
  MakeRef<RectClass>()->Load(files[4]);
  MakeRef<RectClass>()->Load(files[5]);
  MakeRef<Vector3DClass>()->Load(files[6]);
  MakeRef<Vector3DClass>()->Load(files[7]);
  mass_ = mass;
  MassDiv = massDiv;
  Immobile = immobile;
  BodyForceFactor = forceFactor;
  Position->Load(files[1]);
  InertiaVector->Load(files[2]);
  Orientation->Load(files[3]);
  BodyRect->Load(files[4]);
  TranslatedBodyRect->Load(files[5]);
  BodyDragFactors->Load(files[6]);
  BodyForceVector->Load(files[7]);
}

void BodyClass::LookAt(const Ref<BodyClass>& TargetBody) {
  const BodyClass& target = use(TargetBody, "TargetBody");
  Orientation->lookAt(*Position, *target.Position);
}

// Assumes the inertia stays as it is, leaving out force and drag: X 10 with inertia 2 is 20 after
// 5 cycles. Negative Cycles look back.
Ref<Point3DClass> BodyClass::GetPredictedPosition(Long Cycles) const {
  const Point3DClass& p = *Position;
  const Vector3DClass& i = *InertiaVector;
  const double n = Cycles;
  return MakeRef<Point3DClass>(narrow(p.X + n * i.X), narrow(p.Y + n * i.Y), narrow(p.Z + n * i.Z));
}

Ref<Orientation3DClass> BodyClass::GetPredictedOrientation(Long Cycles) const {
  const Orientation3DClass& o = *Orientation;
  const Vector3DClass& i = *InertiaVector;
  const double n = Cycles;
  Ref<Orientation3DClass> predicted = MakeRef<Orientation3DClass>();
  predicted->LetPitch(narrow(o.GetPitch() + n * i.Pitch));
  predicted->LetYaw(narrow(o.GetYaw() + n * i.Yaw));
  predicted->LetRoll(narrow(o.GetRoll() + n * i.Roll));
  return predicted;
}

// Cycles needed at the present speed, rounded to the nearest whole number. A body at rest gives 0,
// the same answer as a Distance of 0.
Long BodyClass::PredictCyclesToDistance(Single Distance) const {
  const Single speed = Inertia();
  if (Distance == 0 || speed == 0) return 0;
  const double cycles = std::nearbyint(static_cast<double>(Distance) / speed);
  // Written as a negated test so that NaN fails it too; converting NaN or a value outside Long's
  // range would be undefined.
  if (!(cycles >= std::numeric_limits<Long>::min() && cycles <= std::numeric_limits<Long>::max())) return 0;
  return static_cast<Long>(cycles);
}

// One cycle: move, set the boxes, turn, then apply force and drag for the next cycle. Immobile is
// not consulted here.
void BodyClass::Run() {
  Point3DClass& p = *Position;
  // Rounded before the move, and used for both the box and LastPosition: with X 10.4 and inertia
  // 3, X becomes 13.4 while the box is set around 10 and LastPosition.X is 10.
  const Long a = NumberRules::RoundToLong(p.X);
  const Long b = NumberRules::RoundToLong(p.Y);
  const Long c = NumberRules::RoundToLong(p.Z);
  const Vector3DClass& i = *InertiaVector;
  p.X = narrow(static_cast<double>(p.X) + i.X);
  p.Y = narrow(static_cast<double>(p.Y) + i.Y);
  p.Z = narrow(static_cast<double>(p.Z) + i.Z);
  RectClass& box = *TranslatedBodyRect;
  // Has to come before setSides, which overwrites the box being remembered.
  copySides(*LastTranslatedBodyRect, box);
  const RectClass& extent = *BodyRect;
  // Top and Bottom are offsets from Y, Left and Right from X, Ceiling and Floor from Z.
  setSides(box, NumberRules::Add(b, extent.Top), NumberRules::Add(b, extent.Bottom), NumberRules::Add(a, extent.Left),
           NumberRules::Add(a, extent.Right), NumberRules::Add(c, extent.Ceiling), NumberRules::Add(c, extent.Floor));
  LastPosition->SetProperties(static_cast<Single>(a), static_cast<Single>(b), static_cast<Single>(c));
  Orientation3DClass& o = *Orientation;
  Orientation3DClass& last = *LastOrientation;
  // Taken before AddVector turns the body, so LastOrientation holds the angles this cycle began
  // with.
  last.LetPitch(o.GetPitch());
  last.LetYaw(o.GetYaw());
  last.LetRoll(o.GetRoll());
  o.AddVector(InertiaVector);
  if (BodyForceFactor != 0) ApplyForceVector(BodyForceVector, BodyForceFactor);
  ApplyDrag(BodyDragFactors);
}

void BodyClass::UpdateD3DFrame() {
  if (!D3DFrame) return;
  const Orientation3DClass& o = *Orientation;
  const Point3DClass& p = *Position;
  D3DFrame->PlaceFromOrientation(DeviceGroupLink::UniverseFrame(), o.GetPitch(), o.GetYaw(), o.GetRoll(), p.X, p.Y,
                                 p.Z);
}

// Takes a frame made elsewhere and does not add it to the universe frame. The two subscriptions
// are kept with it, so that a release by the device group runs DeleteD3DFrame; passing Nothing
// ends both.
void BodyClass::SetD3DFrame(const Ref<scene::Frame>& Frame) {
  D3DFrame = Frame;
  if (D3DFrame) {
    DeviceGroupLink::Watch watch = DeviceGroupLink::WatchReleases([this] { DeleteD3DFrame(); });
    closed_ = std::move(watch.closed);
    shuttingDown_ = std::move(watch.shuttingDown);
  } else {
    closed_.Reset();
    shuttingDown_.Reset();
  }
}

void BodyClass::CreateD3DFrame() {
  // A frame made before would otherwise stay in the scene, showing a body that has left it.
  DeleteD3DFrame();
  Ref<scene::Frame> frame = MakeRef<scene::Frame>();
  // Without a universe the body still gets its frame, only outside any scene. The frame is added
  // before the move below empties the local reference.
  if (scene::Frame* universe = DeviceGroupLink::UniverseFrame()) universe->AddChild(frame);
  D3DFrame = std::move(frame);
}

void BodyClass::DeleteD3DFrame() {
  // Makes a second call harmless, as when both watched events arrive.
  if (!D3DFrame) return;
  Ref<BodyClass> keep(this);  // the device group's event may hold the last reference
  // The universe is told first, while D3DFrame still names the child to remove.
  if (scene::Frame* universe = DeviceGroupLink::UniverseFrame()) universe->DeleteChild(D3DFrame.Get());
  D3DFrame = nullptr;
  closed_.Reset();
  shuttingDown_.Reset();
}

// Copies values, so each body keeps its own objects. The inertia is left alone, and the boxes
// catch up at the next Run.
void BodyClass::EqualPositionAndOrientation(const Ref<BodyClass>& Body) {
  const BodyClass& other = use(Body, "Body");
  const Point3DClass& p = *other.Position;
  Position->SetProperties(p.X, p.Y, p.Z);
  const Orientation3DClass& o = *other.Orientation;
  Orientation->setRaw(o.GetPitch(), o.GetYaw(), o.GetRoll());
}

void BodyClass::applyTowards(Single speed, Single power) {
  const Point3DClass& here = *Position;
  for (const Ref<BodyClass>& body : BodyWorld::ActiveBodies()) {
    if (!body) continue;
    const Point3DClass& there = *body->Position;
    // A body at exactly this spot has no direction to be drawn in. This also leaves out the body
    // itself when it is among the active ones.
    if (there.X == here.X && there.Y == here.Y && there.Z == here.Z) continue;
    Ref<Orientation3DClass> direction = MakeRef<Orientation3DClass>();
    // Looks from the other body to this one, so a positive speed draws it in. Speed and power do
    // not fall off with distance, but each body's own mass scales the effect.
    direction->lookAt(there, here);
    body->ApplyForceVector(direction->CreateVector(speed), power);
  }
}

void BodyClass::Pull(Single Speed, Single Power) { applyTowards(Speed, Power); }

// Speed is negated, not Power: a negative Power would only bring components that are past their
// target back to it.
void BodyClass::Push(Single Speed, Single Power) { applyTowards(-Speed, Power); }

KVX_DEFINE_MEMBERS(BodyClass, Object) {
  using C = BodyClass;
  // MassAmount goes through LetMassAmount and so updates MassDiv; writing the MassDiv field by
  // name changes the reciprocal alone and leaves the mass as it was.
  return {
      Field<&C::D3DFrame>(u"D3DFrame"),
      Field<&C::BodyDragFactors>(u"BodyDragFactors"),
      Field<&C::BodyForceVector>(u"BodyForceVector"),
      Field<&C::BodyForceFactor>(u"BodyForceFactor"),
      Field<&C::Position>(u"Position"),
      Field<&C::Orientation>(u"Orientation"),
      Field<&C::InertiaVector>(u"InertiaVector"),
      Field<&C::MassDiv>(u"MassDiv"),
      Field<&C::BodyRect>(u"BodyRect"),
      Field<&C::TranslatedBodyRect>(u"TranslatedBodyRect"),
      Field<&C::Immobile>(u"Immobile"),
      Field<&C::LastPosition>(u"LastPosition"),
      Field<&C::LastOrientation>(u"LastOrientation"),
      Field<&C::LastTranslatedBodyRect>(u"LastTranslatedBodyRect"),
      Method<&C::ApplyForceInNativeOrientation>(u"ApplyForceInNativeOrientation"),
      Property<&C::MassAmount, &C::LetMassAmount>(u"MassAmount"),
      ReadOnlyProperty<&C::Inertia>(u"Inertia"),
      Method<&C::ApplyForceVector>(u"ApplyForceVector"),
      Method<&C::ApplyDrag>(u"ApplyDrag"),
      Method<&C::SetRelativeToBody>(u"SetRelativeToBody"),
      Method<&C::StopBody>(u"StopBody"),
      Method<&C::AlignToBody>(u"AlignToBody"),
      Method<&C::MoveInCompassDirection>(u"MoveInCompassDirection"),
      Method<&C::CreateInstance>(u"CreateInstance"),
      Method<&C::Save>(u"Save"),
      Method<&C::Load>(u"Load"),
      Method<&C::LookAt>(u"LookAt"),
      Method<&C::GetPredictedPosition>(u"GetPredictedPosition"),
      Method<&C::GetPredictedOrientation>(u"GetPredictedOrientation"),
      Method<&C::PredictCyclesToDistance>(u"PredictCyclesToDistance"),
      Method<&C::Run>(u"Run"),
      Method<&C::UpdateD3DFrame>(u"UpdateD3DFrame"),
      Method<&C::SetD3DFrame>(u"SetD3DFrame"),
      Method<&C::CreateD3DFrame>(u"CreateD3DFrame"),
      Method<&C::EqualPositionAndOrientation>(u"EqualPositionAndOrientation"),
      Method<&C::Pull>(u"Pull"),
      Method<&C::Push>(u"Push"),
      Method<&C::DeleteD3DFrame>(u"DeleteD3DFrame"),
  };
}

KVX_REGISTER_CLASS(BodyClass)

}  // namespace kvx

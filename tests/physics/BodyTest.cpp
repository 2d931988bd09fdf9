// Bodies: the integration step, forces, drag, placement helpers, predictions, records and the
// scene frame with its device-group subscription.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "archive/PCKLibraryClass.h"
#include "core/Error.h"
#include "core/Variant.h"
#include "physics/BodyClass.h"
#include "physics/BodyWorld.h"
#include "platform/DeviceGroupBase.h"
#include "platform/scene/Frame.h"
#include "storage/PCKFileClass.h"

namespace kvx {
namespace {

// Angles default to zero, so a test that cares about one axis can write Vec(4, 0, 0). The result
// is a new object on each call, so two calls give targets that share nothing.
Ref<Vector3DClass> Vec(Single x, Single y, Single z, Single pitch = 0, Single yaw = 0, Single roll = 0) {
  auto v = MakeRef<Vector3DClass>();
  v->SetProperties(x, y, z, pitch, yaw, roll);
  return v;
}

// The order matches the arguments of SetProperties, so an expected list reads like the call that
// would build the vector. Comparing whole lists also catches a change in a component the test did
// not mean to touch.
std::vector<Single> Components(const Vector3DClass& v) { return {v.X, v.Y, v.Z, v.Pitch, v.Yaw, v.Roll}; }
// The list ends with Ceiling, then Floor. A box set with -6 and 7 as its last two arguments comes
// out of Run, at height 1, with Ceiling 8 and Floor -5, so here the larger number stands first.
std::vector<Long> Sides(const RectClass& r) { return {r.Top, r.Bottom, r.Left, r.Right, r.Ceiling, r.Floor}; }

// With zero inertia and the default force and drag, Run leaves position, orientation and inertia
// as they were. What changes is the record: LastPosition goes from 0 to the 1 where the body
// stands, and the translated box is filled in.
TEST(BodyTest, NewBodyDefaultsAndARunAtRestOnlyRecordsWhereItWas) {
  Ref<BodyClass> body = MakeRef<BodyClass>();
  EXPECT_EQ(body->MassAmount(), 1.0f);
  EXPECT_EQ(body->MassDiv, 1.0f);
  EXPECT_EQ(Components(*body->BodyDragFactors), (std::vector<Single>{1, 1, 1, 1, 1, 1}));
  EXPECT_EQ(body->Position->X, 1.0f);
  EXPECT_EQ(body->Position->Y, 1.0f);
  EXPECT_EQ(body->Position->Z, 1.0f);
  EXPECT_EQ(body->Orientation->GetPitch(), 90.0f);
  EXPECT_EQ(body->Orientation->GetYaw(), 0.0f);
  EXPECT_EQ(body->LastPosition->X, 0.0f);
  body->BodyRect->SetProperties(-2, 3, -4, 5, -6, 7);

  body->Run();
  EXPECT_EQ(body->Position->X, 1.0f);
  EXPECT_EQ(body->Position->Y, 1.0f);
  EXPECT_EQ(body->Position->Z, 1.0f);
  EXPECT_EQ(body->Orientation->GetPitch(), 90.0f);
  EXPECT_EQ(Components(*body->InertiaVector), (std::vector<Single>{0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(body->LastPosition->X, 1.0f);
  EXPECT_EQ(body->LastPosition->Z, 1.0f);
  // The body stands at 1, 1, 1, so each side moves by one: -2 becomes -1, 3 becomes 4, -4 becomes
  // -3, 5 becomes 6, and the last pair becomes 8 and -5.
  EXPECT_EQ(Sides(*body->TranslatedBodyRect), (std::vector<Long>{-1, 4, -3, 6, 8, -5}));
  // Run moves the former translated box here before it builds the new one. On the first run the
  // former box is still all zeros.
  EXPECT_EQ(Sides(*body->LastTranslatedBodyRect), (std::vector<Long>{0, 0, 0, 0, 0, 0}));
}

// MassDiv is derived when the mass is set, so later steps multiply and need no division. Mass 0 is
// the special case: its reciprocal is stored as 0, which makes forces and drag on such a body
// multiply by zero. A negative mass keeps its sign.
TEST(BodyTest, MassSetsItsReciprocal) {
  struct Case {
    Single mass, div;
  } cases[] = {{0, 0}, {4, 0.25f}, {1, 1}, {0.5f, 2}, {-2, -0.5f}};
  for (const Case& c : cases) {
    Ref<BodyClass> body = MakeRef<BodyClass>();
    body->LetMassAmount(c.mass);
    EXPECT_EQ(body->MassDiv, c.div) << c.mass;
    EXPECT_EQ(body->MassAmount(), c.mass);
  }
}

// Successive ApplyForceVector calls on one component: the inertia approaches the target by
// target * MassDiv * factor and never passes it, and a component already past its target in
// the step's direction stays.
TEST(BodyTest, ForceApproachesItsTargetWithoutPassingIt) {
  // The sequence holds the X inertia expected after each successive call on the same body,
  // beginning from start.
  struct Case {
    const char* what;
    Single mass, factor, target, start;
    std::vector<Single> sequence;
  } cases[] = {
      {"mass 1 reaches at once", 1, 1, 10, 0, {10, 10}},
      {"mass 4 in four steps", 4, 1, 10, 0, {2.5f, 5, 7.5f, 10, 10}},
      {"faster body is not slowed", 1, 1, 10, 12, {12, 12}},
      {"opposite target brakes and reverses", 1, 1, -10, 12, {2, -8, -10, -10}},
      {"negative factor pushes away from the target", 1, -1, 10, 0, {0, 0}},
      {"half factor", 1, 0.5f, 3, 0, {1.5f, 3, 3}},
      {"mass 0 never moves", 0, 1, 10, 1, {1, 1}},
      {"zero target and zero step", 1, 1, 0, 5, {5}},
  };
  for (const Case& c : cases) {
    Ref<BodyClass> body = MakeRef<BodyClass>();
    body->LetMassAmount(c.mass);
    body->InertiaVector->X = c.start;
    Ref<Vector3DClass> target = Vec(c.target, 0, 0);
    // Repeated calls show where the limit takes hold. From 12 towards -10 the step is -10, giving
    // 2, then -8; the next would be -18 and is held at -10. With factor -1 the step towards 10 is
    // also -10, and 0 already lies beyond 10 in that direction, so it stays 0.
    for (std::size_t i = 0; i < c.sequence.size(); ++i) {
      body->ApplyForceVector(target, c.factor);
      EXPECT_EQ(body->InertiaVector->X, c.sequence[i]) << c.what << ", call " << i + 1;
    }
  }
}

TEST(BodyTest, ForceWorksOnAllSixComponentsAndMayTakeTheInertiaAsItsOwnTarget) {
  Ref<BodyClass> body = MakeRef<BodyClass>();
  body->LetMassAmount(2);
  // With mass 2 the step is half the target, so one call gets halfway on all six components, the
  // angular ones included. Mixed signs show that the limit works in both directions.
  body->ApplyForceVector(Vec(4, -4, 2, 10, -20, 6), 1);
  EXPECT_EQ(Components(*body->InertiaVector), (std::vector<Single>{2, -2, 1, 5, -10, 3}));
  // The steps come from the vector as it was: with the inertia as the target nothing moves.
  body->ApplyForceVector(body->InertiaVector, 1);
  // X is 2 and its step would be 1, but it already equals its target, so the limit holds it at 2.
  // The same goes for the negative components.
  EXPECT_EQ(Components(*body->InertiaVector), (std::vector<Single>{2, -2, 1, 5, -10, 3}));
}

// A drag factor is the share that is kept, not the share that is lost: 1 keeps the component and 0
// stops it. The reciprocal mass multiplies in as well, so mass 2 with factor 1 still halves the
// inertia, and mass 0, whose reciprocal is 0, stops it at once.
TEST(BodyTest, DragScalesEveryComponentByItsFactorAndTheReciprocalMass) {
  struct Case {
    const char* what;
    Single mass;
    Ref<Vector3DClass> factors;
    std::vector<Single> after;
  } cases[] = {
      {"factor 1 mass 1 keeps", 1, Vec(1, 1, 1, 1, 1, 1), {10, -20, 30, 4, 8, -16}},
      {"factor 0.5", 1, Vec(0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f), {5, -10, 15, 2, 4, -8}},
      {"per component", 1, Vec(0, 1, 0.5f, 0.25f, 0, 1), {0, -20, 15, 1, 0, -16}},
      {"mass 0 stops", 0, Vec(1, 1, 1, 1, 1, 1), {0, 0, 0, 0, 0, 0}},
      {"mass 2 halves", 2, Vec(1, 1, 1, 1, 1, 1), {5, -10, 15, 2, 4, -8}},
  };
  for (const Case& c : cases) {
    Ref<BodyClass> body = MakeRef<BodyClass>();
    body->LetMassAmount(c.mass);
    body->InertiaVector->SetProperties(10, -20, 30, 4, 8, -16);
    body->ApplyDrag(c.factors);
    EXPECT_EQ(Components(*body->InertiaVector), c.after) << c.what;
  }
  Ref<BodyClass> body = MakeRef<BodyClass>();
  body->InertiaVector->X = 100;
  body->ApplyDrag(Vec(0.9f, 1, 1, 1, 1, 1));
  body->ApplyDrag(Vec(0.9f, 1, 1, 1, 1, 1));
  // Drag compounds over calls: 100 becomes 90, then 81. The comparison allows a small error
  // because 0.9 has no exact binary form.
  EXPECT_NEAR(body->InertiaVector->X, 81.0f, 1e-4);
}

// The translated box is placed at the old position rounded half to even, before the move.
TEST(BodyTest, RunRoundsTheOldPositionHalfToEvenForTheBoxAndLastPosition) {
  // Ties go to the even neighbour, so 1.5 and 2.5 both give 2, while -1.5 gives -2 and -0.5 gives
  // 0. The last column is this rounded start; after is the unrounded position once the speed has
  // been added.
  struct Case {
    Single start, speed, after;
    Long last;
  } cases[] = {{1.5f, 2.5f, 4, 2},   {2.5f, 0, 2.5f, 2},    {-0.5f, 1, 0.5f, 0},     {-1.5f, 0, -1.5f, -2},
               {0.49f, 1, 1.49f, 0}, {3.51f, -1, 2.51f, 4}, {-2.6f, 0.1f, -2.5f, -3}};
  for (const Case& c : cases) {
    Ref<BodyClass> body = MakeRef<BodyClass>();
    body->BodyRect->SetProperties(-1, 1, -10, 10, -3, 3);
    body->Position->SetProperties(c.start, c.start, c.start);
    body->InertiaVector->SetProperties(c.speed, c.speed, c.speed, 0, 0, 0);
    body->Run();
    // The move uses the unrounded position: 1.5 plus 2.5 gives 4, although the record says 2.
    // Rounding is for the box and LastPosition and must not leak into Position, or slow bodies
    // would lose their fractions.
    EXPECT_FLOAT_EQ(body->Position->X, c.after) << c.start;
    EXPECT_EQ(body->LastPosition->X, static_cast<Single>(c.last)) << c.start;
    EXPECT_EQ(body->LastPosition->Y, static_cast<Single>(c.last)) << c.start;
    EXPECT_EQ(body->LastPosition->Z, static_cast<Single>(c.last)) << c.start;
    // Start 1.5 gives a box around 2, not around the new position 4. For that case the sides are
    // 1, 3, -8, 12, 5 and -1.
    EXPECT_EQ(Sides(*body->TranslatedBodyRect),
              (std::vector<Long>{c.last - 1, c.last + 1, c.last - 10, c.last + 10, c.last + 3, c.last - 3}))
        << c.start;
  }
}

// Pins the order inside Run: record the old place, move and turn by the present inertia, then
// apply the body's own force, and drag last. Swapping force and drag would give 10 * 0.5 + 15 = 20
// instead of 12.5.
TEST(BodyTest, RunKeepsThePreviousBoxTurnsWrappedThenAppliesOwnForceAndDrag) {
  Ref<BodyClass> body = MakeRef<BodyClass>();
  body->BodyRect->SetProperties(0, 2, 0, 2, 0, 2);
  body->Position->SetProperties(0, 0, 0);
  body->InertiaVector->SetProperties(10, 0, 0, 0, 350, 0);
  body->Orientation->LetYaw(20);
  body->BodyForceVector->SetProperties(30, 0, 0, 0, 0, 0);
  body->BodyForceFactor = 0.5f;
  body->BodyDragFactors->SetProperties(0.5f, 1, 1, 1, 1, 1);

  body->Run();
  EXPECT_EQ(body->Position->X, 10.0f);
  EXPECT_EQ(body->LastOrientation->GetYaw(), 20.0f);
  EXPECT_EQ(body->Orientation->GetYaw(), 10.0f);  // 20 + 350 wraps
  // Own force: 10 + 15 = 25, then drag halves it.
  EXPECT_EQ(body->InertiaVector->X, 12.5f);
  // The own force has a yaw of 0, so its yaw step is zero, and the yaw drag factor is 1. The
  // turning speed therefore stays at 350; the wrapping concerns the orientation, not the inertia.
  EXPECT_EQ(body->InertiaVector->Yaw, 350.0f);

  // A second run is needed to see the previous box, since before the first run there was none. The
  // box recorded at X 0 moves to the Last field and the new one sits at X 10, shifting Left and
  // Right.
  body->Run();
  EXPECT_EQ(Sides(*body->LastTranslatedBodyRect), (std::vector<Long>{0, 2, 0, 2, 2, 0}));
  EXPECT_EQ(Sides(*body->TranslatedBodyRect), (std::vector<Long>{0, 2, 10, 12, 2, 0}));
  // The 12.5 left by the first run takes effect now: 10 + 12.5. Force and drag of one run act on
  // the move of the next.
  EXPECT_EQ(body->Position->X, 22.5f);
}

// The old position has to be rounded to a whole number, and 3e9 is above 2147483647, the largest
// signed 32-bit value. It must raise Overflow, not wrap round to a wrong box. FAIL covers the case
// where Run returns normally.
TEST(BodyTest, RunOfAPositionBeyondWholeNumbersIsAnOverflowError) {
  Ref<BodyClass> body = MakeRef<BodyClass>();
  body->Position->X = 3e9f;
  try {
    body->Run();
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.Number(), ErrorNumber::Overflow);
  }
}

// North is negative Y and east is positive X. A diagonal move adds the distance to both axes, so a
// north-east move of 3 covers about 4.24 in a straight line. The values 0, 9 and -1 name no
// direction and leave the body where it is.
TEST(BodyTest, CompassMovesGoTheFullDistanceOnEachAxis) {
  struct Case {
    Long direction;
    Single x, y;
  } cases[] = {{Direction_North, 0, -3},
               {Direction_NorthEast, 3, -3},
               {Direction_East, 3, 0},
               {Direction_SouthEeast, 3, 3},
               {Direction_South, 0, 3},
               {Direction_SouthWest, -3, 3},
               {Direction_West, -3, 0},
               {Direction_NorthWest, -3, -3},
               {0, 0, 0},
               {9, 0, 0},
               {-1, 0, 0}};
  for (const Case& c : cases) {
    Ref<BodyClass> body = MakeRef<BodyClass>();
    // Z starts at 5 so that a compass move which touched the height would show.
    body->Position->SetProperties(0, 0, 5);
    body->MoveInCompassDirection(static_cast<kvxCompassDirectionConstants>(c.direction), 3);
    EXPECT_EQ(body->Position->X, c.x) << c.direction;
    EXPECT_EQ(body->Position->Y, c.y) << c.direction;
    EXPECT_EQ(body->Position->Z, 5.0f) << c.direction;
  }
}

// A prediction is the present state plus inertia times the number of cycles, without own force or
// drag. X 1 with speed 1 gives 3 after two cycles, and a negative count looks back: -1 gives 0.
TEST(BodyTest, PredictionsFollowTheInertia) {
  Ref<BodyClass> body = MakeRef<BodyClass>();
  body->Position->SetProperties(1, 2, 3);
  body->InertiaVector->SetProperties(1, 1, 1, 10, 200, 0);
  body->Orientation->SetProperties(90, 300, 5);
  Ref<Point3DClass> p = body->GetPredictedPosition(2);
  EXPECT_EQ(p->X, 3.0f);
  EXPECT_EQ(p->Y, 4.0f);
  EXPECT_EQ(p->Z, 5.0f);
  EXPECT_EQ(body->Position->X, 1.0f);  // a new point; the body stays
  Ref<Point3DClass> back = body->GetPredictedPosition(-1);
  EXPECT_EQ(back->X, 0.0f);
  Ref<Orientation3DClass> o = body->GetPredictedOrientation(2);
  EXPECT_EQ(o->GetPitch(), 110.0f);
  EXPECT_EQ(o->GetYaw(), 340.0f);  // 300 + 400 = 700, wrapped once by its property
  EXPECT_EQ(o->GetRoll(), 5.0f);
  EXPECT_EQ(body->Orientation->GetYaw(), 300.0f);

  // The speed of (0, 4, 3) is 5, so the result is the distance divided by 5, rounded half to even:
  // 12.5 gives 2.5 and thus 2, while 17.5 gives 3.5 and thus 4. Zero speed yields 0 instead of a
  // division error. The last speed squares to 1e-60, too small for a Single, and is expected to
  // count as rest.
  struct Case {
    Single x, y, z, distance;
    Long cycles;
  } cases[] = {{0, 4, 3, 10, 2},    {0, 0, 0, 10, 0},   {0, 4, 3, 0, 0},         {0, 4, 3, 12.5f, 2},
               {0, 4, 3, 17.5f, 4}, {0, 4, 3, -10, -2}, {1e-30f, 0, 0, 1e30f, 0}};
  for (const Case& c : cases) {
    body->InertiaVector->SetProperties(c.x, c.y, c.z, 0, 0, 0);
    EXPECT_EQ(body->PredictCyclesToDistance(c.distance), c.cycles) << c.distance;
  }
  body->InertiaVector->SetProperties(0, 0, 0, 100, 100, 100);
  EXPECT_EQ(body->Inertia(), 0.0f);
  body->InertiaVector->SetProperties(0, 4, 3, 100, 100, 100);
  EXPECT_EQ(body->Inertia(), 5.0f);  // angles do not count
}

// AlignToBody takes over the single component that the plane names, and values outside the six
// planes, here 0 and 7, change nothing. The expected lists mix the defaults 1, 1, 1, 90, 0, 0 with
// one value from the other body.
TEST(BodyTest, AlignAndEqualCopyFromTheOtherBody) {
  Ref<BodyClass> other = MakeRef<BodyClass>();
  other->Position->SetProperties(7, 8, 9);
  other->Orientation->SetProperties(100, 200, 300);
  struct Case {
    Long plane;
    std::vector<Single> expect;  // x, y, z, pitch, yaw, roll
  } cases[] = {{Plane_X, {7, 1, 1, 90, 0, 0}},     {Plane_Y, {1, 8, 1, 90, 0, 0}},
               {Plane_Z, {1, 1, 9, 90, 0, 0}},     {Plane_Pitch, {1, 1, 1, 100, 0, 0}},
               {Plane_Yaw, {1, 1, 1, 90, 200, 0}}, {Plane_Roll, {1, 1, 1, 90, 0, 300}},
               {0, {1, 1, 1, 90, 0, 0}},           {7, {1, 1, 1, 90, 0, 0}}};
  for (const Case& c : cases) {
    Ref<BodyClass> body = MakeRef<BodyClass>();
    body->AlignToBody(static_cast<kvxPlaneConstants>(c.plane), other);
    const Orientation3DClass& o = *body->Orientation;
    EXPECT_EQ((std::vector<Single>{body->Position->X, body->Position->Y, body->Position->Z, o.GetPitch(), o.GetYaw(),
                                   o.GetRoll()}),
              c.expect)
        << c.plane;
  }
  Ref<BodyClass> body = MakeRef<BodyClass>();
  other->Orientation->setRaw(400, -5, 0);  // raw angles are copied raw
  body->EqualPositionAndOrientation(other);
  EXPECT_EQ(body->Position->Z, 9.0f);
  EXPECT_EQ(body->Orientation->GetPitch(), 400.0f);
  EXPECT_EQ(body->Orientation->GetYaw(), -5.0f);
  // The values are equal but the Position objects must differ. If the body took over the other's
  // object, moving one of them later would move both.
  EXPECT_NE(body->Position.Get(), other->Position.Get());
}

// The place is the carrier's position plus the turned offset, and the angles are plain sums: 90 +
// 300, 180 + 270 and 10 + 5.
TEST(BodyTest, SetRelativeToBodyTurnsTheOffsetByTheOtherBodysAngles) {
  Ref<BodyClass> carrier = MakeRef<BodyClass>();
  carrier->Position->SetProperties(100, 100, 0);
  carrier->Orientation->SetProperties(90, 180, 10);
  Ref<BodyClass> body = MakeRef<BodyClass>();
  auto offset = MakeRef<Point3DClass>(10, 0, 0);
  auto turn = MakeRef<Orientation3DClass>();
  turn->SetProperties(300, 270, 5);
  body->SetRelativeToBody(carrier, offset, turn);
  // Yaw 180 keeps X (negated cosine table), so the offset stays east of the carrier.
  EXPECT_NEAR(body->Position->X, 110.0f, 1e-4);
  EXPECT_NEAR(body->Position->Y, 100.0f, 1e-4);
  EXPECT_NEAR(body->Position->Z, 0.0f, 1e-4);
  EXPECT_EQ(body->Orientation->GetPitch(), 390.0f);  // not wrapped
  EXPECT_EQ(body->Orientation->GetYaw(), 450.0f);
  EXPECT_EQ(body->Orientation->GetRoll(), 15.0f);
  // The turning must work on a copy of the offset. Callers may pass the same offset again, as
  // happens below, and a changed one would give a different place the second time.
  EXPECT_EQ(offset->X, 10.0f);

  carrier->Orientation->SetProperties(90, 0, 0);
  // The body is placed anew from the carrier, not moved on from its earlier place: 100 - 10 gives
  // 90, whatever the first call left behind.
  body->SetRelativeToBody(carrier, offset, turn);
  EXPECT_NEAR(body->Position->X, 90.0f, 1e-4);  // yaw 0 mirrors X
}

// A target to the east at the same height gives yaw 90 and pitch 90, where pitch 90 means level.
// The native force then acts along that facing, so with mass 1 a force of 4 appears on X alone. X
// and Y allow a small error for the trigonometry.
TEST(BodyTest, LookAtAndNativeForceFaceTheTarget) {
  Ref<BodyClass> body = MakeRef<BodyClass>();
  Ref<BodyClass> target = MakeRef<BodyClass>();
  body->Position->SetProperties(0, 0, 0);
  target->Position->SetProperties(10, 0, 0);
  body->LookAt(target);
  EXPECT_EQ(body->Orientation->GetYaw(), 90.0f);
  EXPECT_EQ(body->Orientation->GetPitch(), 90.0f);
  body->InertiaVector->Yaw = 3;
  body->ApplyForceInNativeOrientation(4, 1);
  EXPECT_NEAR(body->InertiaVector->X, 4.0f, 1e-5);
  EXPECT_NEAR(body->InertiaVector->Y, 0.0f, 1e-5);
  EXPECT_EQ(body->InertiaVector->Z, 0.0f);
  EXPECT_EQ(body->InertiaVector->Yaw, 3.0f);  // the angular velocity is untouched
}

// The new body takes drag, box, mass, force and Immobile from the prototype, but starts with the
// default position, orientation and inertia. One prototype can thus serve for many bodies that are
// placed afterwards.
TEST(BodyTest, CreateInstanceCopiesThePhysicsOnly) {
  Ref<BodyClass> proto = MakeRef<BodyClass>();
  proto->BodyDragFactors->SetProperties(0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f);
  proto->BodyRect->SetProperties(1, 2, 3, 4, 5, 6);
  proto->LetMassAmount(8);
  proto->BodyForceFactor = 3;
  proto->BodyForceVector->SetProperties(1, 2, 3, 4, 5, 6);
  proto->Immobile = kTrue;
  proto->Position->SetProperties(50, 60, 70);
  proto->InertiaVector->X = 9;
  proto->Orientation->LetYaw(45);

  Ref<BodyClass> copy = proto->CreateInstance();
  EXPECT_EQ(Components(*copy->BodyDragFactors), Components(*proto->BodyDragFactors));
  EXPECT_EQ(Sides(*copy->BodyRect), Sides(*proto->BodyRect));
  EXPECT_EQ(copy->MassAmount(), 8.0f);
  EXPECT_EQ(copy->MassDiv, 0.125f);
  EXPECT_EQ(copy->BodyForceFactor, 3.0f);
  EXPECT_EQ(Components(*copy->BodyForceVector), Components(*proto->BodyForceVector));
  EXPECT_EQ(copy->Immobile, kTrue);
  EXPECT_EQ(copy->Position->X, 1.0f);
  EXPECT_EQ(copy->InertiaVector->X, 0.0f);
  EXPECT_EQ(copy->Orientation->GetYaw(), 0.0f);
  EXPECT_NE(copy->BodyRect.Get(), proto->BodyRect.Get());
  // Writing to the copy's box and reading the prototype's proves that the box was copied by value.
  // A shared box would give 99 below.
  copy->BodyRect->Top = 99;
  EXPECT_EQ(proto->BodyRect->Top, 1);
}

// The values differ from one another within each vector and box, so a component that is lost or
// swapped on the way through a record shows up in the comparison.
Ref<BodyClass> DistinctBody() {
  Ref<BodyClass> b = MakeRef<BodyClass>();
  b->LetMassAmount(4);
  // Must follow LetMassAmount, which would overwrite it with 0.25. The mismatch with mass 4 is
  // what tells a stored value from a recomputed one.
  b->MassDiv = 0.3f;  // read back raw, not recomputed from the mass
  b->Immobile = kTrue;
  b->BodyForceFactor = 2.5f;
  b->Position->SetProperties(1.25f, -2.5f, 3.75f);
  b->InertiaVector->SetProperties(1, 2, 3, 4, 5, 6);
  b->Orientation->SetProperties(45, 135, 225);
  b->BodyRect->SetProperties(-1, 1, -2, 2, 3, -3);
  b->TranslatedBodyRect->SetProperties(10, 11, 12, 13, 14, 15);
  b->BodyDragFactors->SetProperties(0.9f, 0.8f, 0.7f, 0.6f, 0.5f, 0.4f);
  b->BodyForceVector->SetProperties(-1, -2, -3, -4, -5, -6);
  return b;
}

// Lists what a saved record covers, so LastPosition, LastOrientation and LastTranslatedBodyRect
// are left out. The comparisons are exact, since a round trip must not alter any value. A new
// saved field needs a line here, or neither the round trip nor the damaged record test would
// notice it.
void ExpectSameSavedState(const BodyClass& a, const BodyClass& b) {
  EXPECT_EQ(a.MassAmount(), b.MassAmount());
  EXPECT_EQ(a.MassDiv, b.MassDiv);
  EXPECT_EQ(a.Immobile, b.Immobile);
  EXPECT_EQ(a.BodyForceFactor, b.BodyForceFactor);
  EXPECT_EQ(a.Position->X, b.Position->X);
  EXPECT_EQ(a.Position->Y, b.Position->Y);
  EXPECT_EQ(a.Position->Z, b.Position->Z);
  EXPECT_EQ(Components(*a.InertiaVector), Components(*b.InertiaVector));
  EXPECT_EQ(a.Orientation->GetPitch(), b.Orientation->GetPitch());
  EXPECT_EQ(a.Orientation->GetYaw(), b.Orientation->GetYaw());
  EXPECT_EQ(a.Orientation->GetRoll(), b.Orientation->GetRoll());
  EXPECT_EQ(Sides(*a.BodyRect), Sides(*b.BodyRect));
  EXPECT_EQ(Sides(*a.TranslatedBodyRect), Sides(*b.TranslatedBodyRect));
  EXPECT_EQ(Components(*a.BodyDragFactors), Components(*b.BodyDragFactors));
  EXPECT_EQ(Components(*a.BodyForceVector), Components(*b.BodyForceVector));
}

TEST(BodyTest, SaveThenLoadRestoresEverySavedField) {
  Ref<BodyClass> original = DistinctBody();
  original->Run();  // the Last fields are not saved
  Ref<BodyClass> loaded = MakeRef<BodyClass>();
  // Holding this reference keeps the first Position alive through Load. Without it a replacement
  // could land at the same address and the identity check below would prove nothing.
  Ref<Point3DClass> heldPosition = loaded->Position;
  loaded->Load(original->Save());
  ExpectSameSavedState(*original, *loaded);
  EXPECT_TRUE(loaded->Position.Get() == heldPosition);  // loaded into the same objects
  EXPECT_EQ(loaded->LastPosition->X, 0.0f);
  EXPECT_EQ(loaded->MassDiv, original->MassDiv);
}

// The member order is part of the record format. Members are counted from 1: the scalars come
// first, the position second and the force vector eighth. Moving them would make Load read
// existing records into the wrong fields.
TEST(BodyTest, SaveWritesAnEightFileLibraryWithTheScalarRecordFirst) {
  Ref<PCKFileClass> saved = DistinctBody()->Save();
  Ref<PCKLibraryClass> library = saved->GetContainedLibrary();
  ASSERT_EQ(library->LibraryFilesGroup->Count, 8);
  Ref<PCKFileClass> first = library->LibraryFile_ByIndex(1);
  // Fourteen bytes in all: the mass, its reciprocal and the force factor take four each, and
  // Immobile takes two.
  EXPECT_EQ(first->Size, 4 + 4 + 2 + 4);
  Ref<Point3DClass> position = MakeRef<Point3DClass>();
  position->Load(library->LibraryFile_ByIndex(2));
  EXPECT_EQ(position->Y, -2.5f);
  Ref<Vector3DClass> force = MakeRef<Vector3DClass>();
  force->Load(library->LibraryFile_ByIndex(8));
  EXPECT_EQ(force->Roll, -6.0f);
}

// A damaged record is refused whole: nothing of the body changes.
TEST(BodyTest, DamagedRecordsRaiseAndLeaveTheBodyAsItWas) {
  Ref<PCKFileClass> good = DistinctBody()->Save();
  std::vector<Byte> bytes;
  good->GetContents(bytes);
  Ref<PCKLibraryClass> lib = good->GetContainedLibrary();

  // Shortens one member by two bytes and packs the library again, so the damage sits inside that
  // member while the container around it is rebuilt.
  auto truncatedMember = [&](Long which) {
    Ref<PCKLibraryClass> l = good->GetContainedLibrary();
    Ref<PCKFileClass> f = l->LibraryFile_ByIndex(which);
    f->SetSize(f->Size - 2);
    return l->ExportToPCKFile();
  };
  auto fewerMembers = [&] {
    Ref<PCKLibraryClass> l = good->GetContainedLibrary();
    l->LibraryFilesGroup->Remove(8);
    return l->ExportToPCKFile();
  };
  // The place of the damage matters. With member 8 cut, the seven before it still read well, so
  // Load has to read and check the whole record before it changes the first field. The last entry
  // is an empty file.
  std::vector<Ref<PCKFileClass>> damaged = {truncatedMember(1), truncatedMember(2), truncatedMember(5),
                                            truncatedMember(8), fewerMembers(),     MakeRef<PCKFileClass>()};
  // These cuts hit the packed bytes themselves: almost nothing left, half left, and three bytes
  // short of the end.
  for (std::size_t cut : {std::size_t{3}, bytes.size() / 2, bytes.size() - 3}) {
    damaged.push_back(MakeRef<PCKFileClass>(u"cut", std::vector<Byte>(bytes.begin(), bytes.begin() + cut)));
  }
  for (std::size_t i = 0; i < damaged.size(); ++i) {
    Ref<BodyClass> body = MakeRef<BodyClass>();
    // An untouched body serves as the reference for the state before Load. Fresh bodies in each
    // pass keep one failed load from hiding the effects of another.
    Ref<BodyClass> pristine = MakeRef<BodyClass>();
    EXPECT_THROW(body->Load(damaged[i]), Error) << i;
    ExpectSameSavedState(*body, *pristine);
  }
  Ref<BodyClass> body = MakeRef<BodyClass>();
  try {
    body->Load(nullptr);
    FAIL();
  } catch (const Error& e) {
    EXPECT_EQ(e.Number(), ErrorNumber::ObjectVariableNotSet);
  }
}

// Access by name must have the same effects as direct calls. Setting MassAmount by name goes
// through its setter, as MassDiv 0.25 shows; the force then steps by 10 * 0.25 = 2.5, and Run
// moves the body from 1 to 3.5.
TEST(BodyTest, MembersAreReachableByName) {
  Ref<BodyClass> body = MakeRef<BodyClass>();
  body->LetProperty(u"MassAmount", Variant(4.0f));
  EXPECT_EQ(body->MassDiv, 0.25f);
  EXPECT_EQ(body->GetProperty(u"MassAmount").ToSingle(), 4.0f);
  Ref<Vector3DClass> target = Vec(10, 0, 0);
  std::vector<Variant> args = {Variant(target), Variant(1.0f)};
  body->Invoke(u"ApplyForceVector", args);
  EXPECT_EQ(body->InertiaVector->X, 2.5f);
  body->Invoke(u"Run");
  EXPECT_EQ(body->Position->X, 3.5f);
  EXPECT_EQ(body->InertiaVector->X, 0.625f);  // drag 1 with mass 4 keeps a quarter
  std::vector<Variant> cycles = {Variant(Long{2})};
  std::vector<Variant> distance = {Variant(10.0f)};
  // The remaining speed is 0.625, so a distance of 10 takes 16 cycles. The predicted X below is
  // 3.5 + 2 * 0.625 = 4.75.
  EXPECT_EQ(body->Invoke(u"PredictCyclesToDistance", distance).ToLong(), 16);
  Ref<Point3DClass> p = body->Invoke(u"GetPredictedPosition", cycles).ToObjectOf<Point3DClass>();
  ASSERT_TRUE(p);
  EXPECT_EQ(p->X, 4.75f);
  EXPECT_EQ(body->GetProperty(u"Inertia").ToSingle(), 0.625f);
  // Inertia is computed from the vector, so it can be read by name but not set.
  EXPECT_THROW(body->LetProperty(u"Inertia", Variant(1.0f)), Error);
}

// ---- the world around a body -----------------------------------------------------------

std::vector<Ref<BodyClass>>* g_world = nullptr;

// Supplies the world that Pull and Push act on. The installed function captures nothing and
// reaches the list through g_world when it is called, so bodies added after SetUp are found too.
class BodyPullTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_world = &bodies;
    BodyWorld::Install([] { return *g_world; });
  }
  void TearDown() override {
    // The provider goes first because it dereferences g_world. Leaving it installed would also
    // give later tests a world, and the test of a body without one relies on there being none.
    BodyWorld::Install(nullptr);
    g_world = nullptr;
  }
  Ref<BodyClass> Add(Single x, Single y, Single z) {
    Ref<BodyClass> b = MakeRef<BodyClass>();
    b->Position->SetProperties(x, y, z);
    bodies.push_back(b);
    return b;
  }
  std::vector<Ref<BodyClass>> bodies;
};

// The direction comes from the two positions and the strength does not fall with distance: at 10
// units a pull of 2 still gives 2. East gets a negative X and north, which lies at Y -10, a
// positive Y.
TEST_F(BodyPullTest, PullDrawsEveryEntityTowardsTheBodyAndPushDrivesThemAway) {
  Ref<BodyClass> centre = Add(0, 0, 0);
  Ref<BodyClass> east = Add(10, 0, 0);
  Ref<BodyClass> north = Add(0, -10, 0);
  Ref<BodyClass> same = Add(0, 0, 0);
  centre->Pull(2, 1);
  EXPECT_NEAR(east->InertiaVector->X, -2.0f, 1e-5);
  EXPECT_NEAR(east->InertiaVector->Y, 0.0f, 1e-5);
  EXPECT_NEAR(north->InertiaVector->Y, 2.0f, 1e-5);
  EXPECT_NEAR(north->InertiaVector->X, 0.0f, 1e-5);
  // At this very position there is no direction: no force, for the body itself too.
  EXPECT_EQ(Components(*same->InertiaVector), (std::vector<Single>{0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(Components(*centre->InertiaVector), (std::vector<Single>{0, 0, 0, 0, 0, 0}));

  // Push must be measured from rest. From the -2 left by the pull, a step of 3 * 0.5 would end at
  // -0.5 instead of 1.5.
  for (auto& b : bodies) b->StopBody();
  centre->Push(3, 0.5f);
  EXPECT_NEAR(east->InertiaVector->X, 1.5f, 1e-5);
  EXPECT_NEAR(north->InertiaVector->Y, -1.5f, 1e-5);
  EXPECT_EQ(Components(*same->InertiaVector), (std::vector<Single>{0, 0, 0, 0, 0, 0}));
}

TEST(BodyTest, PullWithoutAWorldDoesNothing) {
  Ref<BodyClass> body = MakeRef<BodyClass>();
  body->Pull(1, 1);
  body->Push(1, 1);
  EXPECT_EQ(Components(*body->InertiaVector), (std::vector<Single>{0, 0, 0, 0, 0, 0}));
}

// ---- the scene frame -------------------------------------------------------------------

TEST(BodyTest, FrameOperationsWithoutAFrameAreHarmless) {
  // Update and delete must accept a body that has no frame, and delete may be called again after
  // it has done its work. Callers therefore need not ask first whether a frame exists.
  Ref<BodyClass> body = MakeRef<BodyClass>();
  body->UpdateD3DFrame();
  body->DeleteD3DFrame();
  body->DeleteD3DFrame();
  EXPECT_FALSE(body->D3DFrame);
  body->CreateD3DFrame();
  ASSERT_TRUE(body->D3DFrame);
  body->DeleteD3DFrame();
  EXPECT_FALSE(body->D3DFrame);
  body->DeleteD3DFrame();
}

// World axes are turned round for the scene, so position 1, 2, 3 becomes 2, 3, 1. Yaw 0 faces
// north, which is negative world Y and so scene x -1; yaw 90 faces east, scene z 1. Pitch 0 points
// straight up and 180 straight down.
TEST(BodyTest, UpdatePlacesTheFrameAtTheBodyInSceneAxes) {
  struct Case {
    Single pitch, yaw;
    scene::Vec3 forward;  // the frame's z axis in scene axes (x = world Y, y = Z, z = X)
  } cases[] = {{90, 0, {-1, 0, 0}}, {90, 90, {0, 0, 1}}, {90, 180, {1, 0, 0}}, {0, 0, {0, 1, 0}}, {180, 0, {0, -1, 0}}};
  for (const Case& c : cases) {
    Ref<BodyClass> body = MakeRef<BodyClass>();
    body->CreateD3DFrame();
    body->Position->SetProperties(1, 2, 3);
    body->Orientation->SetProperties(c.pitch, c.yaw, 0);
    body->UpdateD3DFrame();
    scene::Vec3 pos = body->D3DFrame->GetPosition(nullptr);
    EXPECT_FLOAT_EQ(pos.x, 2);
    EXPECT_FLOAT_EQ(pos.y, 3);
    EXPECT_FLOAT_EQ(pos.z, 1);
    scene::Vec3 dir, up;
    body->D3DFrame->GetOrientation(nullptr, dir, up);
    EXPECT_NEAR(dir.x, c.forward.x, 1e-5) << c.pitch << " " << c.yaw;
    EXPECT_NEAR(dir.y, c.forward.y, 1e-5) << c.pitch << " " << c.yaw;
    EXPECT_NEAR(dir.z, c.forward.z, 1e-5) << c.pitch << " " << c.yaw;
  }
}

// A device group as the layers under it see one: its events, and the lookup naming it.
class TestDeviceGroup : public DeviceGroupBase {
  KVX_OBJECT(TestDeviceGroup)
};
// The empty list means that this class adds no members reachable by name. The tests need just its
// events.
KVX_DEFINE_MEMBERS(TestDeviceGroup, Object) { return {}; }

class BodyFrameTest : public ::testing::Test {
 protected:
  void SetUp() override { SetCurrentDeviceGroupBase(group.Get()); }
  // The current group is registered as a raw pointer, so it is cleared here while the group member
  // still exists; the fixture's members are destroyed after TearDown.
  void TearDown() override { SetCurrentDeviceGroupBase(nullptr); }
  Ref<TestDeviceGroup> group = MakeRef<TestDeviceGroup>();
};

// Either event must drop the frame and end both subscriptions. The handler thus removes its own
// entry while that event is still being raised.
TEST_F(BodyFrameTest, AHandedFrameIsDroppedWhenTheGroupClosesOrShutsDown) {
  // Both passes use the same group, so the count of 1 in the second also depends on the first
  // having left nothing behind.
  for (int which = 0; which < 2; ++which) {
    Ref<BodyClass> body = MakeRef<BodyClass>();
    body->SetD3DFrame(MakeRef<scene::Frame>());
    EXPECT_EQ(group->Closed.SubscriberCount(), 1u);
    EXPECT_EQ(group->ShuttingDown.SubscriberCount(), 1u);
    if (which == 0) {
      group->Closed.Raise();
    } else {
      group->ShuttingDown.Raise();
    }
    EXPECT_FALSE(body->D3DFrame) << which;
    EXPECT_EQ(group->Closed.SubscriberCount(), 0u);
    EXPECT_EQ(group->ShuttingDown.SubscriberCount(), 0u);
  }
}

// A frame the body creates itself does not tie it to the group; one handed in does. Handing in
// nullptr lets go of the frame and of the subscription together.
TEST_F(BodyFrameTest, OnlyAHandedFrameSubscribesAndNothingUnsubscribes) {
  Ref<BodyClass> made = MakeRef<BodyClass>();
  made->CreateD3DFrame();
  EXPECT_EQ(group->Closed.SubscriberCount(), 0u);

  Ref<BodyClass> body = MakeRef<BodyClass>();
  Ref<scene::Frame> frame = MakeRef<scene::Frame>();
  body->SetD3DFrame(frame);
  body->SetD3DFrame(frame);  // handing it again does not subscribe twice
  EXPECT_EQ(group->Closed.SubscriberCount(), 1u);
  body->SetD3DFrame(nullptr);
  EXPECT_EQ(group->Closed.SubscriberCount(), 0u);
  EXPECT_FALSE(body->D3DFrame);

  body->SetD3DFrame(frame);
  body.Reset();  // a body that ends stops listening
  EXPECT_EQ(group->Closed.SubscriberCount(), 0u);
  // Raised once the body is gone: a handler left behind would now run on a destroyed object.
  group->Closed.Raise();
}

TEST_F(BodyFrameTest, ABodyHeldOnlyByItsOwnHandlerSurvivesTheRelease) {
  // The handler's body may be released by an earlier subscriber of the same event.
  Ref<BodyClass> body = MakeRef<BodyClass>();
  Subscription first = group->Closed.Subscribe([&] { body.Reset(); });
  // This second body is still due to be called after the first handler has released the other one.
  // Its frame must be gone at the end, which shows that removing a subscriber in mid-raise does
  // not cut the round short.
  Ref<BodyClass> other = MakeRef<BodyClass>();
  other->SetD3DFrame(MakeRef<scene::Frame>());
  body->SetD3DFrame(MakeRef<scene::Frame>());
  group->Closed.Raise();
  // Shows that the first handler ran. The release takes away the last outside reference while the
  // body's own handler is still subscribed, and Raise has to get past that without using an ended
  // body.
  EXPECT_FALSE(body);
  EXPECT_FALSE(other->D3DFrame);
}

}  // namespace
}  // namespace kvx

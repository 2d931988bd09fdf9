/*
 * Exercises an orientation held as pitch, yaw and roll in degrees, where pitch 90 is level, pitch
 * 0 is straight up and yaw runs clockwise from north. Angles set one by one or changed by adding,
 * pushing or distorting go through a wrap rule, while SetProperties stores them raw, so later
 * steps have to cope with values outside the circle. Turning angles into a vector goes through a
 * table of whole degrees, and looking at a point turns a direction back into whole degrees. Many
 * case tables give pitch, yaw and roll the same value, so one row checks the rule on the three
 * angles at once.
 */
#include <cmath>
#include <limits>

#include "GeometryFixtures.h"
#include "core/Error.h"
#include "core/Random.h"

namespace kvx {
namespace {

using testing::O;
using testing::P;
using testing::V;
using testing::Yaw;

// A new orientation is not the all-zero one: SetToZero turns pitch from level (90) to straight up
// (0), so it does not restore the initial state.
TEST(Orientation3DClass, NewIsLevelFacingNorthAndSetToZeroClearsPitchToo) {
  auto o = MakeRef<Orientation3DClass>();
  EXPECT_EQ(o->GetPitch(), 90.0f);
  EXPECT_EQ(o->GetYaw(), 0.0f);
  EXPECT_EQ(o->GetRoll(), 0.0f);
  o->SetToZero();
  EXPECT_EQ(o->GetPitch(), 0.0f);
}

struct WrapCase {
  Single in;
  Single out;
};

TEST(Orientation3DClass, PropertyLetAppliesTheWrapRuleOnce) {
  // The expected values follow a remainder by 360 that keeps its sign, with 360 added for negative
  // inputs: -370 leaves -10 and becomes 350. Exact negative turns therefore end on 360 and
  // positive ones on 0, so a stored angle can be anywhere from 0 to 360 with both ends included.
  const WrapCase cases[] = {
      {0, 0},     {359, 359},  {359.5f, 359.5f},      {360, 0},    {365, 5},  {725, 5},
      {-10, 350}, {-360, 360}, {-0.0001f, 359.9999f}, {-370, 350}, {1080, 0}, {-720, 360},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    auto o = MakeRef<Orientation3DClass>();
    o->LetYaw(c.in);
    o->LetPitch(c.in);
    o->LetRoll(c.in);
    EXPECT_FLOAT_EQ(o->GetYaw(), c.out);
    EXPECT_FLOAT_EQ(o->GetPitch(), c.out);
    EXPECT_FLOAT_EQ(o->GetRoll(), c.out);
  }
  // NaN passes through the wrap rule as it is, without an error, so a bad angle stays visible to
  // whoever reads it.
  auto o = MakeRef<Orientation3DClass>();
  o->LetYaw(std::numeric_limits<Single>::quiet_NaN());
  EXPECT_TRUE(std::isnan(o->GetYaw()));
}

TEST(Orientation3DClass, RawCopiesDoNotWrap) {
  auto o = MakeRef<Orientation3DClass>();
  // Stored through the Let properties these would become 350, 5 and 0; here they have to come back
  // exactly as given.
  o->SetProperties(-10, 725, 360);
  Single p = 0, y = 0, r = 0;
  o->GetProperties(p, y, r);
  EXPECT_EQ(p, -10.0f);
  EXPECT_EQ(y, 725.0f);
  EXPECT_EQ(r, 360.0f);

  auto copy = o->CreateDuplicate();
  EXPECT_TRUE(copy->IsOrientationEqual(o));
  auto viaEqual = MakeRef<Orientation3DClass>();
  viaEqual->EqualOrientation(o);
  EXPECT_TRUE(viaEqual->IsOrientationEqual(o));
  // The comparison has to be able to fail too, otherwise the two checks above would prove nothing.
  viaEqual->SetToZero();
  EXPECT_FALSE(viaEqual->IsOrientationEqual(o));
}

// The argument may be an orientation or a vector. From a vector the angles are taken and the
// position 7, 8, 9 is ignored; an object without angles raises a type mismatch.
TEST(Orientation3DClass, EqualVectorCopiesAnglesOfAnOrientationOrAVector) {
  auto o = MakeRef<Orientation3DClass>();
  o->EqualVector(O(1, 2, 3));
  EXPECT_TRUE(o->IsOrientationEqual(O(1, 2, 3)));
  o->EqualVector(V(7, 8, 9, -4, 400, 6));
  EXPECT_TRUE(o->IsOrientationEqual(O(-4, 400, 6)));
  try {
    o->EqualVector(P(1, 2, 3));
    // FAIL returns from the test, so a call that raises nothing cannot slip through to the last
    // check.
    FAIL() << "a point has no angles";
  } catch (const Error& e) {
    EXPECT_EQ(e.Number(), ErrorNumber::TypeMismatch);
  }
  // The rejected call must leave the earlier angles in place, with none of them half replaced.
  EXPECT_TRUE(o->IsOrientationEqual(O(-4, 400, 6)));
}

TEST(Orientation3DClass, AddAndSubtractWrapEachAngleAfterTheSum) {
  struct Case {
    Single pitch, yaw, roll;  // start
    Single dp, dy, dr;        // amounts
    Single ep, ey, er;        // expected after AddDirect
  };
  // The sum is formed first and folded afterwards: 20 + 350 = 370 gives 10, and 90 - 100 = -10
  // gives 350. The last row keeps 359.5, since the fold starts at 360 and not at 359.
  const Case cases[] = {
      {90, 20, 0, 0, 350, 0, 90, 10, 0},
      {90, 0, 0, -100, -10, 350, 350, 350, 350},
      {10, 300, 5, 349.5f, 59.5f, 0, 359.5f, 359.5f, 5},
  };
  for (const auto& c : cases) {
    auto o = O(c.pitch, c.yaw, c.roll);
    o->AddDirect(c.dp, c.dy, c.dr);
    EXPECT_TRUE(o->IsOrientationEqual(O(c.ep, c.ey, c.er)))
        << o->GetPitch() << " " << o->GetYaw() << " " << o->GetRoll();

    auto viaOrientation = O(c.pitch, c.yaw, c.roll);
    viaOrientation->AddOrientation(O(c.dp, c.dy, c.dr));
    EXPECT_TRUE(viaOrientation->IsOrientationEqual(o));

    // The position 100, 200, 300 must not leak into the angles; the vector has to act like the
    // orientation with the same amounts.
    auto viaVector = O(c.pitch, c.yaw, c.roll);
    viaVector->AddVector(V(100, 200, 300, c.dp, c.dy, c.dr));
    EXPECT_TRUE(viaVector->IsOrientationEqual(o));

    // Subtracting starts from the already folded sum and still has to return to the start: in the
    // second row yaw is 350 after adding -10, and 350 + 10 = 360 folds to 0.
    viaVector->SubtractVector(V(0, 0, 0, c.dp, c.dy, c.dr));
    auto back = O(c.pitch, c.yaw, c.roll);
    back->AddDirect(0, 0, 0);  // the start folded by the wrap rule
    EXPECT_TRUE(viaVector->IsOrientationEqual(back));
    viaOrientation->SubtractOrientation(O(c.dp, c.dy, c.dr));
    EXPECT_TRUE(viaOrientation->IsOrientationEqual(back));
  }
}

TEST(Orientation3DClass, ShortDistanceToDirectionPicksTheAxisAndTheShortWay) {
  struct Case {
    Single own, direction, expected;
  };
  // The result is signed, positive for a rising angle: from 10 to 350 the plain difference is 340,
  // so the short way is -20. At exactly half a turn both ways are equally long and the sign of the
  // plain difference stays, which gives 180 from 0 to 180 but -180 from 180 to 0.
  const Case cases[] = {
      {10, 350, -20}, {350, 10, 20}, {0, 180, 180}, {180, 0, -180}, {90, 90, 0}, {0, 359, -1}, {270, 90, -180},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.own);
    EXPECT_FLOAT_EQ(O(c.own, c.own, c.own)->GetShortDistanceToDirection(c.direction, AXIS_YAW), c.expected);
    EXPECT_FLOAT_EQ(O(c.own, c.own, c.own)->GetShortDistanceToDirection(c.direction, AXIS_PITCH), c.expected);
    EXPECT_FLOAT_EQ(O(c.own, c.own, c.own)->GetShortDistanceToDirection(c.direction, AXIS_ROLL), c.expected);
  }
  // Three different angles show which one an axis constant picks; with equal angles, as in the
  // table above, a mix-up would go unnoticed.
  auto o = O(30, 50, 40);
  EXPECT_FLOAT_EQ(o->GetShortDistanceToDirection(0, AXIS_PITCH), -30);
  EXPECT_FLOAT_EQ(o->GetShortDistanceToDirection(0, AXIS_YAW), -50);
  EXPECT_FLOAT_EQ(o->GetShortDistanceToDirection(0, AXIS_ROLL), -40);
  // Axis values just outside the three constants, 0 and 4, give a distance of 0 rather than an
  // error.
  EXPECT_EQ(o->GetShortDistanceToDirection(0, static_cast<kvxAxisConstants>(0)), 0.0f);
  EXPECT_EQ(o->GetShortDistanceToDirection(0, static_cast<kvxAxisConstants>(4)), 0.0f);
}

// The three signed distances travel in the angle fields of a vector. Its position fields stay 0,
// so the result can be used as pure angle amounts.
TEST(Orientation3DClass, ShortDistanceToOrientationFillsOnlyTheAngles) {
  auto d = O(10, 350, 180)->GetShortDistanceToOrientation(O(350, 10, 0));
  EXPECT_FLOAT_EQ(d->Pitch, -20);
  EXPECT_FLOAT_EQ(d->Yaw, 20);
  EXPECT_FLOAT_EQ(d->Roll, -180);
  EXPECT_EQ(d->X, 0.0f);
  EXPECT_EQ(d->Y, 0.0f);
  EXPECT_EQ(d->Z, 0.0f);
}

// Shared by the push tests, with all values in degrees. Where the push leads away, "to" is the
// orientation being turned from and not a goal.
struct PushCase {
  Single from, to, amount, expected;
};

TEST(Orientation3DClass, PushTowardsTurnsTheShortWayAndStopsOnTheDestination) {
  // A step longer than the remaining way ends on the destination: 10 towards 30 by 25 gives 30,
  // not 35. The direction follows the short way, so 350 towards 10 rises, and 355 plus 5 is stored
  // as 0. Half a turn apart, the push rises from 0 to 180 and falls from 180 to 0, matching the
  // sign of the short distance.
  const PushCase cases[] = {
      {10, 30, 5, 15},  {10, 30, 25, 30},  {350, 10, 30, 10}, {10, 350, 30, 350}, {30, 10, 5, 25},
      {30, 10, 25, 10}, {350, 10, 5, 355}, {10, 350, 5, 5},   {20, 20, 7, 20},    {355, 5, 5, 0},
      {5, 355, 5, 0},   {0, 180, 10, 10},  {180, 0, 10, 170},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.from << " -> " << c.to << " by " << c.amount);
    auto o = O(c.from, c.from, c.from);
    o->PushTowardsOrientation(O(c.to, c.to, c.to), c.amount);
    EXPECT_FLOAT_EQ(o->GetYaw(), c.expected);
    EXPECT_FLOAT_EQ(o->GetPitch(), c.expected);
    EXPECT_FLOAT_EQ(o->GetRoll(), c.expected);
  }
}

// A step that crosses 0/360 on the way to the destination used to be compared with the
// destination only after wrapping, so it went past it: 5 towards 0 by 10 came out 355.
// Each angle is pushed on its own, the other two already on their destination, so a mix-up
// between the angles shows as well.
TEST(Orientation3DClass, PushTowardsStopsOnTheDestinationAcrossZeroOnEveryAngle) {
  // The destination is expected whenever the step is at least as long as the short way, otherwise
  // the start moved by the step and folded. From 5 to 300 the way is 65 degrees down, so a step of
  // 10 gives -5, stored as 355.
  const PushCase cases[] = {
      {5, 0, 10, 0},        // down through 0
      {30, 10, 50, 10},     // down, a step far past the destination
      {350, 355, 10, 355},  // up through 360
      {355, 5, 30, 5},      // up across 360 and past
      {5, 355, 30, 355},    // down across 0 and past
      {0, 350, 10, 350},    // exactly reaching it from 0
      {359, 1, 2, 1},       // exactly reaching it across 360
      {5, 300, 10, 355},    // a short step that crosses 0 and stops short of the destination
      {300, 5, 60, 0},      // a short step that crosses 360 and stops short
      {180, 0, 200, 0},     // half a turn away, a step of more than half a turn
  };
  enum Angle { kPitch, kYaw, kRoll };
  constexpr Single kOther = 123;
  for (const Angle angle : {kPitch, kYaw, kRoll}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(::testing::Message() << "angle " << angle << ": " << c.from << " -> " << c.to << " by "
                                        << c.amount);
      // Puts the value under test in one angle and 123 in the other two. Used for both start and
      // destination, it leaves those two with no distance to cover.
      auto own = [&](Single v) {
        return O(angle == kPitch ? v : kOther, angle == kYaw ? v : kOther, angle == kRoll ? v : kOther);
      };
      auto o = own(c.from);
      o->PushTowardsOrientation(own(c.to), c.amount);
      EXPECT_FLOAT_EQ(o->GetPitch(), angle == kPitch ? c.expected : kOther);
      EXPECT_FLOAT_EQ(o->GetYaw(), angle == kYaw ? c.expected : kOther);
      EXPECT_FLOAT_EQ(o->GetRoll(), angle == kRoll ? c.expected : kOther);
    }
  }
}

TEST(Orientation3DClass, PushFromTurnsAwayAndStopsOppositeTheDestination) {
  // The limit is the destination plus half a turn. From 10, away from 30, the push runs down and
  // meets the opposite, 210, after 160 degrees, so a step of 200 stops there. With start and
  // destination equal there is no side to prefer, and the last row fixes the choice: it turns
  // down, from 10 to 5.
  const PushCase cases[] = {
      {20, 10, 5, 25},                                              // ahead of the destination: further up
      {350, 10, 5, 345},                                            // behind it across 0: further down
      {10, 350, 5, 15},                                             // ahead of it across 360: further up
      {10, 30, 5, 5},                                               // behind it: further down
      {10, 30, 200, 210},                                           // would come round again: stops opposite
      {20, 10, 200, 190}, {350, 10, 175, 190}, {10, 30, 160, 210},  // exactly reaching the opposite
      {10, 10, 5, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.from << " from " << c.to << " by " << c.amount);
    auto o = O(c.from, c.from, c.from);
    // The amount is passed as a Long here, while the push towards takes a fraction too. The
    // amounts in the table are whole numbers, so the cast loses nothing.
    o->PushFromOrientation(O(c.to, c.to, c.to), static_cast<Long>(c.amount));
    EXPECT_FLOAT_EQ(o->GetYaw(), c.expected);
    EXPECT_FLOAT_EQ(o->GetPitch(), c.expected);
    EXPECT_FLOAT_EQ(o->GetRoll(), c.expected);
  }
}

TEST(Orientation3DClass, DivTowardsMovesAFractionOfTheShortWay) {
  struct Case {
    Single from, to, factor, expected;
  };
  // The signed short distance is multiplied by the factor and added: from 350 to 10 it is 20, half
  // of that gives 360, stored as 0. Factor 0 stays put and factor 1 arrives. From 180 to 0 the
  // distance is -180, so half of it also ends on 90.
  const Case cases[] = {
      {350, 10, 0.5f, 0}, {10, 350, 0.5f, 0},  {10, 30, 1, 30},    {10, 30, 0, 10},
      {350, 10, 1, 10},   {10, 30, 0.25f, 15}, {0, 180, 0.5f, 90}, {180, 0, 0.5f, 90},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.from << " -> " << c.to << " x " << c.factor);
    auto o = O(c.from, c.from, c.from);
    o->DivTowardsOrientation(O(c.to, c.to, c.to), c.factor);
    EXPECT_FLOAT_EQ(o->GetYaw(), c.expected);
    EXPECT_FLOAT_EQ(o->GetPitch(), c.expected);
    EXPECT_FLOAT_EQ(o->GetRoll(), c.expected);
  }
}

TEST(Orientation3DClass, ClipToOrientationSpanKeepsInsideAndTakesTheNearerEdge) {
  struct Case {
    Single angle, left, right, expected;
  };
  // The span runs upwards from left to right and may cross 0, so 300..30 holds both 350 and 10.
  // Outside it the edge nearer around the circle wins: 180 is 120 from 300 and 150 from 30, so it
  // becomes 300. At 165 both edges are 135 away and the right one is taken.
  const Case cases[] = {
      {30, 10, 50, 30},  {60, 10, 50, 50},    {200, 10, 50, 50},  {350, 10, 50, 10},
      {10, 10, 50, 10},  {50, 10, 50, 50},    {45, 300, 30, 30},  {350, 300, 30, 350},
      {10, 300, 30, 10}, {180, 300, 30, 300}, {165, 300, 30, 30},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.angle << " in " << c.left << ".." << c.right);
    auto o = O(c.angle, c.angle, c.angle);
    o->ClipToOrientationSpan(O(c.left, c.left, c.left), O(c.right, c.right, c.right));
    // Exact comparison is right here: an angle either stays as it was or becomes one of the edges,
    // with no rounding in between.
    EXPECT_EQ(o->GetYaw(), c.expected);
    EXPECT_EQ(o->GetPitch(), c.expected);
    EXPECT_EQ(o->GetRoll(), c.expected);
  }
}

TEST(Orientation3DClass, CreateVectorFollowsTheCompassAndIsExactlyLevelAtPitch90) {
  struct Case {
    Single pitch, yaw, x, y, z;
  };
  // The values follow x = sin(pitch) * sin(yaw), y = -sin(pitch) * cos(yaw) and z = cos(pitch),
  // times the length 2. North is therefore -y and east is +x. Pitch 270 is level again but faces
  // backwards, so yaw 90 leads to -x.
  const Case cases[] = {
      {90, 0, 0, -2, 0}, {90, 90, 2, 0, 0},  {90, 180, 0, 2, 0},  {90, 270, -2, 0, 0},
      {0, 0, 0, 0, 2},   {180, 0, 0, 0, -2}, {270, 90, -2, 0, 0}, {45, 90, 1.4142135f, 0, 1.4142135f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "pitch " << c.pitch << " yaw " << c.yaw);
    auto v = O(c.pitch, c.yaw)->CreateVector(2);
    testing::ExpectXYZ(*v, c.x, c.y, c.z);
    EXPECT_EQ(v->Pitch, 0.0f);
    EXPECT_EQ(v->Yaw, 0.0f);
    EXPECT_EQ(v->Roll, 0.0f);
  }
  // Level means a z of exactly 0, for pitch 270 as well as 90, whatever the yaw. A tolerance would
  // hide a small drift in height.
  EXPECT_EQ(O(90, 37)->CreateVector(5)->Z, 0.0f);
  EXPECT_EQ(O(270, 37)->CreateVector(5)->Z, 0.0f);
  // 89.6 reads the same table entry as 90 but is not exactly level: the entry's tiny
  // cosine shows.
  EXPECT_NE(O(89.6f, 0)->CreateVector(5)->Z, 0.0f);
}

// The index is the angle plus 0.5, floored. 10.49 gives 10.99 and reads entry 10, while 9.49 gives
// 9.99 and reads entry 9. Equal entries give identical results, hence the exact comparisons.
TEST(Orientation3DClass, TableLookupsUseTheNearestWholeDegreeHalfUp) {
  auto base = O(90, 10)->CreateVector(1);
  auto up = O(90, 9.5f)->CreateVector(1);  // 9.5 + 0.5 floors to 10
  auto down = O(90, 10.49f)->CreateVector(1);
  EXPECT_EQ(up->X, base->X);
  EXPECT_EQ(down->X, base->X);
  EXPECT_NE(O(90, 9.49f)->CreateVector(1)->X, base->X);
}

TEST(Orientation3DClass, LookupsOutsideTheTableWrapIntoRange) {
  struct Case {
    Single outside, inside;
  };
  // Rounding comes into it as well as wrapping: -0.6 + 0.5 floors to -1, which is entry 359, and
  // 360.5 reads the same entry as 0.5.
  const Case cases[] = {{725, 5}, {-0.6f, 359}, {-90, 270}, {360.5f, 0.5f}, {-360, 360}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.outside);
    auto a = O(90, c.outside)->CreateVector(1);
    auto b = O(90, c.inside)->CreateVector(1);
    EXPECT_EQ(a->X, b->X);
    EXPECT_EQ(a->Y, b->Y);
  }
  // Angles too large for an integer index, infinities and NaN must still end on a valid entry. The
  // direction is left open; the result just has to be finite and of length 1.
  for (Single huge :
       {1e9f, -1e9f, 3.0e38f, std::numeric_limits<Single>::infinity(), std::numeric_limits<Single>::quiet_NaN()}) {
    SCOPED_TRACE(huge);
    auto v = O(huge, huge)->CreateVector(1);
    EXPECT_TRUE(std::isfinite(v->X) && std::isfinite(v->Y) && std::isfinite(v->Z));
    EXPECT_NEAR(std::sqrt(v->X * v->X + v->Y * v->Y + v->Z * v->Z), 1.0, 1e-5);
  }
}

TEST(Orientation3DClass, LookFromPointToPointGivesWholeDegrees) {
  struct Case {
    Single tx, ty, tz;
    Single pitch, yaw;
  };
  // Due north comes out as yaw 360 rather than 0, and straight up as pitch 360. A fraction of a
  // degree goes to the next whole bearing in the row (3, 4): its bearing is about 143.13 and 144
  // is expected. Code that compares such angles must treat 0 and 360 as the same direction.
  const Case cases[] = {
      {10, 0, 0, 90, 90},    {0, -10, 0, 90, 360}, {0, 10, 0, 90, 180}, {-10, 0, 0, 90, 270}, {10, -10, 0, 90, 45},
      {0, -10, 10, 45, 360}, {0, 0, 10, 360, 0},   {0, 0, -10, 180, 0}, {3, 4, 0, 90, 144},   {10, 0, -10, 135, 90},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.tx << "," << c.ty << "," << c.tz);
    auto o = MakeRef<Orientation3DClass>();
    // Two points say nothing about roll, so the value set beforehand has to survive.
    o->LetRoll(33);
    o->LookFromPointToPoint(P(0, 0, 0), P(c.tx, c.ty, c.tz));
    EXPECT_EQ(o->GetPitch(), c.pitch);
    EXPECT_EQ(o->GetYaw(), c.yaw);
    EXPECT_EQ(o->GetRoll(), 33.0f);
  }
}

TEST(Orientation3DClass, LookFromPointToPointKeepsWhatIsUndefined) {
  auto o = O(12, 34, 56);
  o->LookFromPointToPoint(P(1, 2, 3), P(1, 2, 3));  // equal points: nothing to face
  EXPECT_TRUE(o->IsOrientationEqual(O(12, 34, 56)));

  o->LookFromPointToPoint(P(1, 2, 3), P(1, 2, -7));  // straight down: no bearing
  EXPECT_EQ(o->GetPitch(), 180.0f);
  EXPECT_EQ(o->GetYaw(), 34.0f);

  // An empty reference on either side is ignored and the angles stay. This differs from the push,
  // add and clip methods, which raise an error for one.
  o->LookFromPointToPoint(Ref<Point3DClass>(), P(1, 2, 3));
  o->LookFromPointToPoint(P(1, 2, 3), Ref<Point3DClass>());
  EXPECT_EQ(o->GetPitch(), 180.0f);
  EXPECT_EQ(o->GetYaw(), 34.0f);
}

// The tilt of a surface is its pitch minus 90, and the heading relative to the surface's yaw
// decides how it splits. With a tilt of 10, heading 90 gives roll 10, and heading 180 lowers the
// pitch to 80.
TEST(Orientation3DClass, FlatAgainstTurnsASurfaceTiltIntoPitchAndRoll) {
  // A surface tilted 10 degrees about yaw 0, felt heading 90: all pitch.
  auto surface = O(100, 0);
  auto felt = surface->GetOrientationFlatAgainst(Yaw(90));
  // The sine of 0 removes the tilt from the expected pitch, which leaves 90; the 10 degrees appear
  // in the roll below.
  EXPECT_NEAR(felt->GetPitch(), 90 - 10 * std::sin(0.0), 1e-4);
  EXPECT_NEAR(felt->GetRoll(), 10, 1e-4);
  EXPECT_EQ(felt->GetYaw(), 90.0f);
  // Heading 180: w = 90 degrees, the tilt is all pitch. The degree factor puts w a hair
  // past a right angle, so the roll is a tiny negative number that the wrap stores as 360.
  felt = surface->GetOrientationFlatAgainst(Yaw(180));
  EXPECT_NEAR(felt->GetPitch(), 80, 1e-4);
  EXPECT_FLOAT_EQ(felt->GetRoll(), 360);
  // A negative roll is stored wrapped.
  felt = O(80, 0)->GetOrientationFlatAgainst(Yaw(90));
  EXPECT_NEAR(felt->GetRoll(), 350, 1e-4);
  // A level surface feels level whatever the heading.
  felt = O(90, 123)->GetOrientationFlatAgainst(Yaw(45));
  EXPECT_FLOAT_EQ(felt->GetPitch(), 90);
  EXPECT_FLOAT_EQ(felt->GetRoll(), 0);
}

TEST(Orientation3DClass, DistortStaysWithinTheAmountsAndZeroChangesNothing) {
  // A fixed seed makes the random amounts the same on each run, so a failure can be repeated.
  Random::Seed(7);
  auto o = O(100, 200, 300);
  o->Distort(0, 0, 0);
  EXPECT_TRUE(o->IsOrientationEqual(O(100, 200, 300)));
  // The start angles are far enough from 0 and 360 that no distortion reaches the wrap: the
  // extremes are 95 and 320. The bounds can therefore be compared directly.
  for (int i = 0; i < 50; ++i) {
    auto d = O(100, 200, 300);
    d->Distort(5, 10, 20);
    EXPECT_GE(d->GetPitch(), 95.0f);
    EXPECT_LE(d->GetPitch(), 105.0f);
    EXPECT_GE(d->GetYaw(), 190.0f);
    EXPECT_LE(d->GetYaw(), 210.0f);
    EXPECT_GE(d->GetRoll(), 280.0f);
    EXPECT_LE(d->GetRoll(), 320.0f);
  }
  // Distorted angles are stored through the wrap rule.
  auto w = O(0, 0, 0);
  // The distortions pile up on one object that starts at 0, so the yaw can drift below 0 and be
  // folded. The upper bound includes 360 because a tiny negative angle may be stored as 360.
  for (int i = 0; i < 50; ++i) {
    w->Distort(1, 1, 1);
    EXPECT_GE(w->GetYaw(), 0.0f);
    EXPECT_LE(w->GetYaw(), 360.0f);
  }
}

TEST(Orientation3DClass, NothingArgumentsRaiseError91) {
  auto o = MakeRef<Orientation3DClass>();
  const Ref<Orientation3DClass> none;
  // The error number is checked on the push; for the other methods below it is enough that an
  // Error is raised.
  try {
    o->PushTowardsOrientation(none, 5);
    FAIL();
  } catch (const Error& e) {
    EXPECT_EQ(e.Number(), ErrorNumber::ObjectVariableNotSet);
  }
  EXPECT_THROW(o->AddOrientation(none), Error);
  EXPECT_THROW(o->ClipToOrientationSpan(none, O(1, 1, 1)), Error);
  EXPECT_THROW(o->GetShortDistanceToOrientation(none), Error);
}

}  // namespace
}  // namespace kvx

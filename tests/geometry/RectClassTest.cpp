/*
 * Tests a box with whole-number sides: Left, Top, Right and Bottom in the plane, Floor and Ceiling
 * for height, and a separate origin that copying and clearing leave alone. Sides are kept as
 * given, even unsorted, so lengths can be negative and methods differ in how they treat swapped
 * sides. Fractions are rounded half to even when they become sides or half lengths, and results
 * beyond 32 bits raise an overflow error. Two pair tests cover contact between boxes, and they
 * answer differently when boxes merely touch.
 */
#include <climits>

#include "GeometryFixtures.h"
#include "core/Error.h"

namespace kvx {
namespace {

using testing::Box;
using testing::P;

// Takes the sides in the same order as Box. SetProperties and GetProperties use another one, top,
// bottom, left, right, so arguments cannot be copied between them.
void ExpectSides(const RectClass& r, Long left, Long top, Long right, Long bottom, Long floor, Long ceiling) {
  EXPECT_EQ(r.Left, left);
  EXPECT_EQ(r.Top, top);
  EXPECT_EQ(r.Right, right);
  EXPECT_EQ(r.Bottom, bottom);
  EXPECT_EQ(r.Floor, floor);
  EXPECT_EQ(r.Ceiling, ceiling);
}

TEST(RectClass, SetPropertiesLeavesFloorAndCeilingWhenNotGiven) {
  auto r = MakeRef<RectClass>();
  ExpectSides(*r, 0, 0, 0, 0, 0, 0);
  r->SetProperties(1, 2, 3, 4, 5, 6);
  ExpectSides(*r, 3, 1, 4, 2, 5, 6);
  // Floor and Ceiling are optional and keep their old values 5 and 6 when left out; the next call
  // replaces Floor alone.
  r->SetProperties(10, 20, 30, 40);
  ExpectSides(*r, 30, 10, 40, 20, 5, 6);
  r->SetProperties(10, 20, 30, 40, 7);
  ExpectSides(*r, 30, 10, 40, 20, 7, 6);

  Long t = 0, b = 0, l = 0, rt = 0, f = 0, c = 0;
  r->GetProperties(t, b, l, rt, &f, &c);
  EXPECT_EQ(t, 10);
  EXPECT_EQ(b, 20);
  EXPECT_EQ(l, 30);
  EXPECT_EQ(rt, 40);
  EXPECT_EQ(f, 7);
  EXPECT_EQ(c, 6);
}

TEST(RectClass, LengthsAndRoundedHalfLengths) {
  struct Case {
    Long low, high, length, mid;
  };
  // The mid values are half the length and not a centre coordinate: 10..20 gives 5, not 15. Halves
  // go to the even neighbour, so 2.5 becomes 2, 3.5 becomes 4 and -2.5 becomes -2.
  const Case cases[] = {
      {0, 5, 5, 2}, {0, 7, 7, 4}, {10, 20, 10, 5}, {0, 1, 1, 0}, {0, 3, 3, 2}, {5, 0, -5, -2}, {-3, 0, 3, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.low << ".." << c.high);
    auto r = Box(c.low, c.low, c.high, c.high, c.low, c.high);
    EXPECT_EQ(r->LengthX(), c.length);
    EXPECT_EQ(r->LengthY(), c.length);
    EXPECT_EQ(r->LengthZ(), c.length);
    EXPECT_EQ(r->MidX(), c.mid);
    EXPECT_EQ(r->MidY(), c.mid);
    EXPECT_EQ(r->MidZ(), c.mid);
  }
}

TEST(RectClass, ArithmeticBeyond32BitsIsAnOverflowError) {
  // INT_MAX - INT_MIN is 2^32 - 1, which does not fit a 32-bit Long; it has to raise an error
  // instead of wrapping to -1.
  auto r = Box(INT_MIN, 0, INT_MAX, 0);
  try {
    (void)r->LengthX();
    FAIL();
  } catch (const Error& e) {
    EXPECT_EQ(e.Number(), ErrorNumber::Overflow);
  }
  EXPECT_THROW((void)r->MidX(), Error);
  // Left is already at the maximum, so adding 1 overflows, and so does an offset of 1e10 from a
  // point.
  auto moved = Box(INT_MAX, 0, 0, 0);
  EXPECT_THROW(moved->TranslateToRect(Box(1, 0, 0, 0)), Error);
  EXPECT_THROW(moved->TranslateToPoint(P(1e10f, 0, 0)), Error);
}

TEST(RectClass, ZeroEqualAndDuplicateLeaveTheOriginAlone) {
  auto r = Box(1, 2, 3, 4, 5, 6);
  r->OriginX = 7;
  r->OriginY = 8;
  r->OriginZ = 9;
  auto d = r->CreateDuplicate();
  ExpectSides(*d, 1, 2, 3, 4, 5, 6);
  EXPECT_EQ(d->OriginX, 0);
  EXPECT_EQ(d->OriginY, 0);
  EXPECT_EQ(d->OriginZ, 0);

  // Equal copies the six sides and leaves the target's own origin of 1, just as a duplicate starts
  // with origin 0 instead of taking 7, 8, 9.
  auto e = MakeRef<RectClass>();
  e->OriginX = 1;
  e->Equal(r);
  ExpectSides(*e, 1, 2, 3, 4, 5, 6);
  EXPECT_EQ(e->OriginX, 1);

  r->SetToZero();
  ExpectSides(*r, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(r->OriginX, 7);
  EXPECT_EQ(r->OriginZ, 9);
}

// Two boxes and the answer a test of the pair should give.
struct BoxPair {
  const char* name;
  Ref<RectClass> a, b;
  bool expected;
};

TEST(RectClass, IsRectInClipperRectIsFalseOnlyForAPositiveIntersection) {
  // True means that the boxes share no volume. Touching at x = 10 leaves an intersection of width
  // 0 and counts as true, and so do two identical boxes without height.
  const BoxPair cases[] = {
      {"identical", Box(0, 0, 10, 10, 0, 10), Box(0, 0, 10, 10, 0, 10), false},
      {"inside", Box(2, 2, 4, 4, 2, 4), Box(0, 0, 10, 10, 0, 10), false},
      {"separated", Box(0, 0, 10, 10, 0, 10), Box(20, 20, 30, 30, 0, 10), true},
      {"touching", Box(0, 0, 10, 10, 0, 10), Box(10, 0, 20, 10, 0, 10), true},
      {"flat in z", Box(0, 0, 10, 10, 0, 0), Box(0, 0, 10, 10, 0, 0), true},
      {"apart in z", Box(0, 0, 10, 10, 0, 10), Box(0, 0, 10, 10, 11, 20), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The second argument makes no difference to the answer for these pairs.
    EXPECT_EQ(c.a->IsRectInClipperRect(c.b, kTrue) != 0, c.expected);
    EXPECT_EQ(c.a->IsRectInClipperRect(c.b, kFalse) != 0, c.expected);
  }
}

TEST(RectClass, IsOverlappingIsTheSymmetricIntervalTest) {
  // Sharing a side or a corner is enough here, unlike in the clipper test above. The wall and the
  // car cross without either holding a corner of the other, so a test of corners would miss them.
  // Swapped sides such as 10..0 count as 0..10.
  const BoxPair cases[] = {
      {"identical", Box(0, 0, 10, 10, 0, 10), Box(0, 0, 10, 10, 0, 10), true},
      {"touching on one side", Box(0, 0, 10, 10, 0, 10), Box(10, 0, 20, 10, 0, 10), true},
      {"touching at a corner", Box(0, 0, 10, 10, 0, 10), Box(10, 10, 20, 20, 10, 20), true},
      {"small inside big", Box(0, 0, 100, 100, 0, 100), Box(40, 40, 60, 60, 40, 60), true},
      {"wall crossing a car", Box(-1000, -1, 1000, 1, 0, 5), Box(-2, -5, 2, 5, 0, 2), true},
      {"partly overlapping", Box(0, 0, 10, 10, 0, 10), Box(5, 5, 15, 15, 5, 15), true},
      {"apart in x", Box(0, 0, 10, 10, 0, 10), Box(11, 0, 20, 10, 0, 10), false},
      {"apart in y", Box(0, 0, 10, 10, 0, 10), Box(0, 11, 10, 20, 0, 10), false},
      {"apart in z", Box(0, 0, 10, 10, 0, 10), Box(0, 0, 10, 10, 11, 20), false},
      {"enclosing on x, apart on y", Box(0, 0, 100, 10, 0, 10), Box(40, 20, 60, 30, 0, 10), false},
      {"unsorted sides span the same extent", Box(10, 10, 0, 0, 10, 0), Box(5, 5, 6, 6, 5, 6), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Asking from either box must give the same answer, above all when one encloses the other.
    EXPECT_EQ(c.a->IsOverlapping(c.b) != 0, c.expected);
    EXPECT_EQ(c.b->IsOverlapping(c.a) != 0, c.expected);
  }
}

TEST(RectClass, TranslationsMoveTheFourFlatSides) {
  auto r = Box(1, 2, 3, 4, 5, 6);
  // Sides are added to their counterparts, Left to Left and Bottom to Bottom, so the size changes
  // too: a width of 2 becomes 22. Floor and Ceiling stay.
  r->TranslateToRect(Box(10, 20, 30, 40, 50, 60));
  ExpectSides(*r, 11, 22, 33, 44, 5, 6);

  struct Case {
    Long left;
    Single dx, dy;
    Long expectedLeft, expectedTop;
  };
  // The offset is added before rounding half to even: 1 + 2.5 = 3.5 gives 4, while rounding 2.5
  // first would give 3. From 0 the same offset ends on 2.
  const Case cases[] = {
      {0, 2.5f, 0.5f, 2, 0},
      {1, 2.5f, 1.5f, 4, 2},
      {0, -2.5f, -0.5f, -2, 0},
      {0, 0.49f, 0.51f, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.left << " + " << c.dx);
    auto b = Box(c.left, 0, c.left, 0, 7, 8);
    b->TranslateToPoint(P(c.dx, c.dy, 100));
    ExpectSides(*b, c.expectedLeft, c.expectedTop, c.expectedLeft, c.expectedTop, 7, 8);
  }
}

TEST(RectClass, SortSidesRaisesTheLargerSidesOnly) {
  // Right and Bottom are raised to Left and Top, and the smaller values are not moved across. The
  // box from 10 to 4 becomes 10 to 10, with width 0, and Floor 9 above Ceiling 1 stays as it is.
  auto r = Box(10, 8, 4, 2, 9, 1);
  r->SortSides();
  ExpectSides(*r, 10, 8, 10, 8, 9, 1);
  auto sorted = Box(1, 2, 3, 4, 5, 6);
  sorted->SortSides();
  ExpectSides(*sorted, 1, 2, 3, 4, 5, 6);
}

TEST(RectClass, ConvertsToAndFromTheFlatRectangleRecord) {
  auto r = Box(1, 2, 3, 4, 5, 6);
  const PixelRect flat = r->toPixelRect();
  EXPECT_EQ(flat.left, 1);
  EXPECT_EQ(flat.top, 2);
  EXPECT_EQ(flat.right, 3);
  EXPECT_EQ(flat.bottom, 4);
  // The flat record has no height, so loading it must keep the Floor and Ceiling already there.
  r->setFromPixelRect(PixelRect{10, 20, 30, 40});
  ExpectSides(*r, 10, 20, 30, 40, 5, 6);
}

TEST(RectClass, NothingArgumentsRaiseError91) {
  auto r = Box(1, 2, 3, 4);
  EXPECT_THROW(r->IsOverlapping(Ref<RectClass>()), Error);
  EXPECT_THROW(r->Equal(Ref<RectClass>()), Error);
  EXPECT_THROW(r->TranslateToPoint(Ref<Point3DClass>()), Error);
  // The failed calls must leave the sides untouched; Floor and Ceiling are 0 because Box was given
  // four values.
  ExpectSides(*r, 1, 2, 3, 4, 0, 0);
}

}  // namespace
}  // namespace kvx

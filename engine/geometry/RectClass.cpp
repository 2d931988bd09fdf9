/*
 * Box arithmetic on whole-number sides. Sums, differences and half-lengths pass through
 * NumberRules, so a result outside 32 bits raises an overflow error instead of wrapping round.
 * SetProperties is the shared writer of the six sides, used for zeroing, copying and duplicating,
 * while the origin fields take part only in Save, Load and the member table. That table, at the
 * end, makes the class callable by name, with two wrappers that handle the optional Floor and
 * Ceiling.
 */
#include "geometry/RectClass.h"

#include <algorithm>
#include <span>

#include "core/ClassRegistry.h"
#include "geometry/Point3DClass.h"
#include "geometry/internal/Arguments.h"
#include "geometry/internal/NumberRules.h"
#include "geometry/internal/SaveRecord.h"

namespace kvx {

namespace {

// The difference is checked before it is halved, so -2000000000 to 2000000000 overflows although
// half of it would fit. Unsorted sides give a negative half: 7 to 0 is -3.5, rounded to -4.
Long half(Long low, Long high) {
  return NumberRules::RoundToLong(static_cast<double>(NumberRules::Subtract(high, low)) * 0.5);
}

// Adds in double, which holds any 32-bit side exactly. Each side rounds on its own, so a box can
// change size: 10..11 moved by 0.5 becomes 10..12. A NaN offset ends as an overflow error.
Long shifted(Long side, Single by) { return NumberRules::RoundToLong(static_cast<double>(side) + by); }

// Closed extents [min, max] of two sides each; touching counts as meeting.
bool extentsMeet(Long a1, Long a2, Long b1, Long b2) {
  // Taking min and max makes the order of the sides irrelevant: 5..0 and 5..9 meet at 5.
  return std::min(a1, a2) <= std::max(b1, b2) && std::min(b1, b2) <= std::max(a1, a2);
}

// The size test must come first; it keeps args[i] from being read past the end.
bool given(std::span<Variant> args, std::size_t i) { return args.size() > i && args[i].Type() != VarType::Error; }

// SetProperties and GetProperties by name: the last two arguments are optional.
Variant setPropertiesByName(Object& self, std::span<Variant> args) {
  if (args.size() < 4) ThrowError(ErrorNumber::ArgumentNotOptional, "Argument not optional");
  if (args.size() > 6) ThrowError(ErrorNumber::WrongNumberOfArguments, "Wrong number of arguments");
  std::optional<Long> floor;
  std::optional<Long> ceiling;
  if (given(args, 4)) floor = args[4].ToLong();
  if (given(args, 5)) ceiling = args[5].ToLong();
  // All arguments are converted before SetProperties runs, so a conversion that throws leaves the
  // box unchanged.
  static_cast<RectClass&>(self).SetProperties(args[0].ToLong(), args[1].ToLong(), args[2].ToLong(), args[3].ToLong(),
                                              floor, ceiling);
  return Variant();
}

Variant getPropertiesByName(Object& self, std::span<Variant> args) {
  if (args.size() < 4) ThrowError(ErrorNumber::ArgumentNotOptional, "Argument not optional");
  if (args.size() > 6) ThrowError(ErrorNumber::WrongNumberOfArguments, "Wrong number of arguments");
  Long sides[6] = {};
  static_cast<const RectClass&>(self).GetProperties(sides[0], sides[1], sides[2], sides[3], &sides[4], &sides[5]);
  for (std::size_t i = 0; i < 6; ++i) {
    // The first four results are written back in any case; an omitted Floor or Ceiling keeps its
    // missing marker.
    if (i < 4 || given(args, i)) args[i] = Variant(sides[i]);
  }
  return Variant();
}

}  // namespace

// Ceiling is written before Floor, the reverse of the SetProperties order. Load lists the fields
// in this same sequence, and the two must change together.
Ref<PCKFileClass> RectClass::Save() const {
  return SaveRecord::Write(std::array{OriginX, OriginY, OriginZ, Top, Bottom, Left, Right, Ceiling, Floor});
}

void RectClass::Load(const Ref<PCKFileClass>& File) {
  SaveRecord::Read(File, std::array{&OriginX, &OriginY, &OriginZ, &Top, &Bottom, &Left, &Right, &Ceiling, &Floor});
}

void RectClass::SetProperties(Long R3DTop, Long R3DBottom, Long R3DLeft, Long R3DRight, std::optional<Long> R3DFloor,
                              std::optional<Long> R3DCeiling) {
  Top = R3DTop;
  Bottom = R3DBottom;
  Left = R3DLeft;
  Right = R3DRight;
  if (R3DFloor) Floor = *R3DFloor;
  if (R3DCeiling) Ceiling = *R3DCeiling;
}

void RectClass::GetProperties(Long& R3DTop, Long& R3DBottom, Long& R3DLeft, Long& R3DRight, Long* R3DFloor,
                              Long* R3DCeiling) const {
  R3DTop = Top;
  R3DBottom = Bottom;
  R3DLeft = Left;
  R3DRight = Right;
  if (R3DFloor) *R3DFloor = Floor;
  if (R3DCeiling) *R3DCeiling = Ceiling;
}

// Lengths are signed: Left 5 and Right 2 give -3.
Long RectClass::LengthX() const { return NumberRules::Subtract(Right, Left); }
Long RectClass::LengthY() const { return NumberRules::Subtract(Bottom, Top); }
Long RectClass::LengthZ() const { return NumberRules::Subtract(Ceiling, Floor); }
// Relative to the low side, not a coordinate: 10..20 gives 5, and the centre is Left + MidX() =
// 15.
Long RectClass::MidX() const { return half(Left, Right); }
Long RectClass::MidY() const { return half(Top, Bottom); }
Long RectClass::MidZ() const { return half(Floor, Ceiling); }

// The origin fields keep their values.
void RectClass::SetToZero() { SetProperties(0, 0, 0, 0, 0, 0); }

Boolean RectClass::IsRectInClipperRect(const Ref<RectClass>& ClipperRect, Boolean /*CanBePartiallyInside*/) const {
  const RectClass& c = Arguments::Use(ClipperRect, "ClipperRect");
  // Strict comparisons that rely on both boxes being sorted. Z counts as well: when both boxes
  // have Floor and Ceiling 0, 0 < 0 fails and the result is True whatever X and Y are.
  const bool intersect =
      Left < c.Right && Top < c.Bottom && Bottom > c.Top && Right > c.Left && Floor < c.Ceiling && Ceiling > c.Floor;
  return ToBoolean(!intersect);
}

void RectClass::Equal(const Ref<RectClass>& TRect) {
  const RectClass& r = Arguments::Use(TRect, "TRect");
  SetProperties(r.Top, r.Bottom, r.Left, r.Right, r.Floor, r.Ceiling);
}

Ref<RectClass> RectClass::CreateDuplicate() const {
  auto r = MakeRef<RectClass>();
  r->SetProperties(Top, Bottom, Left, Right, Floor, Ceiling);
  return r;
}

Boolean RectClass::IsOverlapping(const Ref<RectClass>& OtherRect) const {
  const RectClass& o = Arguments::Use(OtherRect, "OtherRect");
  // Inclusive on each axis, so flat boxes that both lie at Z 0 meet there and X and Y decide.
  return ToBoolean(extentsMeet(Top, Bottom, o.Top, o.Bottom) && extentsMeet(Left, Right, o.Left, o.Right) &&
                   extentsMeet(Floor, Ceiling, o.Floor, o.Ceiling));
}

void RectClass::TranslateToRect(const Ref<RectClass>& TRect) {
  const RectClass& r = Arguments::Use(TRect, "TRect");
  Top = NumberRules::Add(Top, r.Top);
  Bottom = NumberRules::Add(Bottom, r.Bottom);
  Left = NumberRules::Add(Left, r.Left);
  Right = NumberRules::Add(Right, r.Right);
}

void RectClass::TranslateToPoint(const Ref<Point3DClass>& TPoint) {
  const Point3DClass& p = Arguments::Use(TPoint, "TPoint");
  Top = shifted(Top, p.Y);
  Bottom = shifted(Bottom, p.Y);
  Left = shifted(Left, p.X);
  Right = shifted(Right, p.X);
}

// Collapses a reversed axis instead of swapping its sides: Left 8 and Right 3 become 8..8.
void RectClass::SortSides() {
  if (Right < Left) Right = Left;
  if (Bottom < Top) Bottom = Top;
}

void RectClass::setFromPixelRect(const PixelRect& r) {
  Left = r.left;
  Top = r.top;
  Right = r.right;
  Bottom = r.bottom;
}

// The strings are the names callers use. The 2 in both hand-written entries matches the four to
// six arguments their wrappers accept.
KVX_DEFINE_MEMBERS(RectClass, Object) {
  using C = RectClass;
  return {
      Field<&C::OriginX>(u"OriginX"),
      Field<&C::OriginY>(u"OriginY"),
      Field<&C::OriginZ>(u"OriginZ"),
      Field<&C::Top>(u"Top"),
      Field<&C::Bottom>(u"Bottom"),
      Field<&C::Left>(u"Left"),
      Field<&C::Right>(u"Right"),
      Field<&C::Ceiling>(u"Ceiling"),
      Field<&C::Floor>(u"Floor"),
      Method<&C::Save>(u"Save"),
      Method<&C::Load>(u"Load"),
      MemberDef{u"SetProperties", &setPropertiesByName, nullptr, true,
                SignatureFor<void(Long, Long, Long, Long, Long, Long), 2>()},
      MemberDef{u"GetProperties", &getPropertiesByName, nullptr, true,
                SignatureFor<void(Long&, Long&, Long&, Long&, Long&, Long&), 2>()},
      ReadOnlyProperty<&C::LengthX>(u"LengthX"),
      ReadOnlyProperty<&C::LengthY>(u"LengthY"),
      ReadOnlyProperty<&C::LengthZ>(u"LengthZ"),
      ReadOnlyProperty<&C::MidX>(u"MidX"),
      ReadOnlyProperty<&C::MidY>(u"MidY"),
      ReadOnlyProperty<&C::MidZ>(u"MidZ"),
      Method<&C::SetToZero>(u"SetToZero"),
      Method<&C::IsRectInClipperRect>(u"IsRectInClipperRect"),
      Method<&C::Equal>(u"Equal"),
      Method<&C::CreateDuplicate>(u"CreateDuplicate"),
      Method<&C::IsOverlapping>(u"IsOverlapping"),
      Method<&C::TranslateToRect>(u"TranslateToRect"),
      Method<&C::TranslateToPoint>(u"TranslateToPoint"),
      Method<&C::SortSides>(u"SortSides"),
  };
}

KVX_REGISTER_CLASS(RectClass)

}  // namespace kvx

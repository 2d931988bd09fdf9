// The geometry classes through the class registry and their member tables, as scripts and
// the stored-object protocol reach them.
#include <vector>

#include "GeometryFixtures.h"
#include "core/ClassRegistry.h"
#include "core/Error.h"
#include "core/Variant.h"

namespace kvx {
namespace {

TEST(GeometryByName, EveryClassIsInTheRegistry) {
  const char16_t* names[] = {u"KVX.Point3DClass", u"KVX.Vector3DClass", u"KVX.Orientation3DClass",
                             u"KVX.RectClass",    u"KVX.Line3DClass",   u"KVX.ColorClass"};
  for (const char16_t* name : names) {
    ObjectRef o = ClassRegistry::Create(name);
    ASSERT_TRUE(o);
    // ClassName leaves out the "KVX." prefix, so it is put back before comparing.
    EXPECT_EQ(String(u"KVX.") + String(o->ClassName()), String(name));
  }
  auto o = ClassRegistry::CreateAs<Orientation3DClass>(u"KVX.Orientation3DClass");
  // A new orientation starts with a pitch of 90, not 0.
  EXPECT_EQ(o->GetPitch(), 90.0f);
}

TEST(GeometryByName, PropertiesFieldsAndByReferenceArguments) {
  ObjectRef o = ClassRegistry::Create(u"KVX.Orientation3DClass");
  // Yaw wraps to a single turn when set: 725 - 2 * 360 = 5. Reading it back as "yaw" shows that
  // member names ignore case.
  o->LetProperty(u"Yaw", Variant(725.0f));
  EXPECT_FLOAT_EQ(o->GetProperty(u"yaw").ToSingle(), 5);

  ObjectRef v = ClassRegistry::Create(u"KVX.Vector3DClass");
  v->LetProperty(u"X", Variant(3.0f));
  v->LetProperty(u"Pitch", Variant(-400.0f));
  // GetProperties writes its results into these arguments in the order X, Y, Z, pitch, yaw, roll,
  // so index 3 is the pitch. A vector keeps -400 as given, without wrapping.
  std::vector<Variant> out(6, Variant(0.0f));
  v->Invoke(u"GetProperties", out);
  EXPECT_FLOAT_EQ(out[0].ToSingle(), 3);
  EXPECT_FLOAT_EQ(out[3].ToSingle(), -400);

  std::vector<Variant> args{Variant(o), Variant(2.0f)};
  v->Invoke(u"SetFromOrientation", args);
  // With pitch 90, yaw 5 and length 2, X is 2 * sin(5 degrees), about 0.174.
  EXPECT_NEAR(v->GetProperty(u"X").ToSingle(), 2 * 0.0871557f, 1e-6);

  auto line = ClassRegistry::Create(u"KVX.Line3DClass");
  ObjectRef end = line->GetProperty(u"EndPoint").ToObject();
  ASSERT_TRUE(end);
  // EndPoint hands out the line's own point, not a copy, so moving it changes the line's Length.
  end->LetProperty(u"X", Variant(10.0f));
  EXPECT_FLOAT_EQ(line->GetProperty(u"Length").ToSingle(), 10);
}

TEST(GeometryByName, RectOptionalArgumentsMayBeLeftOffOrMarkedMissing) {
  auto r = MakeRef<RectClass>();
  r->Floor = 5;
  r->Ceiling = 6;
  // The order is top, bottom, left, right, floor, ceiling. Four values fill the sides and leave
  // Floor and Ceiling as they were.
  std::vector<Variant> four{Variant(1), Variant(2), Variant(3), Variant(4)};
  r->Invoke(u"SetProperties", four);
  EXPECT_EQ(r->Top, 1);
  EXPECT_EQ(r->Right, 4);
  EXPECT_EQ(r->Floor, 5);
  EXPECT_EQ(r->Ceiling, 6);

  // An error Variant of 448 marks an argument as not given: Floor stays 5, and the 9 behind it
  // still reaches Ceiling.
  std::vector<Variant> skipFloor{Variant(1), Variant(2), Variant(3), Variant(4), Variant::FromError(448), Variant(9)};
  r->Invoke(u"SetProperties", skipFloor);
  EXPECT_EQ(r->Floor, 5);
  EXPECT_EQ(r->Ceiling, 9);

  // Ceiling is left off here, so the last of the five results is Floor.
  std::vector<Variant> out(5, Variant(0));
  r->Invoke(u"GetProperties", out);
  EXPECT_EQ(out[0].ToLong(), 1);
  EXPECT_EQ(out[3].ToLong(), 4);
  EXPECT_EQ(out[4].ToLong(), 5);

  // The fourth side has no default, so three arguments raise an error.
  std::vector<Variant> three{Variant(1), Variant(2), Variant(3)};
  try {
    r->Invoke(u"SetProperties", three);
    FAIL();
  } catch (const Error& e) {
    EXPECT_EQ(e.Number(), ErrorNumber::ArgumentNotOptional);
  }
}

TEST(GeometryByName, ColourPackedValueIsAProperty) {
  ObjectRef c = ClassRegistry::Create(u"KVX.ColorClass");
  // Red is the lowest byte, so 0x332211 splits into red 0x11, green 0x22 and blue 0x33.
  c->LetProperty(u"RGBValue", Variant(0x332211));
  EXPECT_EQ(c->GetProperty(u"Red").ToLong(), 0x11);
  EXPECT_EQ(c->GetProperty(u"Blue").ToLong(), 0x33);
  EXPECT_EQ(c->GetProperty(u"RGBValue").ToLong(), 0x332211);
}

}  // namespace
}  // namespace kvx

// The save records of the geometry classes, byte for byte, and their loads.
#include <vector>

#include "GeometryFixtures.h"
#include "core/Error.h"
#include "storage/PCKFileClass.h"

namespace kvx {
namespace {

using testing::Box;
using testing::O;
using testing::P;
using testing::V;
using testing::Yaw;

std::vector<Byte> contents(const Ref<PCKFileClass>& f) {
  std::vector<Byte> bytes;
  f->GetContents(bytes);
  return bytes;
}

void ExpectUnlockedAtStart(const PCKFileClass& f) {
  EXPECT_EQ(f.Locked, kFalse);
  EXPECT_EQ(f.LockMode, LM_NONE);
  EXPECT_EQ(f.FilePosition, 1);
}

TEST(SaveRecord, VectorIsSixSinglesInFieldOrder) {
  auto f = V(1.5f, -2, 0, 90, 360, -0.5f)->Save();
  const std::vector<Byte> expected = {
      0x00, 0x00, 0xC0, 0x3F, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x00, 0xB4, 0x42, 0x00, 0x00, 0xB4, 0x43, 0x00, 0x00, 0x00, 0xBF,
  };
  EXPECT_EQ(contents(f), expected);
  EXPECT_EQ(f->Size, 24);
  ExpectUnlockedAtStart(*f);
}

TEST(SaveRecord, PointAndOrientationAreThreeSingles) {
  const std::vector<Byte> point = {0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x40, 0xC0};
  EXPECT_EQ(contents(P(1, 2, -3)->Save()), point);
  // Pitch, yaw, roll as stored: a raw 725 is saved unwrapped.
  const std::vector<Byte> orientation = {0x00, 0x00, 0xB4, 0x42, 0x00, 0x40, 0x35, 0x44, 0x00, 0x00, 0x00, 0x00};
  EXPECT_EQ(contents(O(90, 725, 0)->Save()), orientation);
}

TEST(SaveRecord, BoxIsNineIntegersOriginFirstCeilingBeforeFloor) {
  auto r = Box(6, 4, 7, 5, 9, 8);  // left, top, right, bottom, floor, ceiling
  r->OriginX = 1;
  r->OriginY = 2;
  r->OriginZ = 3;
  const std::vector<Byte> expected = {
      1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0, 5, 0, 0, 0, 6, 0, 0, 0, 7, 0, 0, 0, 8, 0, 0, 0, 9, 0, 0, 0,
  };
  EXPECT_EQ(contents(r->Save()), expected);
  r->Left = -2;
  const auto bytes = contents(r->Save());
  EXPECT_EQ(std::vector<Byte>(bytes.begin() + 20, bytes.begin() + 24), (std::vector<Byte>{0xFE, 0xFF, 0xFF, 0xFF}));
}

TEST(SaveRecord, ColourIsFourIntegers) {
  const std::vector<Byte> expected = {0xFF, 0, 0, 0, 0x80, 0, 0, 0, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(contents(MakeRef<ColorClass>(255, 128, 1, -1)->Save()), expected);
}

TEST(SaveRecord, LoadRestoresEveryField) {
  auto v = MakeRef<Vector3DClass>();
  v->Load(V(1, -2, 3.25f, 400, -5, 6)->Save());
  Single f[6];
  v->GetProperties(f[0], f[1], f[2], f[3], f[4], f[5]);
  EXPECT_EQ(std::vector<Single>(f, f + 6), (std::vector<Single>{1, -2, 3.25f, 400, -5, 6}));

  auto p = MakeRef<Point3DClass>();
  p->Load(P(7, 8, -9)->Save());
  EXPECT_TRUE(p->IsPointEqual(P(7, 8, -9)));

  auto o = MakeRef<Orientation3DClass>();
  o->Load(O(-10, 725, 360)->Save());
  EXPECT_TRUE(o->IsOrientationEqual(O(-10, 725, 360)));  // loaded raw, no wrap

  auto source = Box(-1, 2, 3, 4, -5, 6);
  source->OriginX = 10;
  source->OriginY = -20;
  source->OriginZ = 30;
  auto r = MakeRef<RectClass>();
  r->Load(source->Save());
  EXPECT_EQ(contents(r->Save()), contents(source->Save()));
  EXPECT_EQ(r->OriginY, -20);
  EXPECT_EQ(r->Floor, -5);

  auto c = MakeRef<ColorClass>();
  c->Load(MakeRef<ColorClass>(1, 2, 3, 4)->Save());
  EXPECT_EQ(c->Red, 1);
  EXPECT_EQ(c->Green, 2);
  EXPECT_EQ(c->Blue, 3);
  EXPECT_EQ(c->Alpha, 4);
}

TEST(SaveRecord, AShortRecordLeavesTheObjectAsItWas) {
  auto shortFile = P(1, 2, 3)->Save();  // 12 bytes where a vector needs 24
  auto v = V(9, 9, 9, 9, 9, 9);
  EXPECT_THROW(v->Load(shortFile), Error);
  EXPECT_EQ(v->X, 9.0f);
  EXPECT_EQ(v->Roll, 9.0f);
  ExpectUnlockedAtStart(*shortFile);

  auto r = Box(1, 1, 1, 1);
  EXPECT_THROW(r->Load(MakeRef<ColorClass>(5, 5, 5, 5)->Save()), Error);
  EXPECT_EQ(r->Left, 1);
  EXPECT_EQ(r->OriginX, 0);
}

TEST(SaveRecord, LoadingNothingRaises91) {
  try {
    MakeRef<Point3DClass>()->Load(Ref<PCKFileClass>());
    FAIL();
  } catch (const Error& e) {
    EXPECT_EQ(e.Number(), ErrorNumber::ObjectVariableNotSet);
  }
}

TEST(SaveRecord, SaveAndLoadByName) {
  ObjectRef o = Yaw(123);
  Variant file = o->Invoke(u"Save");
  ObjectRef copy = MakeRef<Orientation3DClass>();
  std::vector<Variant> args{file};
  copy->Invoke(u"Load", args);
  EXPECT_FLOAT_EQ(copy->GetProperty(u"Yaw").ToSingle(), 123);
}

}  // namespace
}  // namespace kvx

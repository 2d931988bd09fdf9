// Polygons, vertices and models: faces built from polygons, texture coordinates, the X file
// import and export, the saved record, and the box model builder.
#include <gtest/gtest.h>

#include "ModelTestSupport.h"
#include "containers/PropertyGroupClass.h"
#include "core/ClassRegistry.h"
#include "core/StringUtil.h"
#include "geometry/RectClass.h"
#include "render3d/ModelClass.h"
#include "render3d/PolygonClass.h"
#include "render3d/VertexClass.h"
#include "display/ImageClass.h"
#include "storage/PCKFileClass.h"
#include "archive/PCKLibraryClass.h"

namespace kvx::test {
namespace {

using scene::Vec3;

// Each corner is read as X, Y, Z, U, V, and the order of the list becomes the order of the
// polygon's vertices. The group counts from 1, so the first corner is Vertex(1).
Ref<PolygonClass> polygon(std::initializer_list<std::array<Single, 5>> corners) {
  auto p = MakeRef<PolygonClass>();
  for (const auto& c : corners) p->VertexGroup->Add(MakeRef<VertexClass>(c[0], c[1], c[2], c[3], c[4]));
  return p;
}

// Lies in the plane Z = 0, 10 wide in X and 20 long in Y, with U and V running from 0 to 1. Its
// third corner (10, 20) is the one several later tests read back, because a scale shows there in
// both X and Y.
Ref<PolygonClass> square() {
  return polygon({{0, 0, 0, 0, 0}, {10, 0, 0, 1, 0}, {10, 20, 0, 1, 1}, {0, 20, 0, 0, 1}});
}

// A vertex of another class, offering the five members by name only.
class StandInVertex : public Object {
  KVX_OBJECT(StandInVertex)
 public:
  // Plain fields that start at 0. A test sets just the ones it checks, and the rest still read as
  // valid numbers.
  Single X = 0, Y = 0, Z = 0, U = 0, V = 0;
};
// This table is what makes the fields reachable by name. The class is no VertexClass, so code that
// accepts it has to go through these names.
KVX_DEFINE_MEMBERS(StandInVertex, Object) {
  using C = StandInVertex;
  return {Field<&C::X>(u"X"), Field<&C::Y>(u"Y"), Field<&C::Z>(u"Z"), Field<&C::U>(u"U"), Field<&C::V>(u"V")};
}

TEST(Polygon, DefaultsAndNewVertices) {
  auto p = MakeRef<PolygonClass>();
  EXPECT_EQ(p->Reversed, kFalse);
  EXPECT_EQ(p->TextureIndex, 0);
  EXPECT_EQ(p->Brightness, 1.0f);
  EXPECT_EQ(p->Color->Red, 150);
  EXPECT_EQ(p->Color->Green, 150);
  EXPECT_EQ(p->Color->Blue, 150);
  auto v = p->CreateNewVertex();
  EXPECT_EQ(p->VertexGroup->Count, 1);
  // Vertex counts from 1, and CreateNewVertex both appends the vertex and returns that same
  // object, so no separate Add is needed.
  EXPECT_EQ(p->Vertex(1), v);
  p->VertexGroup->Add(MakeRef<StandInVertex>());
  EXPECT_EQ(ErrorOf([&] { p->Vertex(2); }), 13);
  EXPECT_EQ(ErrorOf([&] { p->Vertex(3); }), 9);
  EXPECT_EQ(ClassRegistry::Create(u"KVX.PolygonClass")->ClassName(), u"PolygonClass");
  EXPECT_EQ(ClassRegistry::Create(u"KVX.VertexClass")->ClassName(), u"VertexClass");
}

TEST(Polygon, PlaceTexturePointsSetsTheFirstFourCorners) {
  auto p = square();
  p->VertexGroup->Add(MakeRef<VertexClass>(5, 5, 5, 9, 9));
  // The two arguments are the far ends of U and V. Going round the corners, the points become (0,
  // 0), (3, 0), (3, 2) and (0, 2).
  p->PlaceTexturePoints(3, 2);
  const Single expected[5][2] = {{0, 0}, {3, 0}, {3, 2}, {0, 2}, {9, 9}};  // the fifth is left alone
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(p->Vertex(i + 1)->U, expected[i][0]) << i;
    EXPECT_EQ(p->Vertex(i + 1)->V, expected[i][1]) << i;
  }
  // Stand-in vertices are written through their members.
  auto q = MakeRef<PolygonClass>();
  for (int i = 0; i < 4; ++i) q->VertexGroup->Add(MakeRef<StandInVertex>());
  q->PlaceTexturePoints(5, 7);
  // The third corner takes both far ends, so it shows in one place that U got the 5 and V the 7.
  EXPECT_EQ(q->VertexGroup->StoredAs<StandInVertex>(3)->U, 5);
  EXPECT_EQ(q->VertexGroup->StoredAs<StandInVertex>(3)->V, 7);
}

// The vertex count has to be settled before the first write. The starting value 7 differs from the
// 0 and 1 that the call would store, so a write to some corners before the error would show in U.
TEST(Polygon, PlaceTexturePointsNeedsFourVerticesAndThenChangesNothing) {
  auto p = polygon({{0, 0, 0, 7, 7}, {1, 0, 0, 7, 7}, {1, 1, 0, 7, 7}});
  EXPECT_EQ(ErrorOf([&] { p->PlaceTexturePoints(1, 1); }), 9);
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(p->Vertex(i)->U, 7);
}

TEST(Model, NewModelIsAnEmptyPerspectiveCorrectPolygonModel) {
  auto m = MakeRef<ModelClass>();
  EXPECT_EQ(m->ModelType, MT_POLYGONS);
  // The mesh exists from construction on, so polygons can be added straight away. It is gone again
  // after ReleaseScene.
  EXPECT_TRUE(m->MeshBuilder);
  EXPECT_EQ(m->PolygonCount(), 0);
  EXPECT_EQ(m->PerspectiveCorrected(), kTrue);
  EXPECT_EQ(ClassRegistry::Create(u"KVX.ModelClass")->ClassName(), u"ModelClass");
}

// World (X, Y, Z) is stored in the mesh as (Y, Z, X), so the point (1, 2, 3) becomes (2, 3, 1).
// Faces and their vertices count from 0 in the mesh, while polygons and vertices count from 1 in
// the model's own methods.
TEST(Model, AddPolygonMapsWorldAxesToTheMeshAndKeepsTheOrder) {
  auto m = MakeRef<ModelClass>();
  m->AddPolygon(polygon({{1, 2, 3, 0, 0}, {4, 5, 6, 0, 0}, {7, 8, 9, 0, 0}}));
  auto face = m->MeshBuilder->GetFace(0);
  ASSERT_EQ(face->GetVertexCount(), 3);
  EXPECT_EQ(face->GetVertex(0), (Vec3{2, 3, 1}));  // scene (Y, Z, X)
  EXPECT_EQ(face->GetVertex(2), (Vec3{8, 9, 7}));
  // Any object offering X, Y, Z, U and V can stand in for a vertex.
  auto p = MakeRef<PolygonClass>();
  for (int i = 0; i < 3; ++i) {
    auto v = MakeRef<StandInVertex>();
    v->X = static_cast<Single>(i);
    v->Y = 10;
    v->U = 0.5f * static_cast<Single>(i);
    p->VertexGroup->Add(v);
  }
  m->AddPolygon(p);
  EXPECT_EQ(m->PolygonCount(), 2);
  EXPECT_EQ(m->MeshBuilder->GetFace(1)->GetVertex(2), (Vec3{10, 0, 2}));
  float u, v;
  m->MeshBuilder->GetFace(1)->GetTextureCoordinates(2, u, v);
  EXPECT_EQ(u, 1.0f);
}

TEST(Model, ReversedTexturedPolygonKeepsEachVertexsOwnCoordinates) {
  auto m = MakeRef<ModelClass>();
  auto image = MakeRef<StandInImage>(u"Rock", 8, 8);
  m->TextureGroup->Add(image);
  auto p = square();
  // TextureIndex counts from 1 in the model's TextureGroup, and 0 means no texture. The image has
  // to be in the group before AddPolygon, which looks it up there.
  p->TextureIndex = 1;
  p->Reversed = kTrue;
  m->AddPolygon(p);
  auto face = m->MeshBuilder->GetFace(0);
  // Reversed: the last vertex comes first, and each face vertex carries its own U and V.
  const Single expected[4][5] = {{0, 20, 0, 0, 1}, {10, 20, 0, 1, 1}, {10, 0, 0, 1, 0}, {0, 0, 0, 0, 0}};
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    const auto& e = expected[k];
    // The expected rows are in world order X, Y, Z, U, V, so the position is put together as (Y,
    // Z, X) before it is compared.
    EXPECT_EQ(face->GetVertex(k), (Vec3{e[1], e[2], e[0]}));
    float u, v;
    face->GetTextureCoordinates(k, u, v);
    EXPECT_EQ(u, e[3]);
    EXPECT_EQ(v, e[4]);
  }
  // The image had no texture, so AddPolygon locked it; the face shows that texture.
  EXPECT_EQ(image->locks, 1);
  EXPECT_EQ(face->GetTexture(), image->D3DTexture);
  EXPECT_EQ(face->GetTexture()->GetName(), "Rock");  // so that X files find it again by name
  // A second polygon on the same image does not lock it again.
  auto again = square();
  again->TextureIndex = 1;
  m->AddPolygon(again);
  // The texture from the first lock is still held by the image, so AddPolygon reuses it. The count
  // would be 2 if it locked for each polygon.
  EXPECT_EQ(image->locks, 1);
  // A reversed face turns the other way.
  auto plain = MakeRef<ModelClass>();
  plain->AddPolygon(square());
  // Both faces have the same four corners, so the opposite winding gives exactly the opposite
  // normal.
  EXPECT_EQ(plain->MeshBuilder->GetFace(0)->GetNormal(), -face->GetNormal());
}

// Each channel is colour * brightness, held to at most 1 and then spread over 0 to 255. With 1 and
// 0.7 that is about 178.5, which comes out as 179 = 0xB3; 1 and 0.5 give 127.5, which comes out as
// 128 = 0x80. The top byte stays 0xFF even at brightness 0.
TEST(Model, FaceColourIsTheColourTimesBrightnessOnTheZeroToOneScale) {
  struct Case {
    Long r, g, b;
    Single brightness;
    Boolean reversed;
    std::uint32_t expected;  // 0xAARRGGBB of the face
  };
  const Case cases[] = {
      {1, 1, 1, 0.7f, kFalse, 0xFFB3B3B3u},      // the sample game's terrain: 70 % grey
      {1, 1, 1, 0.7f, kTrue, 0xFFB3B3B3u},       // reversed faces are dimmed as well
      {1, 0, 0, 1, kFalse, 0xFFFF0000u},         // red stays red
      {0, 1, 0, 0.5f, kFalse, 0xFF008000u},      // green stays in the green place
      {0, 0, 1, 1, kFalse, 0xFF0000FFu},         // and blue in the blue place
      {150, 150, 150, 1, kFalse, 0xFFFFFFFFu},   // the default colour is past full: white
      {150, 150, 150, 0, kFalse, 0xFF000000u},   // brightness 0 is black
  };
  for (const Case& c : cases) {
    auto m = MakeRef<ModelClass>();
    auto p = square();
    // Set before AddPolygon because the face gets its finished colour at that moment, from the
    // polygon's Color and Brightness together.
    p->Color->SetProperties(c.r, c.g, c.b, 0);
    p->Brightness = c.brightness;
    p->Reversed = c.reversed;
    m->AddPolygon(p);
    EXPECT_EQ(m->MeshBuilder->GetFace(0)->GetColor(), c.expected) << c.r << " " << c.g << " " << c.b;
  }
}

// The polygon is rebuilt from the face, not remembered. Positions go back through the axis change,
// and TextureIndex is found by looking for the image that holds the face's texture.
TEST(Model, GetPolygonGivesBackWorldPointsCoordinatesColourAndTextureIndex) {
  auto m = MakeRef<ModelClass>();
  auto grass = MakeRef<StandInImage>(u"Grass", 4, 4), rock = MakeRef<StandInImage>(u"Rock", 4, 4);
  // Both images hold a texture before the polygon is added, so the face and the image at index 2
  // share one, and that is what leads GetPolygon back to the index.
  grass->LockTexture();
  rock->LockTexture();
  m->TextureGroup->Add(grass);
  m->TextureGroup->Add(rock);
  auto p = polygon({{1, 2, 3, 0.25f, 0.5f}, {4, 5, 6, 1, 0}, {7, 8, 9, 1, 1}});
  p->TextureIndex = 2;
  p->Color->SetProperties(1, 0, 1, 0);
  m->AddPolygon(p);
  auto back = m->GetPolygon(1);
  ASSERT_EQ(back->VertexGroup->Count, 3);
  EXPECT_EQ(back->Vertex(1)->X, 1);
  EXPECT_EQ(back->Vertex(1)->Y, 2);
  EXPECT_EQ(back->Vertex(1)->Z, 3);
  EXPECT_EQ(back->Vertex(1)->U, 0.25f);
  EXPECT_EQ(back->Vertex(1)->V, 0.5f);
  EXPECT_EQ(back->Vertex(3)->X, 7);
  EXPECT_EQ(back->TextureIndex, 2);
  // The colour does not come back on the scale it went in: 1 was given and 255 is returned. Adding
  // the polygon again still gives full red, because values past 1 are held to 1.
  EXPECT_EQ(back->Color->Red, 255);
  EXPECT_EQ(back->Color->Green, 0);
  EXPECT_EQ(back->Color->Blue, 255);
  EXPECT_EQ(back->Reversed, kFalse);
  // Brightness is already worked into the face's colour, so the rebuilt polygon carries 1.
  // Returning the old factor would dim the face a second time when it is added again.
  EXPECT_EQ(back->Brightness, 1.0f);
  // The polygon adds again as the same face.
  m->AddPolygon(back);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(m->MeshBuilder->GetFace(1)->GetVertex(k), m->MeshBuilder->GetFace(0)->GetVertex(k));
  // A texture no image holds any longer gives index 0.
  rock->UnlockTexture();
  EXPECT_EQ(m->GetPolygon(1)->TextureIndex, 0);
  // The model has two polygons by now, so 3 is the first index past the end.
  EXPECT_EQ(ErrorOf([&] { m->GetPolygon(3); }), 9);
}

// Both setters take the face first and the image second, each counted from 1, and give the face
// whatever texture the image holds at that moment. This differs from AddPolygon, which locks an
// image that has none.
TEST(Model, FaceTexturesChangeWithoutLocking) {
  auto m = MakeRef<ModelClass>();
  auto a = MakeRef<StandInImage>(u"A", 4, 4), b = MakeRef<StandInImage>(u"B", 4, 4);
  a->LockTexture();
  m->TextureGroup->Add(a);
  m->TextureGroup->Add(b);
  m->AddPolygon(square());
  m->SetFaceTexture(1, 1);
  EXPECT_EQ(m->MeshBuilder->GetFace(0)->GetTexture(), a->D3DTexture);
  m->ChangePolygonTexture(1, 2);  // b holds no texture: the face gets none, and b stays unlocked
  EXPECT_FALSE(m->MeshBuilder->GetFace(0)->GetTexture());
  EXPECT_EQ(b->locks, 0);
  EXPECT_FALSE(m->Texture(2));  // not an ImageClass
  // Each index is checked by itself: there is one face, so face 2 fails, and there are two images,
  // so image 3 fails.
  EXPECT_EQ(ErrorOf([&] { m->SetFaceTexture(2, 1); }), 9);
  EXPECT_EQ(ErrorOf([&] { m->SetFaceTexture(1, 3); }), 9);
}

// A Boolean here can hold numbers other than its two proper values. For those the setter leaves
// the flag as it was, so 1 over true stays true and 1 over false stays false.
TEST(Model, PerspectiveCorrectedLetActsOnlyOnTrueAndFalse) {
  struct Case {
    Boolean value;
    Boolean before, after;
  };
  const Case cases[] = {{kFalse, kTrue, kFalse}, {kTrue, kFalse, kTrue}, {static_cast<Boolean>(1), kTrue, kTrue},
                        {static_cast<Boolean>(1), kFalse, kFalse}, {static_cast<Boolean>(2), kFalse, kFalse}};
  for (const Case& c : cases) {
    auto m = MakeRef<ModelClass>();
    // The starting state goes in through the same setter, which works because every value in the
    // before column is a proper true or false.
    m->LetPerspectiveCorrected(c.before);
    m->LetPerspectiveCorrected(c.value);
    EXPECT_EQ(m->PerspectiveCorrected(), c.after) << c.value;
  }
}

// By name the value is taken as passed: only true and false act, whatever the type.
TEST(Model, PerspectiveCorrectedLetByNameActsOnlyOnTrueAndFalse) {
  struct Case {
    Variant value;
    Boolean before, after;
  };
  // A number acts when it equals one of the two Boolean values: -1 is true and 0 is false, while 1
  // and 7 change nothing. The words True and false are understood in either case of letters, but
  // the text 1 counts like the number 1 and is ignored.
  const Case cases[] = {
      {Variant(1), kFalse, kFalse},        {Variant(7), kFalse, kFalse},       {Variant(1.0), kFalse, kFalse},
      {Variant(1), kTrue, kTrue},          {Variant(-1), kFalse, kTrue},       {Variant(0), kTrue, kFalse},
      {Variant(kTrue), kFalse, kTrue},     {Variant(kFalse), kTrue, kFalse},   {Variant(-1.0), kFalse, kTrue},
      {Variant(String(u"True")), kFalse, kTrue}, {Variant(String(u"false")), kTrue, kFalse},
      {Variant(String(u"1")), kFalse, kFalse},
  };
  for (const Case& c : cases) {
    auto m = MakeRef<ModelClass>();
    m->LetPerspectiveCorrected(c.before);
    // The Variant must reach the setter unconverted. Turning 1 into a Boolean first would make it
    // true, and the first rows would then switch the flag on.
    m->LetProperty(u"PerspectiveCorrected", c.value);
    EXPECT_EQ(m->PerspectiveCorrected(), c.after) << ToUtf8(c.value.ToText()) << " over " << c.before;
    EXPECT_EQ(m->Invoke(u"PerspectiveCorrected").ToBoolean(), c.after);
  }
}

// Three different amounts per axis would show a mix-up of world and mesh axes. Stretch works from
// the world origin, so it also scales the earlier move: X is (1 + 10) * 2 = 22, Y is (2 + 20) * 3
// = 66 and Z is (3 + 30) * 4 = 132.
TEST(Model, MoveAndStretchWorkInWorldAxes) {
  auto m = MakeRef<ModelClass>();
  m->AddPolygon(polygon({{1, 2, 3, 0, 0}, {2, 2, 3, 0, 0}, {1, 3, 3, 0, 0}}));
  m->Move(10, 20, 30);
  auto p = m->GetPolygon(1)->Vertex(1);
  EXPECT_EQ(p->X, 11);
  EXPECT_EQ(p->Y, 22);
  EXPECT_EQ(p->Z, 33);
  m->Stretch(2, 3, 4);
  // Fetched anew, because the polygon from the earlier call is a copy of the face as it stood
  // before the Stretch.
  p = m->GetPolygon(1)->Vertex(1);
  EXPECT_EQ(p->X, 22);
  EXPECT_EQ(p->Y, 66);
  EXPECT_EQ(p->Z, 132);
}

// Makes an X file by way of a throwaway model. Without textures the polygons should keep
// TextureIndex 0, as the new model's group is empty.
Ref<PCKFileClass> xFileOf(std::initializer_list<Ref<PolygonClass>> polygons, ObjectGroupClass* textures = nullptr) {
  auto m = MakeRef<ModelClass>();
  // The group goes in before the polygons, since AddPolygon resolves each TextureIndex against it.
  if (textures) m->TextureGroup = Ref<ObjectGroupClass>(textures);
  for (const auto& p : polygons) m->AddPolygon(p);
  return m->ExportXModel();
}

TEST(Model, ImportXModelReplacesTheFacesAndScales) {
  auto file = xFileOf({square(), polygon({{0, 0, 0, 0, 0}, {1, 0, 0, 0, 0}, {0, 1, 0, 0, 0}})});
  auto m = MakeRef<ModelClass>();
  for (int i = 0; i < 5; ++i) m->AddPolygon(square());
  // Switched off first, so that the check after the import shows the import turning it on again
  // and not just the default of a new model.
  m->LetPerspectiveCorrected(kFalse);
  Single scale = 2;
  m->ImportXModel(file, kFalse, scale);
  EXPECT_EQ(m->PolygonCount(), 2);  // the five faces it had are replaced
  EXPECT_EQ(m->PerspectiveCorrected(), kTrue);
  // The square's third corner (10, 20) times the scale of 2 is (20, 40).
  auto corner = m->GetPolygon(1)->Vertex(3);
  EXPECT_EQ(corner->X, 20);
  EXPECT_EQ(corner->Y, 40);
}

// The scale is passed by reference and is also an output: 0 stands for no scaling, and the
// caller's variable reads 1 afterwards. Taken literally, 0 would collapse the model to a point.
TEST(Model, ImportXModelWithScaleZeroOrNoneScalesByOneAndWritesOneBack) {
  auto file = xFileOf({square()});
  auto m = MakeRef<ModelClass>();
  Single scale = 0;
  m->ImportXModel(file, kFalse, scale);
  EXPECT_EQ(scale, 1.0f);
  EXPECT_EQ(m->GetPolygon(1)->Vertex(3)->Y, 20);
  // By name: the optional scale may be left out, and a given 0 comes back as 1.
  std::vector<Variant> args{Variant(file), Variant(kFalse), Variant(0.0f)};
  // Invoke writes changed arguments back into the vector, which is how a caller by name sees the
  // corrected scale.
  m->Invoke(u"ImportXModel", args);
  EXPECT_EQ(args[2].ToSingle(), 1.0f);
  std::vector<Variant> two{Variant(file), Variant(kFalse)};
  m->Invoke(u"ImportXModel", two);
  EXPECT_EQ(m->GetPolygon(1)->Vertex(3)->Y, 20);
}

TEST(Model, ImportXModelFindsTexturesByImageName) {
  auto saved = MakeRef<ObjectGroupClass>();
  // The image's name travels in the file as the texture's name and is the link the import uses
  // later.
  auto rock = MakeRef<StandInImage>(u"Rock.bmp", 4, 4);
  saved->Add(rock);
  auto p = square();
  p->TextureIndex = 1;
  auto file = xFileOf({p, square()}, saved.Get());

  auto m = MakeRef<ModelClass>();
  // A different object with the same name, placed second where the saved one was first. A match by
  // object or by position would therefore miss it.
  auto other = MakeRef<StandInImage>(u"Grass.bmp", 4, 4), again = MakeRef<StandInImage>(u"Rock.bmp", 4, 4);
  m->TextureGroup->Add(other);
  m->TextureGroup->Add(again);
  m->ImportXModel(file, kTrue);
  // Every image was locked for the load and unlocked after; the face kept the texture it got.
  EXPECT_EQ(again->locks, 1);
  EXPECT_EQ(again->unlocks, 1);
  EXPECT_EQ(other->locks, 1);
  // The face holds its own reference to the texture, so unlocking the image does not take it away.
  // The second face was saved without a texture and stays without one.
  EXPECT_TRUE(m->MeshBuilder->GetFace(0)->GetTexture());
  EXPECT_FALSE(m->MeshBuilder->GetFace(1)->GetTexture());
  // Without LoadTextures nothing is asked of the images and no face is textured.
  m->ImportXModel(file, kFalse);
  EXPECT_EQ(again->locks, 1);
  EXPECT_FALSE(m->MeshBuilder->GetFace(0)->GetTexture());
}

// The file has to be read in full before the old faces are dropped. Otherwise the half file would
// leave the model with no faces or just some of the new ones.
TEST(Model, DamagedXFileIsRefusedAndTheFacesStay) {
  auto m = MakeRef<ModelClass>();
  m->AddPolygon(square());
  auto whole = xFileOf({square(), square()});
  auto bytes = whole->Bytes();
  std::vector<Byte> cut(bytes.begin(), bytes.begin() + static_cast<long>(bytes.size() / 2));
  auto damaged = MakeRef<PCKFileClass>(u"x", std::move(cut));
  EXPECT_EQ(ErrorOf([&] { m->ImportXModel(damaged, kFalse); }), 321);
  EXPECT_EQ(m->PolygonCount(), 1);
  EXPECT_EQ(ErrorOf([&] { m->ImportXModel(nullptr, kFalse); }), 91);
}

TEST(Model, AScaleThatMakesACoordinateInfiniteIsRefusedAndTheFacesStay) {
  // One coordinate is 3e38, close to the largest Single of about 3.4e38. It fits as it stands, but
  // times 3 it would be 9e38 and no longer finite.
  const std::string text = "xof 0302txt 0032\nMesh {\n3;\n0.0; 3e38; 0.0;,\n0.0; 0.0; 1.0;,\n1.0; 0.0; 0.0;;\n"
                           "1;\n3; 0, 1, 2;;\n}\n";
  auto huge = MakeRef<PCKFileClass>(u"Tree.x", std::vector<Byte>(text.begin(), text.end()));
  auto m = MakeRef<ModelClass>();
  m->AddPolygon(square());
  for (Single factor : {3.0f, 25.0f}) {
    Single scale = factor;
    EXPECT_EQ(ErrorOf([&] { m->ImportXModel(huge, kFalse, scale); }), 6) << factor;
    EXPECT_EQ(m->PolygonCount(), 1);
    // The old square is still there with its own size, so neither the new faces nor the scale
    // reached the model.
    EXPECT_EQ(m->GetPolygon(1)->Vertex(3)->Y, 20);
  }
  Single one = 1;
  m->ImportXModel(huge, kFalse, one);
  // World Z is the scene's y, where the huge coordinate sits, so the third factor is the one that
  // overflows. Stretch refuses as the import does and leaves the coordinate at 3e38.
  EXPECT_EQ(ErrorOf([&] { m->Stretch(1, 1, 3); }), 6);
  EXPECT_EQ(m->GetPolygon(1)->Vertex(1)->Z, 3e38f);  // scene y is world Z
}

TEST(Model, SavedModelLoadsWithNameFacesAndProperties) {
  auto m = MakeRef<ModelClass>();
  m->Name = u"Car";
  m->Properties->LetAmount(2);
  m->Properties->LetProperty(2, Variant(String(u"fast")));
  m->AddPolygon(square());
  auto tri = polygon({{0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {0, 1, 5, 0, 1}});
  tri->Color->SetProperties(1, 0, 0, 0);
  m->AddPolygon(tri);
  auto record = m->Save();

  auto back = MakeRef<ModelClass>();
  // The target starts with three faces and one image, more than the record holds, so that
  // leftovers would show: Load must end with two faces and an empty texture group.
  back->AddPolygon(square());
  back->AddPolygon(square());
  back->AddPolygon(square());
  back->TextureGroup->Add(MakeRef<ImageClass>());
  auto heldProperties = back->Properties.Get();  // a game's references, taken before the Load
  auto heldTextures = back->TextureGroup.Get();
  back->Load(record);
  // Load fills the existing group objects and does not put new ones in their place, so references
  // a caller already holds see the loaded contents.
  EXPECT_EQ(back->Properties.Get(), heldProperties);
  EXPECT_EQ(back->TextureGroup.Get(), heldTextures);
  EXPECT_EQ(heldTextures->Count, 0);
  EXPECT_EQ(back->Name, u"Car");
  EXPECT_EQ(heldProperties->Amount(), 2);
  EXPECT_EQ(back->Properties->Property(2).ToText(), u"fast");
  ASSERT_EQ(back->PolygonCount(), 2);
  for (int i = 0; i < 2; ++i) {
    auto a = m->MeshBuilder->GetFace(i), b = back->MeshBuilder->GetFace(i);
    ASSERT_EQ(a->GetVertexCount(), b->GetVertexCount());
    for (int k = 0; k < a->GetVertexCount(); ++k) EXPECT_EQ(a->GetVertex(k), b->GetVertex(k));
    EXPECT_EQ(a->GetColor(), b->GetColor());
  }
  // The record is a library of four files: the name, the textures, the properties, the X file.
  auto library = record->GetContainedLibrary();
  ASSERT_EQ(library->LibraryFilesGroup->Count, 4);
  auto first = library->LibraryFile_ByIndex(1);
  String name;
  // The name is stored as a variable in the library's first file, which is locked for reading
  // before the value is fetched.
  first->LockFile(LM_READ);
  first->GetVariable(name);
  EXPECT_EQ(name, u"Car");
}

// What a damaged record must not do: change the model it is loaded into.
TEST(Model, DamagedRecordsRaise321AndLeaveTheModelAsItWas) {
  auto good = [] {
    auto m = MakeRef<ModelClass>();
    m->Name = u"Saved";
    m->AddPolygon(square());
    return m->Save();
  }();
  // Builds a record with one fault. Both arguments are file positions counted from 1, and 0 skips
  // that step, so library(4, 0) leaves out the X file and library(0, 2) spoils the texture group.
  auto library = [&](int drop, int garbleFile) {
    auto lib = good->GetContainedLibrary();
    if (garbleFile) {
      auto f = lib->LibraryFile_ByIndex(garbleFile);
      std::vector<Byte> junk{0xFF, 0xFF, 0xFF, 0x7F, 1, 2};
      f->SetContents(junk);
    }
    if (drop) lib->LibraryFilesGroup->Remove(drop);
    return lib->ExportToPCKFile();
  };
  std::vector<Byte> half(good->Bytes().begin(), good->Bytes().begin() + good->Size / 2);
  struct Case {
    const char* what;
    Ref<PCKFileClass> file;
  };
  const Case cases[] = {
      {"cut in half", MakeRef<PCKFileClass>(u"x", std::move(half))},
      {"three files", library(4, 0)},
      {"damaged name", library(0, 1)},
      {"damaged texture group", library(0, 2)},
      {"damaged properties", library(0, 3)},
      {"damaged X file", library(0, 4)},
      {"not a record at all", MakeRef<PCKFileClass>(u"x", std::vector<Byte>{1, 2, 3})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto m = MakeRef<ModelClass>();
    m->Name = u"Before";
    m->Properties->LetAmount(3);
    m->AddPolygon(square());
    m->AddPolygon(square());
    // Kept to compare identity after the failed Load: the model must still have the very same
    // group objects, not equal copies.
    auto textures = m->TextureGroup.Get();
    auto properties = m->Properties.Get();
    // All four parts have to be read and checked before the first one is applied. With a damaged X
    // file, the last part, a Load that worked step by step would already have changed the name and
    // both groups.
    EXPECT_EQ(ErrorOf([&] { m->Load(c.file); }), 321);
    EXPECT_EQ(m->Name, u"Before");
    EXPECT_EQ(m->PolygonCount(), 2);
    EXPECT_EQ(m->TextureGroup.Get(), textures);
    EXPECT_EQ(m->Properties.Get(), properties);
    EXPECT_EQ(m->Properties->Amount(), 3);
  }
}

// A model going out of scope gives its images' textures back at once, without a device group
// shutting down: the images it locked for textured polygons and its decal image.
TEST(Model, TheLastReferenceGoingRunsTheRelease) {
  auto image = MakeRef<StandInImage>(u"A", 4, 4);
  auto decal = MakeRef<ImageClass>();
  decal->CreateBlank(8, 8, MakeRef<ColorClass>(255, 0, 0));
  {
    // The sole reference to the model ends with this block, while the test's own references keep
    // the image and the decal alive to be checked afterwards.
    auto m = MakeRef<ModelClass>();
    m->TextureGroup->Add(image);
    auto p = square();
    p->TextureIndex = 1;
    m->AddPolygon(p);
    EXPECT_EQ(image->locks, 1);
    // Setting the decal gives the image a texture at once, with no polygon needed.
    m->SetDecalImage(decal);
    ASSERT_TRUE(decal->D3DTexture);
  }
  EXPECT_EQ(image->unlocks, 1);
  EXPECT_FALSE(image->D3DTexture);
  EXPECT_FALSE(decal->D3DTexture);
}

TEST(Model, ReleaseUnlocksTheImagesAndDropsTheMesh) {
  auto m = MakeRef<ModelClass>();
  auto image = MakeRef<StandInImage>(u"A", 4, 4);
  auto decal = MakeRef<ImageClass>();
  decal->CreateBlank(8, 8, MakeRef<ColorClass>(255, 0, 0));
  // Set before SetDecalImage, because the origin is passed on to the texture the image gets there.
  decal->OriginX = 3;
  decal->OriginY = 5;
  m->TextureGroup->Add(image);
  m->SetDecalImage(decal);
  ASSERT_TRUE(decal->D3DTexture);
  EXPECT_EQ(decal->D3DTexture->GetDecalOriginX(), 3);
  EXPECT_EQ(decal->D3DTexture->GetDecalOriginY(), 5);
  EXPECT_EQ(m->ModelType, MT_POLYGONS);  // the decal does not change the type
  m->ReleaseScene();
  // No polygon ever made the model lock this image, yet it is unlocked once: the release goes
  // through the images in the group without asking who locked them.
  EXPECT_EQ(image->unlocks, 1);
  EXPECT_FALSE(decal->D3DTexture);
  EXPECT_EQ(m->TextureGroup->Count, 0);
  EXPECT_FALSE(m->Decal);
  EXPECT_FALSE(m->MeshBuilder);
  // The mesh itself is gone, not just emptied, so even counting polygons raises 91 where a new
  // model would answer 0.
  EXPECT_EQ(ErrorOf([&] { m->PolygonCount(); }), 91);
  m->ReleaseScene();  // twice is harmless
}

// ---- the box model builder

struct Box {
  Ref<ModelClass> model = MakeRef<ModelClass>();
  Ref<RectClass> rect = MakeRef<RectClass>();
  Ref<StandInImage> ceiling;
  // The order of the two Adds fixes the indices used below: the ceiling image is 1 and the wall
  // image is 2. The size can be chosen because the texture repeats are worked out from it.
  explicit Box(Long w = 64, Long h = 32) : ceiling(MakeRef<StandInImage>(u"Ceiling", w, h)) {
    model->TextureGroup->Add(ceiling);
    model->TextureGroup->Add(MakeRef<StandInImage>(u"Wall", 16, 16));
    // Left and Right are world X, Top and Bottom world Y, Floor and Ceiling world Z, so the box is
    // 128 by 64 by 96.
    rect->Left = 0, rect->Right = 128, rect->Top = 0, rect->Bottom = 64, rect->Floor = 0, rect->Ceiling = 96;
  }
  // The six indices stand for ceiling, floor, left, right, front and back, which is also the order
  // in which the faces are added.
  void Make(Single ratio, Boolean inverted) { model->MakeCube(rect, ratio, inverted, 1, 2, 2, 2, 2, 2); }
};

TEST(BoxModel, SixSidesWithTextureRepeatsFromTheCeilingImage) {
  Box box;  // 128 x 64 x 96, ceiling image 64 x 32
  box.Make(1, kFalse);
  ASSERT_EQ(box.model->PolygonCount(), 6);
  // Ux = 128 / 64 = 2, Uy = 64 / 64 = 1, Vy = 64 / 32 = 2, Vz = 96 / 32 = 3.
  struct Side {
    const char* name;
    Long texture;
    Single corners[4][5];
  };
  // The repeats of all six sides come from the ceiling image. The 16 x 16 wall image plays no
  // part: measured by its own width, the front would repeat 128 / 16 = 8 times and not 2. On the
  // left and back sides U runs against the world axis, so the back has 2 at X = 0 and 0 at X =
  // 128.
  const Side sides[6] = {
      {"ceiling", 1, {{0, 0, 96, 0, 0}, {0, 64, 96, 2, 0}, {128, 64, 96, 2, 2}, {128, 0, 96, 0, 2}}},
      {"floor", 2, {{0, 0, 0, 0, 0}, {128, 0, 0, 0, 2}, {128, 64, 0, 2, 2}, {0, 64, 0, 2, 0}}},
      {"left", 2, {{0, 0, 0, 1, 0}, {0, 64, 0, 0, 0}, {0, 64, 96, 0, 3}, {0, 0, 96, 1, 3}}},
      {"right", 2, {{128, 0, 0, 0, 0}, {128, 0, 96, 0, 3}, {128, 64, 96, 1, 3}, {128, 64, 0, 1, 0}}},
      {"front", 2, {{0, 0, 96, 0, 3}, {128, 0, 96, 2, 3}, {128, 0, 0, 2, 0}, {0, 0, 0, 0, 0}}},
      {"back", 2, {{0, 64, 0, 2, 0}, {128, 64, 0, 0, 0}, {128, 64, 96, 0, 3}, {0, 64, 96, 2, 3}}},
  };
  for (int s = 0; s < 6; ++s) {
    SCOPED_TRACE(sides[s].name);
    auto p = box.model->GetPolygon(s + 1);
    EXPECT_EQ(p->TextureIndex, sides[s].texture);
    ASSERT_EQ(p->VertexGroup->Count, 4);
    for (int k = 0; k < 4; ++k) {
      auto v = p->Vertex(k + 1);
      const auto& e = sides[s].corners[k];
      EXPECT_EQ(v->X, e[0]);
      EXPECT_EQ(v->Y, e[1]);
      EXPECT_EQ(v->Z, e[2]);
      EXPECT_FLOAT_EQ(v->U, e[3]);
      EXPECT_FLOAT_EQ(v->V, e[4]);
    }
  }
  // Every side faces out of the box: its normal points away from the centre (scene axes).
  const Vec3 centre{32, 48, 64};
  for (int s = 0; s < 6; ++s) {
    auto f = box.model->MeshBuilder->GetFace(s);
    EXPECT_GT(Dot(f->GetNormal(), f->GetVertex(0) - centre), 0) << sides[s].name;
  }
}

TEST(BoxModel, RatioScalesTheRepeatAndEveryCallAddsSixFaces) {
  struct Case {
    Single ratio;
    Single ceilingU;  // Ux of the ceiling's second corner
  };
  // The ratio multiplies the repeat of 128 / 64 = 2, so 0.5 gives 1 and 2 gives 4. A ratio of 0 is
  // taken literally and gives 0, unlike the import scale, where 0 becomes 1.
  const Case cases[] = {{1, 2}, {0.5f, 1}, {2, 4}, {0, 0}};
  for (const Case& c : cases) {
    Box box;
    box.Make(c.ratio, kFalse);
    box.Make(c.ratio, kFalse);
    EXPECT_EQ(box.model->PolygonCount(), 12);
    // Polygon 7 is the ceiling from the second call, which shows that a further box starts again
    // with the same order and the same repeats.
    EXPECT_FLOAT_EQ(box.model->GetPolygon(7)->Vertex(2)->U, c.ceilingU) << c.ratio;
  }
}

TEST(BoxModel, InvertedBoxAddsEverySideInReverseAndFacesInwards) {
  Box outside, inside;
  outside.Make(1, kFalse);
  inside.Make(1, kTrue);
  const Vec3 centre{32, 48, 64};
  for (int s = 0; s < 6; ++s) {
    auto out = outside.model->MeshBuilder->GetFace(s), in = inside.model->MeshBuilder->GetFace(s);
    // Reversal keeps the sides in their order and turns round just the corners within each: the
    // inside's corner 0 is the outside's corner 3.
    for (int k = 0; k < 4; ++k) EXPECT_EQ(in->GetVertex(k), out->GetVertex(3 - k)) << s << " " << k;
    EXPECT_LT(Dot(in->GetNormal(), in->GetVertex(0) - centre), 0) << s;
  }
}

TEST(BoxModel, CeilingTextureWithoutSizeOrImageIsRefusedBeforeAnythingIsAdded) {
  struct Case {
    const char* what;
    Long w, h, ceilingIndex;
  };
  // The ceiling image's width and height are divisors for the repeats, so neither may be 0. For
  // the same reason index 0, which means untextured for other sides, is refused here: there would
  // be no image to measure. The group has two images, so 3 is the first index past it.
  const Case cases[] = {{"width 0", 0, 32, 1},
                        {"height 0", 64, 0, 1},
                        {"index 0", 64, 32, 0},
                        {"index past the group", 64, 32, 3},
                        {"negative index", 64, 32, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Box box(c.w, c.h);
    EXPECT_TRUE(RaisesNaming(5, u"ceiling", [&] { box.model->MakeCube(box.rect, 1, kFalse, c.ceilingIndex, 2, 2, 2, 2, 2); }));
    EXPECT_EQ(box.model->PolygonCount(), 0);
  }
  // Every side's index is checked before the first side is added.
  for (int side = 0; side < 5; ++side) {
    SCOPED_TRACE(side);
    // Two ways for a side to fail: index 9 lies past the group and gives error 9, while index 2 is
    // a valid place holding no object and gives error 91.
    for (const auto& [index, error] : {std::pair<Long, long>{9, 9}, {2, 91}}) {
      Box box;
      // Clears the place without removing it, so the group still counts two and index 2 stays in
      // range.
      box.model->TextureGroup->LetStoredObjects(2, nullptr);
      // Every other side gets the good ceiling image, so the error can come just from the side
      // being tried.
      Long t[5] = {1, 1, 1, 1, 1};
      t[side] = index;
      EXPECT_EQ(ErrorOf([&] { box.model->MakeCube(box.rect, 1, kFalse, 1, t[0], t[1], t[2], t[3], t[4]); }), error);
      EXPECT_EQ(box.model->PolygonCount(), 0);
    }
  }
  // A side index of 0 leaves just that side untextured.
  Box box;
  box.model->MakeCube(box.rect, 1, kFalse, 1, 0, 2, 2, 2, 2);
  // Mesh faces count from 0 in the order of the sides, so face 1 is the floor and face 2 the left
  // side.
  EXPECT_FALSE(box.model->MeshBuilder->GetFace(1)->GetTexture());
  EXPECT_TRUE(box.model->MeshBuilder->GetFace(2)->GetTexture());
}

}  // namespace
}  // namespace kvx::test

namespace kvx::test {
namespace {

// With the display's images: the record keeps the textures by name, and the faces find them.
TEST(Model, SavedModelKeepsItsTexturesByName) {
  auto m = MakeRef<ModelClass>();
  const char16_t* names[] = {u"Rock.bmp", u"Grass.bmp"};
  for (int i = 0; i < 2; ++i) {
    auto image = MakeRef<ImageClass>();
    // The first image is (200, 0, 40) and the second (0, 200, 40), so a single pixel is enough to
    // tell them apart after the load.
    image->CreateBlank(8, 8, MakeRef<ColorClass>(200 * (1 - i), 200 * i, 40));
    image->Name = names[i];
    m->TextureGroup->Add(image);
  }
  // The faces use the images in the opposite order to the group: face 0 has Grass, face 1 has Rock
  // and face 2 has none. Handing out textures in group order would be noticed.
  for (Long t : {2, 1, 0}) {
    auto p = polygon({{0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {0, 1, 0, 0, 1}});
    p->TextureIndex = t;
    m->AddPolygon(p);
  }
  auto back = MakeRef<ModelClass>();
  back->Load(m->Save());
  ASSERT_EQ(back->TextureGroup->Count, 2);
  EXPECT_EQ(back->Texture(1)->Name, u"Rock.bmp");
  EXPECT_EQ(back->Texture(2)->Name, u"Grass.bmp");
  EXPECT_EQ(back->Texture(2)->Width, 8);
  ASSERT_EQ(back->PolygonCount(), 3);
  // Each face carries a texture of the image of its name, and the untextured face none.
  for (int i = 0; i < 2; ++i) {
    const Ref<scene::Texture>& t = back->MeshBuilder->GetFace(i)->GetTexture();
    ASSERT_TRUE(t) << i;
    // Face 0 was given image 2, which is names[1], and face 1 was given image 1, which is
    // names[0]; hence 1 - i.
    EXPECT_EQ(t->GetName(), ToUtf8(names[1 - i]));
    EXPECT_EQ(t->Pixels()[0], m->MeshBuilder->GetFace(i)->GetTexture()->Pixels()[0]);
  }
  EXPECT_FALSE(back->MeshBuilder->GetFace(2)->GetTexture());
  // The load left the images unlocked, as it found them.
  EXPECT_FALSE(back->Texture(1)->D3DTexture);
}

}  // namespace
}  // namespace kvx::test

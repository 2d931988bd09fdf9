// Mesh builders and faces: lists, indexes, colours, texture coordinates, normals and the
// transforms of the whole mesh.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <limits>
#include <span>
#include <string>

#include "SceneTestSupport.h"
#include "platform/scene/MeshBvh.h"

namespace kvx::scene::test {
namespace {

// Drives meshes, faces and textures through a Root made fresh for the test or table row, so no
// state passes between them. Edits go in through faces or through calls on the whole mesh, and
// results are read back from both the face objects and the flat form returned by Data, which must
// agree. Refusals are checked through errorOf, which runs a call and turns a thrown Error into its
// number, or gives 0 when the call returns. Exceptions of other types pass through it and fail the
// test.
long errorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const Error& e) {
    return e.Number();
  }
  return 0;
}

TEST(Face, VerticesColoursAndTextureCoordinates) {
  Root root;
  auto f = root.CreateFace();
  for (int i = 0; i < 5; ++i) f->AddVertex(float(i), 0, 0);  // any vertex count
  EXPECT_EQ(f->GetVertexCount(), 5);
  EXPECT_EQ(f->GetVertex(4).x, 4);
  f->SetTextureCoordinates(2, 0.25f, 0.75f);
  float u, v;
  f->GetTextureCoordinates(2, u, v);
  EXPECT_EQ(u, 0.25f);
  EXPECT_EQ(v, 0.75f);
  f->SetColorRGB(1, 0.5f, 2);  // clamped
  // The bytes run alpha, red, green, blue: alpha is FF though none was given, red 1 gives FF,
  // green 0.5 is 127.5 and rounds up to 80, and blue 2 is cut to 1 and gives FF.
  EXPECT_EQ(f->GetColor(), 0xFFFF80FFu);
  EXPECT_EQ(errorOf([&] { f->GetVertex(5); }), 9);
  EXPECT_EQ(errorOf([&] { f->GetVertex(-1); }), 9);
  EXPECT_EQ(errorOf([&] { f->SetTextureCoordinates(7, 0, 0); }), 9);
}

TEST(Face, NormalPointsToTheSideWhereVerticesRunCounterClockwise) {
  Root root;
  auto m = root.CreateMeshBuilder();
  // Seen from above by a camera facing +z, x runs right and z up the screen: counter-clockwise.
  auto f = AddFace(*m, {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}});
  // The first two edges are (1,0,0) and (0,0,1), whose cross product in that order is (0,-1,0).
  // The expected +y is its opposite, so swapping the operands in the normal code would turn every
  // face over.
  EXPECT_NEAR(f->GetNormal().y, 1, 1e-6f);
  auto g = AddFace(*m, {{0, 0, 1}, {1, 0, 1}, {1, 0, 0}, {0, 0, 0}});
  EXPECT_NEAR(g->GetNormal().y, -1, 1e-6f);
  // Three points on one line span no area, so there is no direction to normalise; the answer is
  // the zero vector, not NaN from dividing by a zero length.
  auto degenerate = AddFace(*m, {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}});
  EXPECT_EQ(degenerate->GetNormal(), Vec3{});
}

TEST(MeshBuilder, FaceListIsZeroBasedAndOwnsItsFaces) {
  Root root;
  auto m = root.CreateMeshBuilder();
  auto a = AddFace(*m, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  auto b = root.CreateFace();
  b->AddVertex(0, 0, 0);
  // A face with a single vertex is accepted: joining a mesh does not require a drawable polygon.
  m->AddFace(b);
  EXPECT_EQ(m->GetFaceCount(), 2);
  EXPECT_EQ(m->GetFace(0), a);
  auto list = m->GetFaces();
  EXPECT_EQ(list.GetSize(), 2);
  EXPECT_EQ(list.GetElement(1), b);
  EXPECT_EQ(errorOf([&] { list.GetElement(2); }), 9);
  EXPECT_EQ(errorOf([&] { m->GetFace(-1); }), 9);
  EXPECT_EQ(errorOf([&] { m->AddFace(b); }), 5);  // already in a mesh
  auto other = root.CreateMeshBuilder();
  EXPECT_EQ(errorOf([&] { other->AddFace(a); }), 5);
  // Deleting closes the gap, so b moves from index 1 to 0, and it also ends the mesh's ownership
  // of a, without which the other mesh would refuse it below with error 5.
  m->DeleteFace(0);
  EXPECT_EQ(m->GetFace(0), b);
  other->AddFace(a);  // free again
  m->Empty();
  EXPECT_EQ(m->GetFaceCount(), 0);
}

TEST(MeshBuilder, GeneratedNormalsKeepCreasesAndSmoothCurves) {
  Root root;
  auto box = MakeBox(root, {-1, -1, -1}, {1, 1, 1});
  // The default crease angle has to lie between the two shapes tested here: below the box's 90
  // degrees, so its corners stay sharp, and above the fold's 20.
  box->GenerateNormals();
  for (int i = 0; i < box->GetFaceCount(); ++i) {
    auto f = box->GetFace(i);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(Dot(f->GetVertexNormal(k), f->GetNormal()), 1, 1e-5f);
  }
  // The angle is in radians and 3.2 is just over pi, the widest angle two normals can form, so no
  // pair of faces counts as a crease.
  box->GenerateNormals(3.2f);  // no crease: corners average their three sides
  Vec3 n = box->GetFace(0)->GetVertexNormal(0);
  // Three perpendicular unit normals add up to (±1, ±1, ±1), of length sqrt(3), so each component
  // is 1/sqrt(3) once normalised. The signs depend on which corner comes first, hence the fabs.
  const float third = 1 / std::sqrt(3.0f);
  EXPECT_NEAR(std::fabs(n.x), third, 1e-5f);
  EXPECT_NEAR(std::fabs(n.y), third, 1e-5f);
  // A shallow fold (two faces 20 degrees apart) is smoothed across the shared edge.
  auto fold = root.CreateMeshBuilder();
  // 0.349 radians is about 20 degrees; s and c tilt the second face by that much about the shared
  // edge, the z axis.
  const float s = std::sin(0.349f), c = std::cos(0.349f);
  AddFace(*fold, {{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0}});
  AddFace(*fold, {{-c, s, 0}, {-c, s, 1}, {0, 0, 1}, {0, 0, 0}});
  fold->GenerateNormals();
  Vec3 shared = fold->GetFace(0)->GetVertexNormal(0);
  // The face normals are (0,-1,0) and (-s,-c,0). Their average points halfway between them, 0.1745
  // radians from straight down, which gives x = -sin(0.1745), about -0.174.
  EXPECT_NEAR(shared.x, -std::sin(0.349f / 2), 1e-4f);
}

TEST(MeshBuilder, ScaleTranslateAndBox) {
  Root root;
  auto m = MakeBox(root, {-1, -1, -1}, {1, 1, 1});
  m->Scale(2, 3, 4);
  // The order matters: x from -1 to 1 is first doubled to -2 to 2, then moved to 8 to 12. Moving
  // first would give 18 to 22.
  m->Translate(10, 0, 0);
  Box3 b = m->GetBox();
  EXPECT_EQ(b.min.x, 8);
  EXPECT_EQ(b.max.x, 12);
  EXPECT_EQ(b.max.y, 3);
  EXPECT_EQ(b.min.z, -4);
  // Edits through a face reach the mesh's flat form.
  m->GetFace(0)->SetVertex(0, {100, 0, 0});
  // The box was already asked for above, so a result kept from then would still say 12; the face's
  // edit must make the mesh work it out again.
  EXPECT_EQ(m->GetBox().max.x, 100);
  EXPECT_TRUE(m->GetPerspective());
  m->SetPerspective(false);
  EXPECT_FALSE(m->Data().perspective);
}

// A triangle with a coordinate near the float limit, as a text X file: it loads, and scaling
// it up by the sample game's factors must not make it infinite.
const char* kHugeTriangle = "xof 0302txt 0032\nMesh {\n3;\n3e38; 0.0; 0.0;,\n0.0; 1.0; 0.0;,\n0.0; 0.0; 1.0;;\n"
                            "1;\n3; 0, 1, 2;;\n}\n";

TEST(MeshBuilder, NothingMakesACoordinateNotFiniteAndARefusalChangesNothing) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  // The span below views this string's bytes without owning them, and the table's lambdas refer to
  // the span, so the string has to live as long as the cases run.
  const std::string huge = kHugeTriangle;
  const std::span<const std::uint8_t> file(reinterpret_cast<const std::uint8_t*>(huge.data()), huge.size());
  struct Case {
    const char* name;
    std::function<void(MeshBuilder&)> change;
    // 5 means the argument itself is not finite; 6 means a finite argument whose result would
    // overflow. The largest float is about 3.4e38, so 3e38 times 3 or plus 1e38 is refused with 6,
    // while 3e38 times 1.1 is 3.3e38 and passes with 0.
    long error;
  };
  const Case cases[] = {
      {"scale by 3", [](MeshBuilder& m) { m.Scale(3, 3, 3); }, 6},
      {"scale by -25 on x", [](MeshBuilder& m) { m.Scale(-25, 1, 1); }, 6},
      {"scale by infinity", [inf](MeshBuilder& m) { m.Scale(1, inf, 1); }, 5},
      {"scale by NaN", [nan](MeshBuilder& m) { m.Scale(1, 1, nan); }, 5},
      {"move past the limit", [](MeshBuilder& m) { m.Translate(1e38f, 0, 0); }, 6},
      {"move by NaN", [nan](MeshBuilder& m) { m.Translate(nan, 0, 0); }, 5},
      {"load scaled by 25", [&](MeshBuilder& m) { m.Load(file, {}, 25); }, 6},
      {"load scaled by NaN", [&](MeshBuilder& m) { m.Load(file, {}, nan); }, 5},
      {"infinite vertex", [inf](MeshBuilder& m) { m.GetFace(0)->AddVertex(0, inf, 0); }, 5},
      {"NaN vertex", [nan](MeshBuilder& m) { m.GetFace(0)->SetVertex(1, {nan, 0, 0}); }, 5},
      {"NaN normal", [nan](MeshBuilder& m) { m.GetFace(0)->SetVertexNormal(1, {0, nan, 0}); }, 5},
      {"infinite normal", [inf](MeshBuilder& m) { m.GetFace(0)->AddVertexAndNormal({}, {inf, 0, 0}); }, 5},
      {"infinite texture coordinate", [inf](MeshBuilder& m) { m.GetFace(0)->SetTextureCoordinates(0, 0, inf); }, 5},
      // What stays in range still goes through.
      {"scale by 1.1", [](MeshBuilder& m) { m.Scale(1.1f, 1, 1); }, 0},
      {"load scaled by -1", [&](MeshBuilder& m) { m.Load(file, {}, -1); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Root root;
    auto m = root.CreateMeshBuilder();
    m->Load(file);
    // Makes sure the large coordinate survived loading; with a smaller one the overflow cases
    // would prove nothing.
    ASSERT_EQ(m->GetBox().max.x, 3e38f);
    EXPECT_EQ(errorOf([&] { c.change(*m); }), c.error);
    const Box3 box = m->GetBox();
    EXPECT_TRUE(Finite(box.min) && Finite(box.max));
    if (c.error) {
      EXPECT_EQ(box.max.x, 3e38f);
      // Still three vertices: a refused AddVertex or AddVertexAndNormal must check its values
      // before it appends, or a fourth would be left behind.
      EXPECT_EQ(m->GetFace(0)->GetVertexCount(), 3);
    }
    // The pick structure builds over what is left (its boxes grow past the limit).
    EXPECT_FALSE(m->Bvh().Bounds().Empty());
  }
}

TEST(MeshBuilder, FlatFormSharesEqualVerticesAndFansFaces) {
  Root root;
  auto m = root.CreateMeshBuilder();
  AddFace(*m, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {-1, 0.5f, 0}});
  AddFace(*m, {{0, 0, 0}, {1, 0, 0}, {0, -1, 0}});
  const MeshData& d = m->Data();
  // A face of n corners is fanned into n - 2 triangles, so five corners give 3 and three give 1.
  EXPECT_EQ(d.tris.size(), 4u);  // 3 + 1
  // The faces have 5 + 3 = 8 corners, and (0,0,0) and (1,0,0) occur in both, which leaves 6.
  EXPECT_EQ(d.pos.size(), 6u);   // two corners shared
  // Triangles follow face order: the first three come from face 0, so index 3 is the second
  // face's.
  EXPECT_EQ(d.tris[3].face, 1u);
}

// Faces loaded as flat arrays stay there until a caller asks for one as a Face; whatever is
// done to the mesh meanwhile, with some faces made objects and others not, it holds what a
// mesh built face by face holds.
TEST(MeshBuilder, LoadedFacesBehaveAsFacesAddedOneByOne) {
  Root root;
  auto texA = MakeTexture(root, 1, 1, {0xF800}), texB = MakeTexture(root, 1, 1, {0x07E0});
  texA->SetName("a");
  texB->SetName("b");
  struct Corner {
    Vec3 pos, nrm;
    float u, v;
  };
  struct Shape {
    std::vector<Corner> corners;
    std::uint32_t color;
    const char* texture;
  };
  const Shape shapes[] = {
      {{{{0, 0, 0}, {0, 0, -1}, 0, 0}, {{1, 0, 0}, {0, 0, -1}, 1, 0}, {{0, 1, 0}, {0, 0, -1}, 0, 1}}, 0xFFFF0000u, "a"},
      {{{{0, 0, 1}, {0, 1, 0}, 0, 0}, {{1, 0, 1}, {0, 1, 0}, .5f, 0}, {{1, 0, 2}, {}, .5f, .5f}, {{0, 0, 2}, {}, 0, .5f}},
       0x8000FF00u, ""},
      {{{{2, 2, 2}, {1, 0, 0}, .25f, .75f}, {{2, 3, 2}, {1, 0, 0}, 0, 0}, {{2, 3, 3}, {1, 0, 0}, 1, 1}}, 0xFF0000FFu, "a"},
      {{{{5, 0, 0}, {}, 0, 0}, {{6, 0, 0}, {}, 0, 0}, {{6, 1, 0}, {}, 0, 0}, {{5.5f, 2, 0}, {}, 0, 0}, {{5, 1, 0}, {}, 0, 0}},
       0xFFFFFFFFu, "b"},
  };
  std::vector<std::string> asked;
  const TextureCallback textures = [&](const std::string& name) {
    asked.push_back(name);
    return name == "a" ? texA : name == "b" ? texB : Ref<Texture>();
  };

  auto byHand = root.CreateMeshBuilder();
  for (const Shape& shape : shapes) {
    auto face = byHand->CreateFace();
    for (const Corner& c : shape.corners) {
      face->AddVertexAndNormal(c.pos, c.nrm);
      face->SetTextureCoordinates(face->GetVertexCount() - 1, c.u, c.v);
    }
    face->SetColor(shape.color);
    face->SetTexture(textures(shape.texture));
  }
  // Builds the arrays anew at each call, because LoadFaces takes them by move and the damage cases
  // alter their copy.
  const auto flat = [&shapes] {
    FlatFaces::Builder b;
    for (const Shape& shape : shapes) {
      for (const Corner& c : shape.corners) b.AddCorner(c.pos, c.nrm, c.u, c.v);
      b.EndFace(shape.color, shape.texture);
    }
    return std::move(b).Finish();
  };
  // Building by hand has already logged four requests, the empty name among them; clearing leaves
  // just those LoadFaces makes.
  asked.clear();
  auto loaded = root.CreateMeshBuilder();
  // Arrays that disagree are refused: a face whose corners run past the end, a colour missing,
  // a texture number without a name.
  const std::function<void(FlatFaces&)> damages[] = {
      [](FlatFaces& f) { f.first.back() += 1; },
      [](FlatFaces& f) { f.color = f.color.first(f.color.size() - 1); },
      [](FlatFaces& f) { f.texture[0] = static_cast<std::uint32_t>(f.textureNames.size()); },
      [](FlatFaces& f) { f.nrm = f.nrm.first(2); },
  };
  for (const auto& damage : damages) {
    FlatFaces wrong = flat();
    damage(wrong);
    EXPECT_EQ(errorOf([&] { loaded->LoadFaces(std::move(wrong), textures); }), 5);
    // A refused load must add nothing, since this same mesh goes on to take the good arrays.
    EXPECT_EQ(loaded->GetFaceCount(), 0);
  }
  loaded->LoadFaces(flat(), textures);
  EXPECT_EQ(asked, (std::vector<std::string>{"a", "b"}));  // once per name, none for no texture

  // The steps build on one another: both meshes carry every earlier change into the next, so the
  // loaded one comes to hold a mix of flat faces and face objects.
  const std::function<void(MeshBuilder&)> steps[] = {
      [](MeshBuilder&) {},
      [](MeshBuilder& m) { m.GetFace(1)->SetVertex(0, {0, -1, 1}); },
      [](MeshBuilder& m) { m.Scale(2, 1, 3); },
      [](MeshBuilder& m) { m.GetFace(3)->SetColorRGB(0, 1, 1); },
      [](MeshBuilder& m) { m.Translate(1, 2, 3); },
      [](MeshBuilder& m) { m.GenerateNormals(0.5f); },
      [](MeshBuilder& m) { AddFace(m, {{0, 0, 9}, {1, 0, 9}, {0, 1, 9}}); },
      [&root](MeshBuilder& m) {
        // Made inside the step, so each mesh gets its own face; one face cannot belong to both.
        auto f = root.CreateFace();
        // The points are (3,0,0), (4,1,0) and (3.5,0.5,0), all on one line, so this also covers
        // generating normals for a face without area.
        for (float x : {3.0f, 4.0f, 3.5f}) f->AddVertex(x, x - 3, 0);
        m.AddFaceAndGenerateNormals(f, 1);
      },
      [](MeshBuilder& m) { m.DeleteFace(2); },
      [](MeshBuilder& m) { m.GetFace(0)->SetTextureCoordinates(1, 0.5f, 0.5f); },
  };
  int step = 0;
  for (const auto& change : steps) {
    SCOPED_TRACE(step++);
    change(*byHand);
    change(*loaded);
    ASSERT_EQ(loaded->GetFaceCount(), byHand->GetFaceCount());
    EXPECT_EQ(loaded->Save(XFormat::Text), byHand->Save(XFormat::Text));
    const MeshData &a = loaded->Data(), &b = byHand->Data();
    EXPECT_EQ(a.pos.size(), b.pos.size());
    ASSERT_EQ(a.tris.size(), b.tris.size());
    for (size_t i = 0; i < a.faces.size(); ++i) {
      EXPECT_EQ(a.faces[i].texture, b.faces[i].texture);
      EXPECT_EQ(a.faces[i].normal, b.faces[i].normal);
    }
  }
  // Flat faces without texture coordinates have them all zero.
  FlatFaces bare = flat();
  // Leaving texture coordinates out altogether is allowed, unlike the shortened normals refused
  // above.
  bare.uv = {};
  auto plain = root.CreateMeshBuilder();
  plain->LoadFaces(std::move(bare));
  // Starting from 1 shows that the call really writes the zeros.
  float u = 1, v = 1;
  plain->GetFace(3)->GetTextureCoordinates(4, u, v);
  EXPECT_EQ(u, 0);
  EXPECT_EQ(v, 0);
  EXPECT_EQ(std::count(plain->Data().uv.begin(), plain->Data().uv.end(), 0.0f), static_cast<long>(plain->Data().uv.size()));
  // Faces made objects are the mesh's own, and stay the same objects.
  const Ref<Face> first = loaded->GetFace(0);
  EXPECT_EQ(first->Owner(), loaded.Get());
  EXPECT_EQ(loaded->GetFaces().GetElement(0), first);
  loaded->Empty();
  // The reference held here keeps the face alive after its mesh lets go, so its owner must be
  // cleared rather than left pointing at the mesh.
  EXPECT_EQ(first->Owner(), nullptr);
  EXPECT_EQ(loaded->Data().tris.size(), 0u);
}

TEST(Texture, CopiesItsSurfaceAndKeepsDecalSettings) {
  Root root;
  std::vector<std::uint16_t> px = {1, 2, 3, 99, 4, 5, 6, 99};  // 3 x 2, pitch 4
  auto t = root.CreateTextureFromSurface({px.data(), 3, 2, 4});
  px[0] = 7;
  EXPECT_EQ(t->Pixels()[0], 1);
  // Rows are stored without the surface's padding: index 3 is the first pixel of the second row,
  // where the source holds 99.
  EXPECT_EQ(t->Pixels()[3], 4);
  EXPECT_FALSE(t->PowerOfTwo());
  EXPECT_EQ(t->GetDecalWidth(), 3);
  EXPECT_EQ(t->GetDecalTransparentColor(), 0);
  t->Changed({px.data(), 3, 2, 4});
  // The 7 written into the source earlier arrives only now, as Changed copies the surface again.
  EXPECT_EQ(t->Pixels()[0], 7);
  // The new surface must match the texture's size; a width of 2 against 3 is refused.
  EXPECT_EQ(errorOf([&] { t->Changed({px.data(), 2, 2, 4}); }), 5);
}

}  // namespace
}  // namespace kvx::scene::test

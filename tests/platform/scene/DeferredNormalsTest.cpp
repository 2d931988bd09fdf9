// Normals generated after each added face but put off until the mesh is next used: whatever is
// done next (reading normals, drawing, picking, saving, moving, changing or adding faces, even
// through a face held from before), the outcome equals generating them at every addition.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "SceneTestSupport.h"
#include "platform/scene/Device.h"

namespace kvx::scene::test {
namespace {

// A bumpy grid of triangles: vertices shared between faces, smooth slopes and a few creases
// sharp enough to be kept, so every vertex normal depends on its neighbours.
std::vector<std::vector<Vec3>> terrainFaces() {
  const int n = 5;
  auto height = [](int i, int j) { return (i == 2 && j == 2) ? 3.0f : 0.3f * std::sin(1.3f * i + 0.7f * j); };
  std::vector<std::vector<Vec3>> faces;
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      auto p = [&](int a, int b) { return Vec3{a - 2.5f, height(a, b), b - 2.5f}; };
      faces.push_back({p(i, j), p(i, j + 1), p(i + 1, j + 1)});
      faces.push_back({p(i, j), p(i + 1, j + 1), p(i + 1, j)});
    }
  return faces;
}

Ref<Face> makeFace(const std::vector<Vec3>& points, size_t index) {
  auto f = MakeRef<Face>();
  for (size_t k = 0; k < points.size(); ++k) {
    f->AddVertex(points[k].x, points[k].y, points[k].z);
    f->SetTextureCoordinates(static_cast<int>(k), 0.1f * static_cast<float>(k), 0.2f * static_cast<float>(index));
  }
  f->SetColorRGB(0.9f, 0.5f + 0.01f * static_cast<float>(index), 0.2f);
  return f;
}

// Everything a mesh shows of its faces, as floats compared bit for bit.
void appendFace(std::vector<float>& out, const Face& f) {
  for (int k = 0; k < f.GetVertexCount(); ++k) {
    const Vec3 p = f.GetVertex(k), n = f.GetVertexNormal(k);
    out.insert(out.end(), {p.x, p.y, p.z, n.x, n.y, n.z});
  }
}
void appendMesh(std::vector<float>& out, const MeshBuilder& mesh) {
  out.push_back(static_cast<float>(mesh.GetFaceCount()));
  for (int i = 0; i < mesh.GetFaceCount(); ++i) appendFace(out, *mesh.GetFace(i));
}

// The same mesh built twice: generating normals at every addition, and putting it off. The
// first faces are added and settled before `held` is taken, as a user holding a face would.
struct Built {
  Ref<MeshBuilder> mesh = MakeRef<MeshBuilder>();
  Ref<Face> held;
};
Built build(bool deferred, float crease = MeshBuilder::kDefaultCrease) {
  Built b;
  const auto faces = terrainFaces();
  for (size_t i = 0; i < faces.size(); ++i) {
    auto f = makeFace(faces[i], i);
    if (deferred) {
      b.mesh->AddFaceAndGenerateNormals(f, crease);
    } else {
      b.mesh->AddFace(f);
      b.mesh->GenerateNormals(crease);
    }
    if (i == 7) b.held = b.mesh->GetFace(3);  // later additions change this face's normals
  }
  return b;
}

std::vector<float> drawn(MeshBuilder& mesh, int shade) {
  Stage s(64, 48);
  s.device->SetQuality(true, true, shade);
  s.device->SetThreadCount(1);
  s.scene->AddLight(s.root.CreateLightRGB(0, 0.2f, 0.2f, 0.2f));
  auto sun = s.root.CreateFrame(s.scene);
  sun->SetOrientation(s.scene.Get(), {-0.4f, -0.7f, 0.6f}, {0, 1, 0});
  sun->AddLight(s.root.CreateLightRGB(3, 0.9f, 0.9f, 0.9f));
  auto holder = s.root.CreateFrame(s.scene);
  holder->AddVisual(Ref<MeshBuilder>(&mesh));
  s.camera->SetPosition(s.scene.Get(), {0, 6, -6});
  s.camera->SetOrientation(s.scene.Get(), {0, -6, 6}, {0, 1, 0});
  s.Draw();
  return std::vector<float>(s.pixels.begin(), s.pixels.end());
}

struct Case {
  const char* name;
  // What is done first to the mesh whose normals may be pending, and what it observed.
  std::function<void(Built&, std::vector<float>&)> act;
};

const Case kCases[] = {
    {"normals read through the mesh", [](Built&, std::vector<float>&) {}},
    {"normals read through a face held from before",
     [](Built& b, std::vector<float>& out) { appendFace(out, *b.held); }},
    {"flat form used for drawing",
     [](Built& b, std::vector<float>& out) {
       const MeshData& d = b.mesh->Data();
       for (size_t i = 0; i < d.pos.size(); ++i)
         out.insert(out.end(), {d.pos[i].x, d.pos[i].y, d.pos[i].z, d.nrm[i].x, d.nrm[i].y, d.nrm[i].z});
       out.push_back(static_cast<float>(d.tris.size()));
     }},
    {"Gouraud drawing", [](Built& b, std::vector<float>& out) { out = drawn(*b.mesh, ShadeMode::Gouraud); }},
    {"per-pixel drawing", [](Built& b, std::vector<float>& out) { out = drawn(*b.mesh, ShadeMode::Best); }},
    {"pick",
     [](Built& b, std::vector<float>& out) {
       Root root;
       auto universe = root.CreateFrame({});
       auto holder = root.CreateFrame(universe);
       holder->AddVisual(b.mesh);
       for (const PickRecord& r : universe->RayPick(universe.Get(), {0.3f, 10, 0.2f}, {0, -1, 0}, 0))
         out.insert(out.end(), {static_cast<float>(r.faceIndex), r.position.x, r.position.y, r.position.z});
       // Whatever the pick left behind must also be what an immediate generation gives.
       appendFace(out, *b.mesh->GetFace(20));
     }},
    {"saved X file with normals",
     [](Built& b, std::vector<float>& out) {
       for (std::uint8_t byte : b.mesh->Save(XFormat::Binary, XSave::All)) out.push_back(byte);
     }},
    {"scale, which turns the normals",
     [](Built& b, std::vector<float>&) { b.mesh->Scale(1, 2.5f, 0.5f); }},
    {"translate", [](Built& b, std::vector<float>&) { b.mesh->Translate(0.1f, 1e6f, -0.3f); }},
    {"a face added with its own normals keeps them",
     [](Built& b, std::vector<float>&) {
       auto f = MakeRef<Face>();
       for (Vec3 p : {Vec3{-2.5f, 0, -2.5f}, Vec3{-2.5f, 0, 9}, Vec3{9, 0, 9}}) f->AddVertexAndNormal(p, {0, 0, 1});
       b.mesh->AddFace(f);
     }},
    {"a created face keeps zero normals",
     [](Built& b, std::vector<float>&) {
       auto f = b.mesh->CreateFace();
       f->AddVertex(-2.5f, 0, -2.5f);
       f->AddVertex(-1.5f, 0, -1.5f);
       f->AddVertex(-1.5f, 0, -2.5f);
     }},
    {"a held face moved",
     [](Built& b, std::vector<float>& out) {
       b.held->SetVertex(0, {0, 5, 0});
       appendFace(out, *b.held);
     }},
    {"a held face given a normal",
     [](Built& b, std::vector<float>& out) {
       b.held->SetVertexNormal(1, {1, 0, 0});
       appendFace(out, *b.held);
     }},
    {"a held face given another vertex",
     [](Built& b, std::vector<float>& out) {
       b.held->AddVertex(-1.2f, 0.5f, -2.4f);
       appendFace(out, *b.held);
     }},
    {"the held face deleted",
     [](Built& b, std::vector<float>& out) {
       b.mesh->DeleteFace(3);
       appendFace(out, *b.held);
     }},
    {"emptied",
     [](Built& b, std::vector<float>& out) {
       b.mesh->Empty();
       appendFace(out, *b.held);
     }},
    {"the mesh let go while a face is held",
     [](Built& b, std::vector<float>& out) {
       b.mesh = MakeRef<MeshBuilder>();
       appendFace(out, *b.held);
     }},
    {"generated again with another crease",
     [](Built& b, std::vector<float>&) { b.mesh->GenerateNormals(3.2f); }},
    {"reloaded from a damaged file, which changes nothing",
     [](Built& b, std::vector<float>&) {
       const std::uint8_t junk[] = {'x', 'o', 'f', ' ', '0', '3'};
       EXPECT_THROW(b.mesh->Load(junk), Error);
     }},
    {"more faces put off after a read",
     [](Built& b, std::vector<float>& out) {
       appendFace(out, *b.mesh->GetFace(10));
       const auto faces = terrainFaces();
       for (size_t i = 0; i < 6; ++i) {
         auto f = makeFace(faces[i], i);
         b.mesh->Translate(0, 0, 0.5f);  // so the new faces meet the old ones at other places
         b.mesh->AddFaceAndGenerateNormals(f, 0.5f);
       }
     }},
};

TEST(DeferredNormals, EveryUseSeesWhatAnImmediateGenerationLeaves) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Built eager = build(false), deferred = build(true);
    std::vector<float> seenEager, seenDeferred;
    c.act(eager, seenEager);
    c.act(deferred, seenDeferred);
    appendMesh(seenEager, *eager.mesh);
    appendMesh(seenDeferred, *deferred.mesh);
    appendFace(seenEager, *eager.held);
    appendFace(seenDeferred, *deferred.held);
    ASSERT_EQ(seenEager.size(), seenDeferred.size());
    EXPECT_EQ(std::memcmp(seenEager.data(), seenDeferred.data(), seenEager.size() * sizeof(float)), 0);
  }
}

TEST(DeferredNormals, LaterAdditionsReallyChangeEarlierNormals) {
  // Without this the comparisons above could pass on a mesh whose normals never change.
  Built b = build(true);
  std::vector<float> held;
  appendFace(held, *b.held);
  auto lone = MakeRef<MeshBuilder>();
  const auto faces = terrainFaces();
  lone->AddFace(makeFace(faces[3], 3));
  lone->GenerateNormals();
  std::vector<float> alone;
  appendFace(alone, *lone->GetFace(0));
  EXPECT_NE(held, alone);
}

TEST(DeferredNormals, TheCreaseOfTheLastAdditionHolds) {
  Built sharp = build(true, 0.05f), smooth = build(true, 3.2f);
  auto mixed = MakeRef<MeshBuilder>();
  const auto faces = terrainFaces();
  for (size_t i = 0; i < faces.size(); ++i)
    mixed->AddFaceAndGenerateNormals(makeFace(faces[i], i), i + 1 == faces.size() ? 3.2f : 0.05f);
  std::vector<float> a, b, c;
  appendMesh(a, *mixed);
  appendMesh(b, *smooth.mesh);
  appendMesh(c, *sharp.mesh);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
}

TEST(DeferredNormals, AFaceOfAnotherMeshIsRefusedAndNothingChanges) {
  Built b = build(true);
  auto other = MakeRef<MeshBuilder>();
  EXPECT_THROW(other->AddFaceAndGenerateNormals(b.held), Error);
  EXPECT_THROW(other->AddFaceAndGenerateNormals(Ref<Face>()), Error);
  EXPECT_EQ(other->GetFaceCount(), 0);
  EXPECT_EQ(b.held->Owner(), b.mesh.Get());
}

}  // namespace
}  // namespace kvx::scene::test

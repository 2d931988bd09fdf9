// Models of today's tools read through ImportModel: real files of the assimp test set checked
// against assimp's own scene, the same box in four formats drawing the same picture, an X file
// giving the world ImportXModel gives, embedded textures, companions from a library and from a
// folder, and the refusals.
#include <gtest/gtest.h>

#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#include <cmath>
#include <csignal>
#include <cerrno>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>

#include "DeviceFixture.h"
#include "ModelTestSupport.h"
#include "archive/PCKLibraryClass.h"
#include "core/StringUtil.h"
#include "display/ImageClass.h"
#include "platform/scene/ModelFileReader.h"
#include "platform/scene/ModelReaderProcess.h"
#include "platform/scene/Root.h"
#include "platform/scene/Viewport.h"
#include "render3d/ModelClass.h"
#include "render3d/PolygonClass.h"
#include "storage/PCKFileClass.h"

namespace kvx::test {
namespace {

namespace fs = std::filesystem;
using scene::Vec3;

const fs::path kModels = "/usr/share/assimp/models";

// The test set is installed by scripts/setup; without it these tests say so and skip.
#define NEED_TEST_MODELS()                                                             \
  if (!fs::exists(kModels)) GTEST_SKIP() << kModels << " is missing: install assimp-testmodels"

Ref<PCKFileClass> fileOf(const fs::path& path) { return PCKFileClass::NewFromDisk(FromUtf8(path.string())); }

// A model imported from a file of the test set, its companions read from the file's folder.
Ref<ModelClass> imported(const std::string& relative, Boolean textures = kFalse) {
  auto m = MakeRef<ModelClass>();
  m->CompanionFolder = FromUtf8((kModels / relative).parent_path().string());
  m->ImportModel(fileOf(kModels / relative), textures);
  return m;
}

std::vector<Vec3> positions(const ModelClass& m) {
  std::vector<Vec3> out;
  for (int i = 0; i < m.Mesh().GetFaceCount(); ++i)
    for (int k = 0; k < m.Mesh().GetFace(i)->GetVertexCount(); ++k) out.push_back(m.Mesh().GetFace(i)->GetVertex(k));
  return out;
}

void expectNear(Vec3 a, Vec3 b, float tolerance, const std::string& what) {
  EXPECT_NEAR(a.x, b.x, tolerance) << what;
  EXPECT_NEAR(a.y, b.y, tolerance) << what;
  EXPECT_NEAR(a.z, b.z, tolerance) << what;
}

TEST(ModelImport, FacesAndBoxAreThoseOfAssimpsOwnScene) {
  NEED_TEST_MODELS();
  const char* files[] = {
      "glTF2/BoxTextured-glTF/BoxTextured.gltf",  // with its .bin beside it
      "glTF2/BoxTextured-glTF-Binary/BoxTextured.glb",
      "glTF2/2CylinderEngine-glTF-Binary/2CylinderEngine.glb",
      "OBJ/box.obj",
      "OBJ/spider.obj",
      "Collada/duck.dae",
      "FBX/phong_cube.fbx",
      "X/test.x",
  };
  for (const char* name : files) {
    SCOPED_TRACE(name);
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile((kModels / name).string(), scene::ModelFileSteps());
    ASSERT_NE(scene, nullptr) << importer.GetErrorString();
    std::vector<Vec3> expected;
    scene::Box3 box;
    for (unsigned mi = 0; mi < scene->mNumMeshes; ++mi) {
      const aiMesh& mesh = *scene->mMeshes[mi];
      for (unsigned fi = 0; fi < mesh.mNumFaces; ++fi) {
        if (mesh.mFaces[fi].mNumIndices < 3) continue;
        for (unsigned k = 0; k < mesh.mFaces[fi].mNumIndices; ++k) {
          const aiVector3D& p = mesh.mVertices[mesh.mFaces[fi].mIndices[k]];
          expected.push_back({p.x, p.y, p.z});
          box.Add({p.x, p.y, p.z});
        }
      }
    }
    auto m = imported(name);
    const std::vector<Vec3> got = positions(*m);
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); i += std::max<std::size_t>(1, got.size() / 500))
      expectNear(got[i], expected[i], 1e-4f, "vertex " + std::to_string(i));
    const scene::Box3 ours = m->Mesh().GetBox();
    expectNear(ours.min, box.min, 1e-4f, "box min");
    expectNear(ours.max, box.max, 1e-4f, "box max");
  }
}

TEST(ModelImport, AnXFileGivesTheWorldImportXModelGives) {
  NEED_TEST_MODELS();
  for (const char* name : {"X/test.x", "X/test_cube_text.x", "X/test_cube_binary.x"}) {
    SCOPED_TRACE(name);
    auto x = MakeRef<ModelClass>();
    x->ImportXModel(fileOf(kModels / name), kFalse);
    auto m = imported(name);
    const scene::Box3 a = x->Mesh().GetBox(), b = m->Mesh().GetBox();
    expectNear(b.min, a.min, 1e-4f, "box min");
    expectNear(b.max, a.max, 1e-4f, "box max");
    // Same winding: each face's normal points the same way as the X reader's face at its place.
    ASSERT_GT(m->Mesh().GetFaceCount(), 0);
    auto faceNormal = [](const scene::Face& f) {
      const Vec3 a0 = f.GetVertex(0), a1 = f.GetVertex(1), a2 = f.GetVertex(2);
      const Vec3 u{a1.x - a0.x, a1.y - a0.y, a1.z - a0.z}, v{a2.x - a0.x, a2.y - a0.y, a2.z - a0.z};
      return Vec3{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
    };
    const scene::Face& ours = *m->Mesh().GetFace(0);
    const Vec3 n = faceNormal(ours);
    bool matched = false;
    for (int i = 0; i < x->Mesh().GetFaceCount() && !matched; ++i) {
      const scene::Face& xf = *x->Mesh().GetFace(i);
      for (int k = 0; k < xf.GetVertexCount(); ++k) {
        const Vec3 p = xf.GetVertex(k), q = ours.GetVertex(0);
        if (std::abs(p.x - q.x) + std::abs(p.y - q.y) + std::abs(p.z - q.z) > 1e-4f) continue;
        const Vec3 xn = faceNormal(xf);
        const float dot = xn.x * n.x + xn.y * n.y + xn.z * n.z;
        if (std::abs(dot) > 1e-6f * (1 + std::abs(xn.x) + std::abs(xn.y) + std::abs(xn.z))) {
          EXPECT_GT(dot, 0) << "face wound the other way";
          matched = true;
          break;
        }
      }
    }
    EXPECT_TRUE(matched) << "no face of the X reader shares the first face's corner and plane";
  }
}

// The model drawn flat-white on black from a corner of its box: which pixels it covers.
std::vector<bool> coverage(ModelClass& m) {
  constexpr int kW = 64, kH = 48;
  std::vector<std::uint16_t> pixels(kW * kH);
  scene::Root root;
  auto device = root.CreateDeviceFromSurface({pixels.data(), kW, kH, kW});
  device->SetThreadCount(1);
  auto world = root.CreateFrame({});
  auto camera = root.CreateFrame(world);
  camera->SetPosition(world.Get(), {1.6f, 1.3f, -2.1f});
  camera->SetOrientation(world.Get(), {-1.6f, -1.3f, 2.1f}, {0, 1, 0});
  world->AddLight(root.CreateLightRGB(0, 1, 1, 1));
  auto holder = root.CreateFrame(world);
  holder->AddVisual(m.MeshBuilder);
  auto viewport = root.CreateViewport(device, camera, 0, 0, kW, kH);
  viewport->Clear();
  viewport->Render(*world);
  std::vector<bool> out;
  for (std::uint16_t p : pixels) out.push_back(p != 0);
  return out;
}

TEST(ModelImport, TheSameBoxInFourFormatsDrawsTheSamePicture) {
  NEED_TEST_MODELS();
  const char* files[] = {"glTF2/BoxTextured-glTF/BoxTextured.gltf", "OBJ/box.obj", "Collada/cube_triangulate.dae",
                         "FBX/phong_cube.fbx"};
  std::vector<bool> first;
  for (const char* name : files) {
    SCOPED_TRACE(name);
    const std::vector<bool> picture = coverage(*imported(name));
    const auto covered = std::count(picture.begin(), picture.end(), true);
    EXPECT_GT(covered, 200) << "the box should fill a good part of the picture";
    EXPECT_LT(covered, static_cast<long>(picture.size()) - 200);
    if (first.empty()) {
      first = picture;
      continue;
    }
    int differ = 0;
    for (std::size_t i = 0; i < picture.size(); ++i) differ += picture[i] != first[i];
    EXPECT_EQ(differ, 0);
  }
}

class ModelImportTextures : public DevicesOpen {};

TEST_F(ModelImportTextures, EmbeddedPicturesBecomeImagesThatTheFacesWear) {
  NEED_TEST_MODELS();
  auto m = imported("glTF2/BoxTextured-glTF-Binary/BoxTextured.glb", kTrue);
  ASSERT_EQ(m->TextureGroup->Count, 1);
  auto image = m->Texture(1);
  ASSERT_TRUE(image);
  EXPECT_GT(image->Width, 0);
  EXPECT_GT(image->Height, 0);
  ASSERT_GT(m->PolygonCount(), 0);
  for (int i = 0; i < m->Mesh().GetFaceCount(); ++i) EXPECT_TRUE(m->Mesh().GetFace(i)->GetTexture()) << i;
  // Again: the picture replaces its image of the same name rather than adding one.
  m->ImportModel(fileOf(kModels / "glTF2/BoxTextured-glTF-Binary/BoxTextured.glb"), kTrue);
  EXPECT_EQ(m->TextureGroup->Count, 1);
  // Without textures nothing is added and faces wear none.
  auto plain = imported("glTF2/BoxTextured-glTF-Binary/BoxTextured.glb");
  EXPECT_EQ(plain->TextureGroup->Count, 0);
  EXPECT_FALSE(plain->Mesh().GetFace(0)->GetTexture());
}

TEST_F(ModelImportTextures, FileTexturesAreFoundByTheirNameAmongTheImages) {
  NEED_TEST_MODELS();
  auto m = MakeRef<ModelClass>();
  auto image = MakeRef<ImageClass>();
  image->ImportBitmapFile(fileOf(kModels / "glTF2/BoxTextured-glTF/CesiumLogoFlat.png"));
  image->Name = u"CesiumLogoFlat.png";
  m->TextureGroup->Add(image);
  m->CompanionFolder = FromUtf8((kModels / "glTF2/BoxTextured-glTF").string());
  m->ImportModel(fileOf(kModels / "glTF2/BoxTextured-glTF/BoxTextured.gltf"), kTrue);
  EXPECT_EQ(m->TextureGroup->Count, 1);
  ASSERT_TRUE(m->Mesh().GetFace(0)->GetTexture());
  EXPECT_EQ(m->Mesh().GetFace(0)->GetTexture()->GetName(), "CesiumLogoFlat.png");
  // No image of that name: no texture.
  auto other = MakeRef<ModelClass>();
  other->CompanionFolder = m->CompanionFolder;
  other->ImportModel(fileOf(kModels / "glTF2/BoxTextured-glTF/BoxTextured.gltf"), kTrue);
  EXPECT_FALSE(other->Mesh().GetFace(0)->GetTexture());
}

// The glTF's buffer and the OBJ's material file: from a library of the model and its
// companions, and from a folder. Without them the import fails (glTF) or loses its colour (OBJ).
TEST(ModelImport, CompanionsComeFromALibraryOrAFolder) {
  NEED_TEST_MODELS();
  const fs::path dir = kModels / "glTF2/BoxTextured-glTF";
  auto library = MakeRef<PCKLibraryClass>();
  // The buffer first: the model is the first member with a model file's name, not the first.
  for (const char* name : {"BoxTextured0.bin", "BoxTextured.gltf"}) library->LibraryFilesGroup->Add(fileOf(dir / name));
  auto fromLibrary = MakeRef<ModelClass>();
  fromLibrary->CompanionFolder = u"/nonexistent";
  fromLibrary->ImportModel(library->ExportToPCKFile(), kFalse);
  EXPECT_EQ(fromLibrary->PolygonCount(), 12);

  auto fromFolder = imported("glTF2/BoxTextured-glTF/BoxTextured.gltf");
  EXPECT_EQ(positions(*fromFolder).size(), positions(*fromLibrary).size());

  auto without = MakeRef<ModelClass>();
  without->CompanionFolder = u"/nonexistent";
  EXPECT_TRUE(RaisesNaming(321, u"BoxTextured.gltf", [&] { without->ImportModel(fileOf(dir / "BoxTextured.gltf"), kFalse); }));

  // OBJ: the material file gives the faces their colour.
  const fs::path tmp = fs::temp_directory_path() / ("kvx-obj-" + std::to_string(::getpid()));
  fs::create_directories(tmp);
  std::ofstream(tmp / "tri.obj") << "mtllib tri.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl red\nf 1 2 3\n";
  std::ofstream(tmp / "tri.mtl") << "newmtl red\nKd 1 0 0\n";
  auto obj = MakeRef<ModelClass>();
  obj->CompanionFolder = FromUtf8(tmp.string());
  obj->ImportModel(fileOf(tmp / "tri.obj"), kFalse);
  EXPECT_EQ(obj->Mesh().GetFace(0)->GetColor(), 0xFFFF0000u);
  auto objLibrary = MakeRef<PCKLibraryClass>();
  for (const char* name : {"tri.obj", "tri.mtl"}) objLibrary->LibraryFilesGroup->Add(fileOf(tmp / name));
  auto objFromLibrary = MakeRef<ModelClass>();
  objFromLibrary->CompanionFolder = u"/nonexistent";
  objFromLibrary->ImportModel(objLibrary->ExportToPCKFile(), kFalse);
  EXPECT_EQ(objFromLibrary->Mesh().GetFace(0)->GetColor(), 0xFFFF0000u);
  auto objAlone = MakeRef<ModelClass>();
  objAlone->CompanionFolder = u"/nonexistent";
  objAlone->ImportModel(fileOf(tmp / "tri.obj"), kFalse);
  EXPECT_NE(objAlone->Mesh().GetFace(0)->GetColor(), 0xFFFF0000u);
  fs::remove_all(tmp);
}

TEST(ModelImport, VertexColoursAndScale) {
  const std::string obj = "v 0 0 0 1 0 0\nv 2 0 0 0 1 0\nv 0 2 0 0 0 1\nf 1 2 3\n";
  auto m = MakeRef<ModelClass>();
  Single scale = 0;
  m->ImportModel(MakeRef<PCKFileClass>(u"c.obj", std::vector<Byte>(obj.begin(), obj.end())), kFalse, scale);
  EXPECT_EQ(scale, 1);
  // The face's colour is the mean of its corners'.
  EXPECT_EQ(m->Mesh().GetFace(0)->GetColor(), 0xFF555555u);
  Single three = 3;
  m->ImportModel(MakeRef<PCKFileClass>(u"c.obj", std::vector<Byte>(obj.begin(), obj.end())), kFalse, three);
  EXPECT_NEAR(m->Mesh().GetBox().max.x, 6, 1e-5f);
  // By name, with the scale written back.
  std::vector<Variant> args{Variant(ObjectRef(MakeRef<PCKFileClass>(u"c.obj", std::vector<Byte>(obj.begin(), obj.end())))),
                            Variant(kFalse), Variant(Single(0))};
  m->Invoke(u"ImportModel", args);
  EXPECT_EQ(args[2].ToSingle(), 1);
}

TEST(ModelImport, RefusalsNameTheFileAndKeepTheFaces) {
  struct Case {
    const char* what;
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"not a model", "junk.gltf", "{ this is not json"},
      {"no mesh", "empty.obj", "# nothing here\n"},
      {"only a line", "line.obj", "v 0 0 0\nv 1 0 0\nl 1 2\n"},
      {"a position that is not finite", "inf.obj", "v 0 0 0\nv 1e39 0 0\nv 0 1 0\nf 1 2 3\n"},
      {"an empty file", "nothing.fbx", ""},
      {"a format whose reader is left out", "tri.ply",
       "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
       "element face 1\nproperty list uchar int vertex_indices\nend_header\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n"},
  };
  auto m = MakeRef<ModelClass>();
  const std::string good = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
  m->ImportModel(MakeRef<PCKFileClass>(u"good.obj", std::vector<Byte>(good.begin(), good.end())), kFalse);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(RaisesNaming(321, FromUtf8(c.name), [&] {
      m->ImportModel(MakeRef<PCKFileClass>(FromUtf8(c.name), std::vector<Byte>(c.bytes.begin(), c.bytes.end())), kFalse);
    }));
    EXPECT_EQ(m->PolygonCount(), 1);
  }
  EXPECT_EQ(ErrorOf([&] { m->ImportModel(nullptr, kFalse); }), 91);
  // A real file of the test set with infinite positions.
  const fs::path infinite = kModels / "glTF2/BoxWithInfinites-glTF-Binary/BoxWithInfinites.glb";
  if (fs::exists(infinite)) {
    EXPECT_TRUE(RaisesNaming(321, u"not finite", [&] { m->ImportModel(fileOf(infinite), kFalse); }));
    EXPECT_EQ(m->PolygonCount(), 1);
  }
}

// A large model is written by more than one thread of the reader: each mesh still ends up in
// its place, and of two damaged meshes the first one's fault is the one told, whichever
// thread met it first.
TEST(ModelImport, LargeModelsKeepTheirMeshesInOrder) {
  // Two meshes (two materials) of many triangles each, the second one's corners a little
  // above the first's.
  auto obj = [](const char* firstNormal, const char* secondPos) {
    constexpr int kTriangles = 20'000;
    std::string text = "mtllib m.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 5\nv 1 0 5\n" + std::string(secondPos) +
                       "\nvt 0 0\nvt 1 0\nvt 0 1\nvn 0 0 1\n" + firstNormal + "\n";
    for (const char* mesh : {"usemtl a\n", "usemtl b\n"}) {
      text += mesh;
      const bool second = mesh[7] == 'b';
      for (int i = 0; i < kTriangles; ++i) text += second ? "f 4/1/1 5/2/1 6/3/1\n" : "f 1/1/1 2/2/1 3/3/2\n";
    }
    const std::string materials = "newmtl a\nKd 1 0 0\nnewmtl b\nKd 0 0 1\n";
    const std::vector<std::uint8_t> mtl(materials.begin(), materials.end());
    return std::pair{std::vector<std::uint8_t>(text.begin(), text.end()), mtl};
  };
  const auto good = obj("vn 0 0 2", "v 0 1 5");
  const scene::CompanionReader companions = [mtl = good.second](const std::string&) { return std::optional(mtl); };
  const scene::ModelFileContents c = scene::ReadModelFile(good.first, "m.obj", companions);
  ASSERT_EQ(c.faces.Count(), 40'000u);
  for (std::size_t face : {std::size_t{0}, std::size_t{19'999}, std::size_t{20'000}, std::size_t{39'999}}) {
    SCOPED_TRACE(face);
    const bool second = face >= 20'000;
    EXPECT_EQ(c.faces.first[face], 3 * face);
    EXPECT_EQ(c.faces.color[face], second ? 0xFF0000FFu : 0xFFFF0000u);
    float ys = 0, vs = 0;
    for (std::size_t k = 3 * face; k < 3 * face + 3; ++k) {
      ys += c.faces.pos[k].y, vs += c.faces.uv[2 * k + 1];
      EXPECT_EQ(c.faces.pos[k].z, second ? -5 : 0) << "left-handed, so z turns";
    }
    EXPECT_EQ(ys, 1);
    EXPECT_EQ(vs, 2) << "v turned upside down: 1, 1, 0";
  }
  EXPECT_EQ(c.faces.first[40'000], 120'000u);
  const std::vector<std::uint8_t> bad = obj("vn 0 1e39 0", "v 0 1e39 5").first;
  EXPECT_TRUE(RaisesNaming(321, u"a normal is not finite",
                           [&] { scene::ReadModelFile(bad, "m.obj", companions); }));
}

}  // namespace
}  // namespace kvx::test

namespace kvx::test {
namespace {

// The reader runs in a process of its own: a reader that dies there is an error here, and
// the game goes on with a new one.
TEST(ModelImport, AReaderThatDiesIsAnErrorNotACrash) {
  const std::string obj = "mtllib m.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
  const std::vector<std::uint8_t> bytes(obj.begin(), obj.end());
  scene::ModelReaderProcess& reader = scene::ModelReaderProcess::Shared();
  for (int signal : {SIGSEGV, SIGKILL}) {
    SCOPED_TRACE(signal);
    // Faces read before stay the game's when the reader goes.
    const scene::ModelFileContents before = scene::ReadModelFile(bytes, "m.obj", {});
    ASSERT_EQ(before.faces.Count(), 1u);
    const int pid = reader.ProcessId();
    ASSERT_GT(pid, 0);
    // The reader dies while it waits for the material file.
    EXPECT_TRUE(RaisesNaming(321, u"m.obj", [&] {
      scene::ReadModelFile(bytes, "m.obj", [pid, signal](const std::string&) -> std::optional<std::vector<std::uint8_t>> {
        ::kill(pid, signal);
        return std::nullopt;
      });
    }));
    EXPECT_EQ(before.faces.pos[1].x, 1);
    // And the next file reads as ever, in a new process.
    EXPECT_EQ(scene::ReadModelFile(bytes, "m.obj", {}).faces.Count(), 1u);
    EXPECT_NE(reader.ProcessId(), pid);
    EXPECT_GT(reader.ProcessId(), 0);
  }
  // A companion reader's own error stops that import only.
  EXPECT_TRUE(RaisesNaming(321, u"no such material", [&] {
    scene::ReadModelFile(bytes, "m.obj", [](const std::string&) -> std::optional<std::vector<std::uint8_t>> {
      ThrowError(ErrorNumber::FileNotFound, "no such material");
    });
  }));
  EXPECT_EQ(scene::ReadModelFile(bytes, "m.obj", {}).faces.Count(), 1u);
}

// Set by the game's own fault handler, in memory the reader shares.
volatile sig_atomic_t* faultSeen = nullptr;
void gameFaultHandler(int) {
  *faultSeen = 1;
  ::_exit(3);
}

// The game's (or a fuzzer's) fault handlers are not the reader's: a fault in the reader ends
// it by the signal, so the game hears of the signal and no handler of the game runs there.
TEST(ModelImport, AFaultInTheReaderIsNotHandledAsTheGames) {
  const std::string obj = "mtllib m.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
  const std::vector<std::uint8_t> bytes(obj.begin(), obj.end());
  void* shared = ::mmap(nullptr, sizeof(sig_atomic_t), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(shared, MAP_FAILED);
  faultSeen = static_cast<volatile sig_atomic_t*>(shared);
  scene::ModelReaderProcess& reader = scene::ModelReaderProcess::Shared();
  for (int signal : {SIGSEGV, SIGBUS, SIGABRT}) {
    SCOPED_TRACE(signal);
    *faultSeen = 0;
    struct sigaction handler{}, before{};
    handler.sa_handler = gameFaultHandler;
    sigemptyset(&handler.sa_mask);
    ASSERT_EQ(::sigaction(signal, &handler, &before), 0);
    reader.End();  // the next reader is forked with the handler in place
    ASSERT_EQ(scene::ReadModelFile(bytes, "m.obj", {}).faces.Count(), 1u);
    const int pid = reader.ProcessId();
    EXPECT_TRUE(RaisesNaming(321, u"signal " + FromUtf8(std::to_string(signal)), [&] {
      scene::ReadModelFile(bytes, "m.obj", [pid, signal](const std::string&) -> std::optional<std::vector<std::uint8_t>> {
        ::kill(pid, signal);
        return std::nullopt;
      });
    }));
    ::sigaction(signal, &before, nullptr);
    EXPECT_EQ(*faultSeen, 0);
  }
  ::munmap(shared, sizeof(sig_atomic_t));
  faultSeen = nullptr;
  EXPECT_EQ(scene::ReadModelFile(bytes, "m.obj", {}).faces.Count(), 1u);
}

// Whether a process with this id has gone (or only waits to be reaped), within a few seconds.
bool endsSoon(int pid) {
  for (int i = 0; i < 500; ++i) {
    if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const std::size_t close = line.rfind(')');
    if (close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z') return true;
    ::usleep(10'000);
  }
  return false;
}

// One reader serves every import of a game; a game that imports nothing has none, and the
// reader ends with the game, whether it exits or is killed.
TEST(ModelImport, OneReaderServesTheGameAndEndsWithIt) {
  const std::string obj = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
  const std::vector<std::uint8_t> bytes(obj.begin(), obj.end());
  scene::ModelReaderProcess& reader = scene::ModelReaderProcess::Shared();
  scene::ReadModelFile(bytes, "a.obj", {});
  const int pid = reader.ProcessId();
  scene::ReadModelFile(bytes, "b.obj", {});
  EXPECT_EQ(reader.ProcessId(), pid);

  for (bool killed : {false, true}) {
    SCOPED_TRACE(killed ? "the game is killed" : "the game exits");
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t game = ::fork();
    ASSERT_GE(game, 0);
    if (game == 0) {
      // A new game: the reader of the one it was forked from is not its own.
      int pids[2] = {reader.ProcessId(), 0};
      try {
        scene::ReadModelFile(bytes, "c.obj", {});
      } catch (...) {
      }
      pids[1] = reader.ProcessId();
      if (::write(fds[1], pids, sizeof pids) != sizeof pids) ::_exit(2);
      if (killed) ::raise(SIGKILL);
      std::exit(0);
    }
    ::close(fds[1]);
    int pids[2] = {-1, -1};
    EXPECT_EQ(::read(fds[0], pids, sizeof pids), static_cast<ssize_t>(sizeof pids));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(game, &status, 0);
    EXPECT_EQ(pids[0], 0);
    EXPECT_GT(pids[1], 0);
    EXPECT_NE(pids[1], pid);
    if (pids[1] > 0) {
      EXPECT_TRUE(endsSoon(pids[1]));
    }
  }
  // The game's own reader was left alone by its forks.
  EXPECT_EQ(reader.ProcessId(), pid);
  EXPECT_EQ(scene::ReadModelFile(bytes, "d.obj", {}).faces.Count(), 1u);
  EXPECT_EQ(reader.ProcessId(), pid);
}

// A reader forked while another thread of the game held a lock it needs sleeps for ever
// without working: it is found within seconds, replaced once, and the import tried again.
TEST(ModelImport, AReaderThatSleepsWithoutWorkingIsReplacedOnce) {
  scene::ModelReaderProcess& reader = scene::ModelReaderProcess::Shared();
  const std::string marker = ::testing::TempDir() + "kvx-stuck-reader-" + std::to_string(::getpid());
  struct Case {
    const char* what;
    bool everyReaderSleeps;
    const char* expected;
  };
  for (const Case& c : {Case{"only the first reader sleeps", false, "the second reader ran"},
                        Case{"every reader sleeps", true, "the reader was stuck"}}) {
    SCOPED_TRACE(c.what);
    reader.End();  // a reader is started with the work it will do
    std::filesystem::remove(marker);
    const bool every = c.everyReaderSleeps;
    const scene::ModelReaderProcess::Work work = [&marker, every](std::span<const std::uint8_t>, const std::string&,
                                                                  const scene::CompanionReader&,
                                                                  const scene::ModelReaderProcess::Room&,
                                                                  const std::function<void(std::size_t)>&) {
      const bool first = !std::filesystem::exists(marker);
      if (first) std::ofstream(marker) << "seen";
      if (first || every)
        for (;;) ::pause();
      ThrowError(ErrorNumber::InvalidFileFormat, "the second reader ran");
    };
    const std::vector<std::uint8_t> bytes{1, 2, 3};
    try {
      reader.Run(bytes, "stuck.obj", "stuck.obj", {}, work, [](std::span<std::uint8_t>, std::shared_ptr<void>) {});
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      EXPECT_EQ(e.Number(), 321);
      EXPECT_NE(ToUtf8(e.Description()).find(c.expected), std::string::npos) << ToUtf8(e.Description());
    }
  }
  std::filesystem::remove(marker);
  reader.End();
  // The next import gets a reader that works.
  const std::string obj = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
  EXPECT_EQ(scene::ReadModelFile(std::vector<std::uint8_t>(obj.begin(), obj.end()), "a.obj", {}).faces.Count(), 1u);
}

// The engine shutting down ends the reader; the next engine's first import starts another.
using ModelImportEngine = DevicesOpen;
TEST_F(ModelImportEngine, TheReaderEndsWithTheEngine) {
  const std::string obj = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
  scene::ModelReaderProcess& reader = scene::ModelReaderProcess::Shared();
  for (int engine = 0; engine < 2; ++engine) {
    SCOPED_TRACE(engine);
    if (engine > 0) Open(160, 120);
    auto m = MakeRef<ModelClass>();
    m->ImportModel(MakeRef<PCKFileClass>(u"t.obj", std::vector<Byte>(obj.begin(), obj.end())), kFalse);
    const int pid = reader.ProcessId();
    ASSERT_GT(pid, 0);
    group->Shutdown();
    group = nullptr;
    EXPECT_EQ(reader.ProcessId(), 0);
    EXPECT_TRUE(endsSoon(pid));
  }
}

}  // namespace
}  // namespace kvx::test

// Rendering: golden images of the main shading paths, clipping and culling, and the promise
// that the image does not depend on the thread count.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "SceneTestSupport.h"

namespace kvx::scene::test {
namespace {

constexpr std::uint16_t kRed = Pack565(255, 0, 0), kGreen = Pack565(0, 255, 0), kBlue = Pack565(0, 0, 255);

void lookAt(Stage& s, Vec3 eye, Vec3 at) {
  s.camera->SetPosition(s.scene.Get(), eye);
  s.camera->SetOrientation(s.scene.Get(), at - eye, {0, 1, 0});
}

Ref<Frame> addLight(Stage& s, int type, Vec3 color, Vec3 at, Vec3 direction) {
  auto f = s.root.CreateFrame(s.scene);
  f->SetPosition(s.scene.Get(), at);
  f->SetOrientation(s.scene.Get(), direction, std::fabs(direction.y) > 0.9f ? Vec3{1, 0, 0} : Vec3{0, 1, 0});
  f->AddLight(s.root.CreateLightRGB(type, color.x, color.y, color.z));
  return f;
}

// A cube turned towards the camera, lit by ambient and directional light.
void litCube(Stage& s, int shade, bool smooth) {
  s.device->SetQuality(true, true, shade);
  s.scene->SetSceneBackground(0x203040);
  auto cube = MakeBox(s.root, {-1, -1, -1}, {1, 1, 1});
  for (int i = 0; i < cube->GetFaceCount(); ++i) cube->GetFace(i)->SetColorRGB(0.9f, 0.6f, 0.2f);
  cube->GenerateNormals(smooth ? 3.2f : MeshBuilder::kDefaultCrease);
  auto holder = s.root.CreateFrame(s.scene);
  holder->AddVisual(cube);
  holder->AddRotation(Combine::After, {0, 1, 0}, 0.6f);
  holder->AddRotation(Combine::After, {1, 0, 0}, -0.5f);
  s.scene->AddLight(s.root.CreateLightRGB(0, 0.2f, 0.2f, 0.2f));
  addLight(s, 3, {0.9f, 0.9f, 0.9f}, {}, {-0.4f, -0.7f, 0.6f});
  if (smooth) addLight(s, 1, {0.8f, 0.8f, 1.0f}, {2.5f, 1.5f, -2.5f}, {0, 0, 1});
  lookAt(s, {0, 0, -5}, {0, 0, 0});
}

TEST(RenderGolden, FlatCube) {
  Stage s(96, 96);
  litCube(s, ShadeMode::Flat, false);
  s.Draw();
  EXPECT_EQ(CompareGolden("cube_flat", s), "");
  // Flat: each visible side is one colour, and the three sides differ.
  EXPECT_EQ(s.At(30, 48), s.At(33, 52));
  EXPECT_NE(s.At(48, 20), s.At(48, 70));
}

TEST(RenderGolden, GouraudCube) {
  Stage s(96, 96);
  litCube(s, ShadeMode::Gouraud, true);
  s.Draw();
  EXPECT_EQ(CompareGolden("cube_gouraud", s), "");
  // Smoothed normals and a point light: colours vary within one side.
  int distinct = 0;
  for (int x = 36; x < 60; x += 4) distinct += s.At(x, 60) != s.At(x + 2, 60);
  EXPECT_GT(distinct, 0);
}

TEST(RenderGolden, TexturedQuadWithTransparentTexels) {
  Stage s(64, 64);
  s.device->SetQuality(true, false, ShadeMode::Flat);
  s.scene->SetSceneBackground(0x0000FF);
  // 8 x 8 texels: a green frame around black (transparent) with one white cross.
  std::vector<std::uint16_t> tex(64, 0);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      if (x == 0 || y == 0 || x == 7 || y == 7)
        tex[y * 8 + x] = kGreen;
      else if (x == y)
        tex[y * 8 + x] = 0xFFFF;
  auto quad = s.root.CreateMeshBuilder();
  auto f = AddFace(*quad, {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}});
  float uv[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
  for (int i = 0; i < 4; ++i) f->SetTextureCoordinates(i, uv[i][0], uv[i][1]);
  f->SetTexture(MakeTexture(s.root, 8, 8, tex));
  AddFace(*quad, {{-1.5f, -1.5f, 1}, {1.5f, -1.5f, 1}, {1.5f, 1.5f, 1}, {-1.5f, 1.5f, 1}}, 1, 0, 0);
  s.scene->AddVisual(quad);
  lookAt(s, {0, 0, -3}, {0, 0, 0});
  s.Draw();
  EXPECT_EQ(CompareGolden("textured_quad", s), "");
  EXPECT_EQ(s.At(32, 4), kBlue);    // outside both quads
  EXPECT_EQ(s.At(32, 13), kGreen);  // the texture's green frame
  EXPECT_EQ(s.At(40, 30), kRed);    // a black texel shows the red quad behind it
}

TEST(RenderGolden, DecalIsAScreenAlignedSprite) {
  Stage s(64, 64);
  s.scene->SetSceneBackground(0x000000);
  std::vector<std::uint16_t> tex(16 * 16, 0);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      if ((x - 8) * (x - 8) + (y - 8) * (y - 8) < 49) tex[y * 16 + x] = (x < 8) ? kRed : kGreen;
  auto decal = MakeTexture(s.root, 16, 16, tex);
  decal->SetDecalOrigin(8, 8);
  decal->SetDecalSize(1, 1);
  decal->SetDecalScale(true);
  auto f = s.root.CreateFrame(s.scene);
  f->AddVisual(decal);
  f->SetPosition(s.scene.Get(), {0, 0, 0});
  // The camera is rolled: a decal still faces the screen upright.
  s.camera->SetPosition(s.scene.Get(), {0, 0, -2});
  s.camera->SetOrientation(s.scene.Get(), {0, 0, 1}, {0.3f, 1, 0});
  s.Draw();
  EXPECT_EQ(CompareGolden("decal", s), "");
  // Scale 1 unit at depth 2 with field 0.5: 32 pixels wide, centred.
  EXPECT_EQ(s.At(24, 32), kRed);
  EXPECT_EQ(s.At(40, 32), kGreen);
  EXPECT_EQ(s.At(32, 10), 0);
}

TEST(RenderGolden, TriangleCrossingTheCameraIsClippedAtTheNearPlane) {
  Stage s(64, 64);
  s.device->SetQuality(true, false, ShadeMode::Flat);
  s.viewport->SetFront(0.5f);
  s.viewport->SetBack(50);
  auto m = s.root.CreateMeshBuilder();
  // A floor triangle reaching from behind the camera to far in front of it.
  AddFace(*m, {{-3, -1, -5}, {3, -1, -5}, {0, -1, 20}}, 0.2f, 0.9f, 0.3f);
  // A wall facing the camera beyond the back plane: never drawn.
  AddFace(*m, {{-50, -20, 60}, {50, -20, 60}, {50, 20, 60}, {-50, 20, 60}}, 1, 0, 0);
  s.scene->AddVisual(m);
  lookAt(s, {0, 0, 0}, {0, 0, 1});
  s.Draw();
  EXPECT_EQ(CompareGolden("near_clip", s), "");
  EXPECT_NE(s.At(32, 63), 0);  // the part in front reaches the bottom edge
  EXPECT_EQ(s.At(32, 10), 0);
  for (auto p : s.pixels) EXPECT_NE(p, kRed);
}

void pointAndSpot(Stage& s, int shade) {
  s.device->SetQuality(true, true, shade);
  auto floor = MakeFloor(s.root, 4, 24, 0);
  auto left = s.root.CreateFrame(s.scene), right = s.root.CreateFrame(s.scene);
  left->SetPosition(s.scene.Get(), {-2.2f, 0, 0});
  right->SetPosition(s.scene.Get(), {2.2f, 0, 0});
  left->AddVisual(floor);  // one mesh shown twice
  right->AddVisual(floor);
  auto point = addLight(s, 1, {1, 0.8f, 0.4f}, {-2.2f, 1, 0}, {0, -1, 0});
  point->GetLights()[0]->SetAttenuation(0.2f, 0, 0.5f);
  auto spot = s.root.CreateLightRGB(2, 0.4f, 0.8f, 1);
  spot->SetUmbra(0.5f);
  spot->SetPenumbra(0.9f);
  auto sf = s.root.CreateFrame(s.scene);
  sf->SetPosition(s.scene.Get(), {2.2f, 2, 0});
  sf->SetOrientation(s.scene.Get(), {0, -1, 0}, {0, 0, 1});
  sf->AddLight(spot);
  lookAt(s, {0, 5, -5}, {0, 0, 0.5f});
  s.Draw();
}

TEST(RenderGolden, PointAndSpotLights) {
  Stage s(96, 64);
  pointAndSpot(s, ShadeMode::Gouraud);
  EXPECT_EQ(CompareGolden("point_spot", s), "");
  // The point light fades with distance; the spot is bright inside its cone only.
  auto channels = [&](int x, int y) {
    unsigned r, g, b;
    Unpack565(s.At(x, y), r, g, b);
    return Vec3{float(r), float(g), float(b)};
  };
  EXPECT_GT(channels(26, 34).x, 150);
  EXPECT_LT(channels(4, 60).x, 60);
  EXPECT_GT(channels(70, 34).z, 150);
  EXPECT_LT(channels(90, 34).z, channels(70, 34).z - 100);
}

TEST(Render, ReversedFaceIsSeenFromTheOtherSide) {
  Stage s(16, 16);
  s.device->SetQuality(true, false, ShadeMode::Flat);
  auto m = s.root.CreateMeshBuilder();
  AddFace(*m, {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}}, 1, 0, 0);
  s.scene->AddVisual(m);
  lookAt(s, {0, 0, -3}, {0, 0, 0});
  s.Draw();
  const std::uint16_t fromFront = s.At(8, 8);
  lookAt(s, {0, 0, 3}, {0, 0, 0});
  s.Draw();
  const std::uint16_t fromBack = s.At(8, 8);
  EXPECT_NE(fromFront == kRed, fromBack == kRed);
  // The same vertices in the opposite order swap the visible side.
  auto r = s.root.CreateMeshBuilder();
  AddFace(*r, {{-1, 1, 0}, {1, 1, 0}, {1, -1, 0}, {-1, -1, 0}}, 1, 0, 0);
  s.scene->DeleteVisual(m.Get());
  s.scene->AddVisual(r);
  s.Draw();
  EXPECT_EQ(s.At(8, 8) == kRed, fromFront == kRed);
}

TEST(Render, NearerFaceWinsWhateverTheOrder) {
  for (bool nearFirst : {true, false}) {
    Stage s(16, 16);
    s.device->SetQuality(true, false, ShadeMode::Flat);
    auto m = s.root.CreateMeshBuilder();
    auto quad = [&](float z, float r, float g) {
      AddFace(*m, {{-1, -1, z}, {1, -1, z}, {1, 1, z}, {-1, 1, z}}, r, g, 0);
    };
    if (nearFirst)
      quad(0, 1, 0), quad(1, 0, 1);
    else
      quad(1, 0, 1), quad(0, 1, 0);
    s.scene->AddVisual(m);
    lookAt(s, {0, 0, -3}, {0, 0, 0});
    s.Draw();
    EXPECT_EQ(s.At(8, 8), kRed) << nearFirst;
  }
}

TEST(Render, CameraFacingNorthSeesAnEasternObjectOnTheRight) {
  Stage s(64, 32);
  s.device->SetQuality(true, false, ShadeMode::Flat);
  auto box = MakeBox(s.root, {-1, -1, -1}, {1, 1, 1});
  auto f = s.root.CreateFrame(s.scene);
  f->AddVisual(box);
  // World: camera at the origin facing north (yaw 0, level); the box 20 north and 6 east.
  s.camera->PlaceFromOrientation(s.scene.Get(), 90, 0, 0, 0, 0, 0);
  f->PlaceFromOrientation(s.scene.Get(), 90, 0, 0, 6, -20, 0);
  s.Draw();
  int left = 0, right = 0;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 64; ++x)
      if (s.At(x, y) != 0) (x < 32 ? left : right)++;
  EXPECT_EQ(left, 0);
  EXPECT_GT(right, 10);
}

TEST(Render, WireframeDrawsEdgesOnly) {
  Stage s(32, 32);
  s.device->SetQuality(false, false, ShadeMode::Flat);
  auto m = s.root.CreateMeshBuilder();
  AddFace(*m, {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}}, 1, 0, 0);
  s.scene->AddVisual(m);
  lookAt(s, {0, 0, -3}, {0, 0, 0});
  s.Draw();
  EXPECT_EQ(s.At(10, 10), 0);    // inside the quad, off its diagonal: empty
  EXPECT_EQ(s.At(5, 16), kRed);  // its left edge, at x = 16 - 32 / 3
}

// The benchmark-like scene drawn with 1 and with several threads, Gouraud, textures, dither:
// large enough (8,000 triangles, 400 x 300) that the work is split into several geometry runs
// and raster bands. The object model is bound to this thread meanwhile, as while an engine
// runs: a debug build stops a worker job that touches a reference count.
TEST(Render, ImageDoesNotDependOnThreadCount) {
  struct BoundToThisThread {
    BoundToThisThread() { BindObjectThread(); }
    ~BoundToThisThread() { UnbindObjectThread(); }
    BoundToThisThread(const BoundToThisThread&) = delete;
    BoundToThisThread& operator=(const BoundToThisThread&) = delete;
  } bound;
  auto draw = [](int threads, bool dither) {
    Stage s(400, 300);
    // Dithered frames are also lit per pixel, so both raster paths are compared.
    s.device->SetQuality(true, true, dither ? ShadeMode::Best : ShadeMode::Gouraud);
    s.device->SetDither(dither);
    s.device->SetThreadCount(threads);
    std::vector<std::uint16_t> tex(16 * 16);
    for (int i = 0; i < 256; ++i) tex[i] = static_cast<std::uint16_t>(i * 257 + 1);
    auto texture = MakeTexture(s.root, 16, 16, tex);
    auto floor = MakeFloor(s.root, 20, 64, -1);
    for (int i = 0; i < floor->GetFaceCount(); ++i) {
      auto f = floor->GetFace(i);
      f->SetTexture(texture);
      for (int k = 0; k < 4; ++k) {
        Vec3 p = f->GetVertex(k);
        f->SetTextureCoordinates(k, p.x * 0.3f, p.z * 0.3f);
      }
    }
    s.scene->AddVisual(floor);
    auto box = MakeBox(s.root, {-1, -1, -1}, {1, 1, 1});
    box->GenerateNormals(3.2f);
    for (int i = 0; i < 40; ++i) {
      auto f = s.root.CreateFrame(s.scene);
      f->AddVisual(box);
      f->SetPosition(s.scene.Get(), {static_cast<float>(i % 8) * 3 - 12, 0, static_cast<float>(i / 8) * 3});
      f->AddRotation(Combine::Before, {0.3f, 1, 0.2f}, static_cast<float>(i));
    }
    s.scene->AddLight(s.root.CreateLightRGB(0, 0.2f, 0.2f, 0.2f));
    addLight(s, 3, {0.8f, 0.7f, 0.6f}, {}, {0.3f, -1, 0.5f});
    addLight(s, 1, {0.5f, 0.5f, 1}, {0, 3, 4}, {0, 0, 1});
    lookAt(s, {0, 4, -14}, {0, 0, 4});
    s.Draw();
    return s.pixels;
  };
  for (bool dither : {false, true}) {
    auto one = draw(1, dither);
    EXPECT_EQ(draw(3, dither), one);
    EXPECT_EQ(draw(8, dither), one);
  }
}

TEST(Render, ViewportTransformAndInverseAreOpposites) {
  Stage s(64, 48);
  s.viewport->Configure(8, 4, 40, 30);
  s.viewport->SetBack(500);
  lookAt(s, {1, 2, -10}, {0, 0, 0});
  for (Vec3 p : {Vec3{0, 0, 0}, Vec3{3, -2, 5}, Vec3{-4, 1, 100}}) {
    Vec4 t = s.viewport->Transform(p);
    Vec3 back = s.viewport->InverseTransform(t);
    EXPECT_NEAR(back.x, p.x, 1e-3f * (1 + std::fabs(p.z)));
    EXPECT_NEAR(back.y, p.y, 1e-3f * (1 + std::fabs(p.z)));
    EXPECT_NEAR(back.z, p.z, 1e-3f * (1 + std::fabs(p.z)));
  }
  // The point looked at projects to the viewport's centre.
  Vec4 c = s.viewport->Transform({0, 0, 0});
  EXPECT_NEAR(c.x / c.w, 8 + 20, 1e-3);
  EXPECT_NEAR(c.y / c.w, 4 + 15, 1e-3);
  EXPECT_THROW(s.viewport->InverseTransform({1, 1, 1, 0}), Error);
}

TEST(Render, ClearFillsOnlyTheViewportWithTheSceneBackground) {
  Stage s(16, 16);
  s.scene->SetSceneBackgroundRGB(1, 0, 0);
  s.viewport->Configure(4, 4, 8, 8);
  s.viewport->Clear();
  EXPECT_EQ(s.At(5, 5), kRed);
  EXPECT_EQ(s.At(2, 2), 0);
  EXPECT_EQ(s.At(12, 12), 0);
  // A viewport reaching past the device is clipped, not refused.
  s.viewport->Configure(10, 10, 100, 100);
  s.viewport->Clear();
  EXPECT_EQ(s.At(15, 15), kRed);
  EXPECT_THROW(s.viewport->Configure(0, 0, 0, 10), Error);
}

// A large mesh fills its own triangles nearest first. The depth test is strict and nothing is
// blended, so that may change the work but never the picture: the same hills as one mesh and
// as strips of small meshes, filled in the order given, look the same.
TEST(Render, HillsLookTheSameAsOneMeshOrAsStripsOfSmallOnes) {
  auto draw = [](bool oneMesh) {
    Stage s(160, 120);
    // Flat shading: each face is lit by its own normal, whichever mesh holds it.
    s.device->SetQuality(true, true, ShadeMode::Flat);
    s.scene->SetSceneBackground(0x203040);
    constexpr int kCells = 24;
    constexpr float kStep = 1.0f;
    auto height = [](float x, float z) {
      return 1.6f * std::sin(x * 0.9f) * std::cos(z * 0.7f) + 0.4f * std::sin(z * 2.3f);
    };
    Ref<MeshBuilder> mesh;
    for (int j = 0; j < kCells; ++j) {
      if (!mesh || !oneMesh) {
        mesh = s.root.CreateMeshBuilder();
        s.scene->AddVisual(mesh);
      }
      for (int i = 0; i < kCells; ++i) {
        const float x0 = (i - kCells / 2) * kStep, z0 = (j - kCells / 2) * kStep, x1 = x0 + kStep, z1 = z0 + kStep;
        AddFace(*mesh, {{x0, height(x0, z0), z0}, {x1, height(x1, z0), z0}, {x1, height(x1, z1), z1}}, 0.4f, 0.8f,
                0.3f);
        AddFace(*mesh, {{x0, height(x0, z0), z0}, {x1, height(x1, z1), z1}, {x0, height(x0, z1), z1}}, 0.7f, 0.6f,
                0.3f);
      }
    }
    s.scene->AddLight(s.root.CreateLightRGB(0, 0.25f, 0.25f, 0.25f));
    addLight(s, 3, {0.9f, 0.9f, 0.8f}, {}, {0.4f, -0.8f, 0.3f});
    // A low view along the hills, so that near ones hide far ones.
    lookAt(s, {0.5f, 2.5f, -15}, {0, 0, 4});
    s.Draw();
    return s.pixels;
  };
  const auto whole = draw(true), strips = draw(false);
  EXPECT_EQ(whole, strips);
  std::vector<std::uint16_t> colours = whole;
  std::sort(colours.begin(), colours.end());
  EXPECT_GT(std::unique(colours.begin(), colours.end()) - colours.begin(), 50) << "the hills should show many faces";
}

// A clear resets depths only when they are next used; whichever viewport draws next, on any
// rectangle, must find them as an immediate reset would have left them.
TEST(Render, ClearedDepthHoldsWhicheverViewportDrawsNext) {
  Stage s(32, 32);
  s.device->SetQuality(true, false, ShadeMode::Flat);
  s.scene->SetSceneBackgroundRGB(0, 0, 1);
  auto left = s.root.CreateViewport(s.device, s.camera, 0, 0, 16, 32);
  auto wall = [&](float z, float r, float g) {
    auto m = s.root.CreateMeshBuilder();
    AddFace(*m, {{-50, -50, z}, {50, -50, z}, {50, 50, z}, {-50, 50, z}}, r, g, 0);
    return m;
  };
  auto nearWall = wall(0, 1, 0), farWall = wall(5, 0, 1);
  lookAt(s, {0, 0, -2}, {0, 0, 0});
  // The halves' colours, each required to be uniform.
  auto halves = [&](const char* step) {
    SCOPED_TRACE(step);
    std::uint16_t l = s.At(0, 0), r = s.At(31, 0);
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) EXPECT_EQ(s.At(x, y), x < 16 ? l : r) << x << "," << y;
    return std::pair{l, r};
  };
  s.scene->AddVisual(nearWall);
  s.Draw();
  s.scene->DeleteVisual(nearWall.Get());
  s.scene->AddVisual(farWall);
  // Only the left half's depths were reset: the far wall shows there alone.
  left->Clear();
  s.viewport->Render(*s.scene);
  EXPECT_EQ(halves("left cleared, whole drawn"), std::pair(kGreen, kRed));
  // A second clear of another rectangle must not drop the first.
  s.scene->DeleteVisual(farWall.Get());
  s.scene->AddVisual(nearWall);
  s.Draw();
  s.scene->DeleteVisual(nearWall.Get());
  s.scene->AddVisual(farWall);
  s.viewport->Clear();
  left->Clear();
  left->Render(*s.scene);
  EXPECT_EQ(halves("whole and left cleared, left drawn"), std::pair(kGreen, kBlue));
  s.viewport->Render(*s.scene);
  EXPECT_EQ(halves("then whole drawn"), std::pair(kGreen, kGreen));
  // Read directly, depths show the reset at once, inside the rectangle only.
  left->Clear();
  EXPECT_EQ(s.device->DepthRow(3)[15], 0.0f);
  EXPECT_GT(s.device->DepthRow(3)[16], 0.0f);
}

// Clearing inside the render's bands must leave exactly what a clear and then a render leave:
// pixels and depths, inside and outside the rectangle, on a target that held an earlier
// frame, with a reset of another rectangle still pending, at any thread count.
TEST(Render, ClearAndRenderLeavesWhatClearThenRenderLeaves) {
  struct Case {
    int threads, x, y, w, h;
    std::uint32_t background;  // 0x202020 has equal bytes in 5-6-5 (filled bytewise), 0x203040 not
  };
  const Case cases[] = {
      {1, 0, 0, 160, 120, 0x203040}, {4, 0, 0, 160, 120, 0x203040}, {4, 13, 7, 101, 77, 0x202020},
      {3, -20, 50, 100, 200, 0x203040},  // reaching past the device on two sides
      {8, 150, 110, 40, 40, 0x203040},   // a corner of a few pixels
  };
  auto draw = [](const Case& c, bool together) {
    Stage s(160, 120);
    s.device->SetThreadCount(c.threads);
    s.device->SetQuality(true, true, ShadeMode::Gouraud);
    s.scene->SetSceneBackground(0x804020);
    auto box = MakeBox(s.root, {-1, -1, -1}, {1, 1, 1});
    box->GenerateNormals(3.2f);
    auto holder = s.root.CreateFrame(s.scene);
    holder->AddVisual(box);
    s.scene->AddLight(s.root.CreateLightRGB(0, 0.3f, 0.3f, 0.3f));
    addLight(s, 3, {0.8f, 0.7f, 0.6f}, {}, {0.3f, -1, 0.5f});
    lookAt(s, {0, 1, -4}, {0, 0, 0});
    s.Draw();
    // The next frame: the box behind where it was, so stale depths would hide it.
    holder->SetPosition(s.scene.Get(), {1.5f, 0, 3});
    s.scene->SetSceneBackground(c.background);
    auto other = s.root.CreateViewport(s.device, s.camera, 0, 0, 40, 120);
    other->Clear();
    s.viewport->Configure(c.x, c.y, c.w, c.h);
    if (together) {
      s.viewport->ClearAndRender(*s.scene);
    } else {
      s.viewport->Clear();
      s.viewport->Render(*s.scene);
    }
    std::vector<float> depths(s.device->DepthRow(0), s.device->DepthRow(0) + 160 * 120);
    return std::pair{s.pixels, depths};
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.threads << " threads, " << c.x << "," << c.y << " " << c.w << "x" << c.h);
    const auto apart = draw(c, false), together = draw(c, true);
    EXPECT_EQ(together.first, apart.first);
    EXPECT_EQ(together.second, apart.second);
  }
}

TEST(Render, QualityAndPlaneArgumentsAreChecked) {
  Stage s(8, 8);
  EXPECT_THROW(s.device->SetQuality(true, true, 0), Error);
  EXPECT_THROW(s.device->SetQuality(true, true, 4), Error);
  EXPECT_THROW(s.viewport->SetFront(-1), Error);
  EXPECT_THROW(s.viewport->SetBack(0.5f), Error);
  EXPECT_THROW(s.viewport->SetField(0), Error);
  EXPECT_THROW(s.root.CreateLightRGB(5, 1, 1, 1), Error);
  EXPECT_THROW(s.root.CreateDeviceFromSurface({}), Error);
}

}  // namespace
}  // namespace kvx::scene::test

namespace kvx::scene::test {
namespace {

TEST(Render, UnscaledDecalKeepsItsPixelSizeAtAnyDistance) {
  auto width = [](float distance) {
    Stage s(64, 32);
    std::vector<std::uint16_t> tex(10 * 4, Pack565(255, 255, 255));
    auto decal = MakeTexture(s.root, 10, 4, tex);
    decal->SetDecalScale(false);  // size in pixels: the texture's own 10 x 4
    decal->SetDecalOrigin(0, 0);  // the top-left texel on the frame's origin
    auto f = s.root.CreateFrame(s.scene);
    f->AddVisual(decal);
    s.camera->SetPosition(s.scene.Get(), {0, 0, -distance});
    s.Draw();
    int count = 0, firstX = -1, firstY = -1;
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 64; ++x)
        if (s.At(x, y)) {
          if (firstX < 0) firstX = x, firstY = y;
          ++count;
        }
    EXPECT_EQ(firstX, 32);
    EXPECT_EQ(firstY, 16);
    return count;
  };
  EXPECT_EQ(width(2), 40);
  EXPECT_EQ(width(30), 40);
}

TEST(Render, FaceColourModulatesTheTexture) {
  Stage s(16, 16);
  s.device->SetQuality(true, false, ShadeMode::Flat);  // lights off: the face's own colour
  auto m = s.root.CreateMeshBuilder();
  auto f = AddFace(*m, {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}}, 0.5f, 1, 0);
  f->SetTexture(MakeTexture(s.root, 1, 1, {Pack565(255, 255, 255)}));
  s.scene->AddVisual(m);
  lookAt(s, {0, 0, -2}, {0, 0, 0});
  s.Draw();
  unsigned r, g, b;
  Unpack565(s.At(8, 8), r, g, b);
  EXPECT_NEAR(r, 128, 8);
  EXPECT_EQ(g, 255u);
  EXPECT_EQ(b, 0u);
}

// A lit texel is the texel times the light, rounded to the nearest 5-6-5 step: truncating
// the light and then the product left most textured pixels a step dark in red and green.
TEST(Render, TexelTimesLightRoundsToTheNearestStep) {
  struct Case {
    const char* what;
    int shade;
    bool lightsOn;
    float ambient;       // with lights on: an ambient light of this strength on a white face
    unsigned faceColor;  // with lights off: the face's own grey level
    int r5, g6, b5;      // the texel
  };
  const Case cases[] = {
      {"flat, face colour 200/255", ShadeMode::Flat, false, 0, 200, 20, 40, 10},
      {"flat, face colour 77/255", ShadeMode::Flat, false, 0, 77, 31, 63, 31},
      {"Gouraud, ambient 0.6", ShadeMode::Gouraud, true, 0.6f, 255, 31, 50, 7},
      {"per pixel, ambient 0.3", ShadeMode::Best, true, 0.3f, 255, 29, 61, 13},
      {"full light keeps the texel", ShadeMode::Gouraud, true, 1.0f, 255, 17, 33, 5},
      {"no light is black", ShadeMode::Flat, false, 0, 0, 31, 63, 31},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Stage s(16, 16);
    s.device->SetQuality(true, c.lightsOn, c.shade);
    const float grey = static_cast<float>(c.faceColor) / 255.0f;
    auto m = s.root.CreateMeshBuilder();
    auto f = AddFace(*m, {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}}, grey, grey, grey);
    f->SetTexture(MakeTexture(s.root, 1, 1, {static_cast<std::uint16_t>((c.r5 << 11) | (c.g6 << 5) | c.b5)}));
    m->GenerateNormals();
    s.scene->AddVisual(m);
    if (c.lightsOn) s.scene->AddLight(s.root.CreateLightRGB(0, c.ambient, c.ambient, c.ambient));
    lookAt(s, {0, 0, -2}, {0, 0, 0});
    s.Draw();
    const double light = c.lightsOn ? c.ambient : grey;
    const std::uint16_t p = s.At(8, 8);
    EXPECT_EQ(p >> 11, std::lround(c.r5 * light));
    EXPECT_EQ((p >> 5) & 63, std::lround(c.g6 * light));
    EXPECT_EQ(p & 31, std::lround(c.b5 * light));
  }
}

}  // namespace
}  // namespace kvx::scene::test

namespace kvx::scene::test {
namespace {

TEST(Render, NonFiniteOrExtremeGeometryIsHarmless) {
  Stage s(32, 32);
  s.device->SetQuality(true, true, ShadeMode::Gouraud);
  auto m = s.root.CreateMeshBuilder();
  const float nan = std::nanf(""), big = 1e30f;
  // A face cannot hold a NaN vertex (it is refused); one at the float limit comes closest.
  AddFace(*m, {{-3e38f, 0, 1}, {3e38f, 0, 1}, {0, 3e38f, 1}});
  auto huge = AddFace(*m, {{-big, -1, 2}, {big, -1, 2}, {0, 1, 2}});
  huge->SetTexture(MakeTexture(s.root, 2, 2, {1, 2, 3, 4}));
  for (int k = 0; k < 3; ++k) huge->SetTextureCoordinates(k, big * float(k), -big);
  s.scene->AddVisual(m);
  auto lost = s.root.CreateFrame(s.scene);
  lost->AddVisual(m);
  lost->SetPosition(s.scene.Get(), {nan, 0, 0});
  std::vector<std::uint16_t> px(4, 5);
  lost->AddVisual(s.root.CreateTextureFromSurface({px.data(), 2, 2, 2}));
  s.Draw();  // must simply not fail; the sanitized build checks for undefined behaviour
  EXPECT_EQ(s.At(0, 0), 0);
}

}  // namespace
}  // namespace kvx::scene::test

namespace kvx::scene::test {
namespace {

TEST(Render, ViewportDrawsOnlyInsideItsRectangle) {
  Stage s(32, 32);
  s.device->SetQuality(true, false, ShadeMode::Flat);
  s.viewport->Configure(8, 4, 16, 20);
  auto m = s.root.CreateMeshBuilder();
  AddFace(*m, {{-50, -50, 0}, {50, -50, 0}, {50, 50, 0}, {-50, 50, 0}}, 1, 0, 0);
  s.scene->AddVisual(m);
  lookAt(s, {0, 0, -2}, {0, 0, 0});
  s.Draw();
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      const bool inside = x >= 8 && x < 24 && y >= 4 && y < 24;
      EXPECT_EQ(s.At(x, y) == kRed, inside) << x << "," << y;
    }
}

}  // namespace
}  // namespace kvx::scene::test

namespace kvx::scene::test {
namespace {

TEST(RenderGolden, PointAndSpotLightsPerPixel) {
  Stage s(96, 64);
  pointAndSpot(s, ShadeMode::Best);
  EXPECT_EQ(CompareGolden("point_spot_per_pixel", s), "");
}

// One large quad under a close point light: its vertices are far from the light, so per-vertex
// lighting leaves the middle dim while per-pixel lighting shows the bright spot below the light.
TEST(Render, PerPixelLightingLightsBetweenVertices) {
  auto centre = [](int shade) {
    Stage s(32, 32);
    s.device->SetQuality(true, true, shade);
    s.scene->AddVisual(MakeFloor(s.root, 4, 1, 0));
    auto l = addLight(s, 1, {1, 1, 1}, {0, 0.5f, 0}, {0, -1, 0});
    l->GetLights()[0]->SetAttenuation(0, 0, 1);
    lookAt(s, {0, 6, -0.01f}, {0, 0, 0});
    s.Draw();
    unsigned r, g, b;
    Unpack565(s.At(16, 16), r, g, b);
    return r;
  };
  EXPECT_LT(centre(ShadeMode::Gouraud), 40u);
  EXPECT_GT(centre(ShadeMode::Best), 200u);
}

}  // namespace
}  // namespace kvx::scene::test

// Golden images of what the engine's 3D classes draw: a world through a following camera, a
// spot light, a box model from outside and inside, and a visual set stepping through frames.
#include <gtest/gtest.h>

#include <cmath>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include "EngineWorld.h"
#include "render3d/LightClass.h"
#include "render3d/PolygonClass.h"
#include "render3d/VertexClass.h"
#include "support/GoldenImage.h"
#include "visuals/VisualSetInstanceClass.h"
#include "world/CameraClass.h"

namespace kvx::test {
namespace {

// Fixture for the image tests. A test builds a scene with the helpers below, renders it into the
// display's back buffer and passes that to Compare; single pixels are checked as well where a
// plain rule about the picture can be stated.
class Golden : public EngineWorld {
 public:
  // Returns an empty string when the picture matches, otherwise text that the failed expectation
  // prints. Pitch counts bytes and a pixel takes two, so it is halved to give the row step in
  // pixels.
  std::string Compare(const std::string& name) {
    const Surface& back = *Display().BackBuffer;
    return CompareGoldenPixels(name, KVX_TEST_DATA_DIR, "kvx-world-images", back.Row(0), back.Width(),
                               back.Height(), static_cast<int>(back.Pitch() / 2), 12, 8);
  }
  // An image of two colours in squares of `cell` texels.
  static Ref<ImageClass> Checker(const char16_t* name, Long size, Long cell, Ref<ColorClass> a, Ref<ColorClass> b) {
    auto image = MakeRef<ImageClass>();
    image->CreateBlank(size, size, a);
    // The image starts filled with a, and b goes where the square's column and row add up to an
    // odd number. With cells of 4, texel (5, 2) lies in square (1, 0) and gets b; texel (5, 6)
    // lies in square (1, 1) and keeps a.
    for (Long y = 0; y < size; ++y)
      for (Long x = 0; x < size; ++x)
        if (((x / cell) + (y / cell)) % 2) image->SetImagePixel(x, y, b);
    image->Name = name;
    return image;
  }
  Ref<LightClass> Light(kvxLightTypeConstants type, Single level, Single pitch, Single yaw, Single x = 0, Single y = 0,
                        Single z = 0) {
    // Most callers drop the returned reference and count on the environment to keep the light in
    // the scene.
    auto light = RefCast<LightClass>(env->CreateLight());
    light->LetLightType(type);
    light->LetRed(level);
    light->LetGreen(level);
    light->LetBlue(level);
    light->Body->Orientation->SetProperties(pitch, yaw, 0);
    light->Body->Position->SetProperties(x, y, z);
    return light;
  }
  Ref<CameraClass> Camera(Single x, Single y, Single z, Single pitch, Single yaw) {
    auto camera = RefCast<CameraClass>(env->CreateCamera());
    camera->Body->Position->SetProperties(x, y, z);
    // Pitch is measured from straight up: 90 looks level and anything above 90 looks down.
    camera->Body->Orientation->SetProperties(pitch, yaw, 0);
    return camera;
  }
  // Terrain of n x n cells of `cell` units, heights from a smooth function, two textures by
  // height; each triangle's corners run counter-clockwise seen from above, so it faces up.
  Ref<ModelClass> Terrain(int n, Single cell) {
    auto model = MakeRef<ModelClass>();
    model->TextureGroup->Add(Checker(u"Rock", 16, 4, MakeRef<ColorClass>(150, 140, 130), MakeRef<ColorClass>(100, 95, 90)));
    model->TextureGroup->Add(Checker(u"Grass", 16, 2, MakeRef<ColorClass>(60, 170, 60), MakeRef<ColorClass>(40, 120, 40)));
    // Heights run between -20 and 100. They depend on the grid point alone, so neighbouring cells
    // get the same height at a shared corner and the surface has no gaps.
    auto height = [&](int c, int r) { return static_cast<Single>(60 * std::sin(c * 0.9) * std::cos(r * 0.7) + 40); };
    for (int c = 0; c < n; ++c)
      for (int r = 0; r < n; ++r) {
        // Column and row offsets of the corners of a cell's two triangles, which share the
        // diagonal from (0, 1) to (1, 0). Changing the order of the corners would turn a face
        // downwards and hide it from above.
        const int tris[2][3][2] = {{{0, 0}, {0, 1}, {1, 0}}, {{1, 0}, {0, 1}, {1, 1}}};
        // Same numbers as the offsets, so each cell shows one whole texture image across its two
        // triangles.
        const Single uv[2][3][2] = {{{0, 0}, {0, 1}, {1, 0}}, {{1, 0}, {0, 1}, {1, 1}}};
        for (int t = 0; t < 2; ++t) {
          auto p = MakeRef<PolygonClass>();
          double sum = 0;
          for (int k = 0; k < 3; ++k) {
            const int cc = c + tris[t][k][0], rr = r + tris[t][k][1];
            const Single z = height(cc, rr);
            sum += z;
            p->VertexGroup->Add(MakeRef<VertexClass>(cc * cell, rr * cell, z, uv[t][k][0], uv[t][k][1]));
          }
          // Texture numbers start at 1 in the order added: Rock above a mean height of 60, Grass
          // otherwise. In cell (0, 0) the first triangle has heights 40, 40 and 87, mean 55.7, and
          // gets Grass; the second has 87, 40 and 75.9, mean 67.6, and gets Rock.
          p->TextureIndex = sum / 3 > 60 ? 1 : 2;
          p->Color->SetProperties(1, 1, 1, 0);
          p->Brightness = 0.9f;
          model->AddPolygon(p);
        }
      }
    return model;
  }
};

TEST_F(Golden, WorldThroughAFollowingCamera) {
  Display().SetRender3DMode(kvxRenderModeConstants::RM_GOURAUD);
  env->BackgroundColor->SetProperties(110, 160, 220, 0);
  env->ApplyEnvironmentalChanges();
  env->SetMapModel(Terrain(8, 100));
  auto car = BoxTemplate(15, 1, 0, 0);
  auto tree = BoxTemplate(20, 0, 1, 0);
  auto player = Place(car, 400, 500, 120);
  player->Body->Orientation->SetProperties(90, 30, 0);
  const Single trees[][2] = {{300, 300}, {500, 250}, {650, 420}, {250, 600}, {550, 650}};
  for (const auto& t : trees) Place(tree, t[0], t[1], 110);
  Light(LT_AMBIENT, 100, 90, 0, 0, 0, 100);
  Light(LT_DIRECTIONAL, 255, 90, 0, 0, 0, 500);
  Light(LT_DIRECTIONAL, 255, 135, 135, 0, 0, 500);
  auto camera = Camera(0, 0, 0, 90, 0);
  camera->FollowBody = player->Body;
  camera->FollowRelativePosition->SetProperties(0, -300, 120);
  camera->FollowRelativeOrientation->SetProperties(15, 0, 0);
  camera->FollowDivFactor = 1;
  // One Run has to bring the camera from the origin to its place by the player, since the picture
  // is taken right after it.
  env->Run();
  env->UpdateScene();
  env->RenderAllCameras();
  EXPECT_EQ(Compare("world_following_camera"), "");
  // The camera keeps the car in the middle of the picture, left to right.
  long sumX = 0, count = 0;
  for (int y = 0; y < 120; ++y)
    for (int x = 0; x < 160; ++x) {
      const std::uint16_t p = Pixel(x, y);
      // Pixels hold five bits of red, six of green and five of blue. Strong red with almost no
      // green picks out the car and leaves out the green trees and the sky; 0xF800, for one, has
      // red 31 and green 0 and is counted.
      if ((p >> 11) > 16 && ((p >> 5) & 63) < 8) sumX += x, ++count;
    }
  // Stops the test before the division below if the car is missing or only a few stray pixels
  // matched.
  ASSERT_GT(count, 20);
  EXPECT_NEAR(static_cast<double>(sumX) / count, 80, 6);
}

TEST_F(Golden, SpotLightOnAFloor) {
  Display().SetRender3DMode(kvxRenderModeConstants::RM_PHONG);
  auto floor = MakeRef<ModelClass>();
  for (int i = 0; i < 10; ++i)
    for (int j = 0; j < 10; ++j) {
      auto p = MakeRef<PolygonClass>();
      // The tiles start at -200 and the last one ends at 200, so the floor is centred on the
      // origin.
      const Single x = (i - 5) * 40.0f, y = (j - 5) * 40.0f;
      // The corners run north-west, south-west, south-east, north-east, counter-clockwise from
      // above, so the tiles face up.
      for (auto [dx, dy] : {std::pair{0, 0}, {0, 40}, {40, 40}, {40, 0}})
        p->VertexGroup->Add(MakeRef<VertexClass>(x + dx, y + dy, 0));
      p->Color->SetProperties(1, 1, 1, 0);
      floor->AddPolygon(p);
    }
  env->SetMapModel(floor);
  Light(LT_AMBIENT, 30, 90, 0);
  auto spot = Light(LT_SPOT, 300, 180, 0, 30, -20, 150);  // straight down from above
  spot->LetGreen(220);
  spot->LetBlue(120);
  Camera(0, 330, 260, 125, 0);  // south of the floor, looking down to the north
  env->UpdateScene();
  env->RenderAllCameras();
  EXPECT_EQ(Compare("spot_light"), "");
  EXPECT_GT(Pixel(84, 60) >> 11, Pixel(10, 110) >> 11);  // bright under the spot, dark beyond it
}

Ref<ModelClass> texturedBox(bool inverted) {
  auto model = MakeRef<ModelClass>();
  model->TextureGroup->Add(Golden::Checker(u"A", 32, 8, MakeRef<ColorClass>(230, 200, 60), MakeRef<ColorClass>(40, 40, 160)));
  model->TextureGroup->Add(Golden::Checker(u"B", 32, 4, MakeRef<ColorClass>(200, 60, 60), MakeRef<ColorClass>(240, 240, 240)));
  auto rect = MakeRef<RectClass>();
  // A box centred on the origin, 200 by 120 and 80 high. The inside camera at (-60, 40, 0) lies
  // within these bounds and the outside one does not.
  rect->Left = -100, rect->Right = 100, rect->Top = -60, rect->Bottom = 60, rect->Floor = -40, rect->Ceiling = 40;
  model->MakeCube(rect, 1, ToBoolean(inverted), 1, 2, 2, 1, 2, 1);
  return model;
}

TEST_F(Golden, BoxModelFromOutsideAndInside) {
  Display().Device3D()->SetQuality(true, false, 1);  // the textures as they are
  env->SetMapModel(texturedBox(false));
  Camera(-200, 250, 160, 120, 39);  // south-west of the box and above, looking at it
  env->RenderAllCameras();
  EXPECT_EQ(Compare("box_outside"), "");
  // Without this the outside camera would be drawn by RenderAllCameras too. Cameras are numbered
  // from 1.
  env->DestroyCamera(env->Camera(1));
  env->SetMapModel(texturedBox(true));
  Camera(-60, 40, 0, 100, 30);  // inside, looking north-east into a corner
  env->RenderAllCameras();
  EXPECT_EQ(Compare("box_inside"), "");
  // Inside the outward box nothing faces the camera: only the background shows.
  env->SetMapModel(texturedBox(false));
  env->RenderAllCameras();
  EXPECT_EQ(Pixel(80, 60), 0);
}

TEST_F(Golden, VisualSetSwitchingFramesOverThreeRenders) {
  Display().Device3D()->SetQuality(true, false, 1);
  auto base = MakeRef<EntityBaseClass>();
  auto set = base->VisualSet.Get();
  auto state = set->CreateNewState();
  const Long colours[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  const Long sizes[3] = {20, 30, 40};
  for (int f = 0; f < 3; ++f) {
    auto frame = state->CreateNewFrame();
    frame->Duration = 1;
    // Frame numbers start at 1, so the three frames lead to 2, 3 and back to 1.
    frame->NextFrameIndex = f == 2 ? 1 : f + 2;
    AddBox(*frame->Model, sizes[f], colours[f][0], colours[f][1], colours[f][2]);
  }
  auto entity = Place(base, 0, -200, 0);
  entity->Body->Orientation->SetProperties(90, 35, 0);
  Camera(0, 0, 60, 105, 0);
  // Three renders side by side, each after one more Run.
  const int w = 160, h = 120;
  std::vector<std::uint16_t> strip(static_cast<size_t>(w) * 3 * h);
  for (int shot = 0; shot < 3; ++shot) {
    // The scene is drawn before this round's Run, so the first shot shows the first frame; with a
    // Duration of 1, each Run then moves on by one frame.
    env->UpdateScene();
    env->RenderAllCameras();
    // A row of the strip is 480 pixels long and each shot fills its own 160 of them. Pixel (5, 2)
    // of the second shot lands at 2 * 480 + 160 + 5 = 1125.
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) strip[static_cast<size_t>(y) * w * 3 + shot * w + x] = Pixel(x, y);
    const std::uint16_t middle = Pixel(80, 60);
    // Pure red, green and blue in turn, matching the colours given to the three frames.
    EXPECT_EQ(middle, shot == 0 ? 0xF800 : shot == 1 ? 0x07E0 : 0x001F) << shot;
    env->Run();
  }
  EXPECT_EQ(CompareGoldenPixels("visual_set_frames", KVX_TEST_DATA_DIR, "kvx-world-images", strip.data(), w * 3, h,
                                w * 3, 12, 8),
            "");
}

}  // namespace
}  // namespace kvx::test

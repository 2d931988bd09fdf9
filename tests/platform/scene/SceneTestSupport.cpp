/*
 * Builds scenes for rendering tests and reads back the result. A Stage owns the 16-bit pixel
 * buffer its device is created over, so Draw leaves the image where At and CompareGolden read it.
 * The mesh makers pass each quad through AddFace, where the order of the points sets which side
 * faces out.
 */
#include "SceneTestSupport.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include "support/GoldenImage.h"

namespace kvx::scene::test {

Stage::Stage(int width, int height) : pixels(static_cast<size_t>(width) * height) {
  // The last value is the row pitch in pixels, not bytes; At relies on the same row length when it
  // indexes.
  device = root.CreateDeviceFromSurface({pixels.data(), width, height, width});
  scene = root.CreateFrame({});
  camera = root.CreateFrame(scene);
  viewport = root.CreateViewport(device, camera, 0, 0, width, height);
}

void Stage::Draw() {
  viewport->Clear();
  viewport->Render(*scene);
}

Ref<Face> AddFace(MeshBuilder& mesh, std::initializer_list<Vec3> points, float r, float g, float b) {
  auto f = mesh.CreateFace();
  for (Vec3 p : points) f->AddVertex(p.x, p.y, p.z);
  f->SetColorRGB(r, g, b);
  return f;
}

Ref<MeshBuilder> MakeBox(Root& root, Vec3 lo, Vec3 hi) {
  auto m = root.CreateMeshBuilder();
  const float x0 = lo.x, y0 = lo.y, z0 = lo.z, x1 = hi.x, y1 = hi.y, z1 = hi.z;
  // Counter-clockwise seen from outside.
  AddFace(*m, {{x0, y0, z0}, {x1, y0, z0}, {x1, y1, z0}, {x0, y1, z0}});  // -z
  AddFace(*m, {{x0, y0, z1}, {x0, y1, z1}, {x1, y1, z1}, {x1, y0, z1}});  // +z
  AddFace(*m, {{x0, y0, z0}, {x0, y1, z0}, {x0, y1, z1}, {x0, y0, z1}});  // -x
  AddFace(*m, {{x1, y0, z1}, {x1, y1, z1}, {x1, y1, z0}, {x1, y0, z0}});  // +x
  AddFace(*m, {{x1, y1, z0}, {x1, y1, z1}, {x0, y1, z1}, {x0, y1, z0}});  // +y
  AddFace(*m, {{x1, y0, z1}, {x1, y0, z0}, {x0, y0, z0}, {x0, y0, z1}});  // -y
  return m;
}

Ref<MeshBuilder> MakeFloor(Root& root, float half, int n, float height) {
  auto m = root.CreateMeshBuilder();
  // With half = 2 and n = 4 the step is 1, so cells run from -2..-1 to 1..2 on both axes.
  const float step = 2 * half / static_cast<float>(n);
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      float x0 = -half + step * static_cast<float>(i), z0 = -half + step * static_cast<float>(j);
      float x1 = x0 + step, z1 = z0 + step;
      // Same winding as the +y face in MakeBox, which makes the quad face up.
      AddFace(*m, {{x0, height, z0}, {x1, height, z0}, {x1, height, z1}, {x0, height, z1}});
    }
  m->GenerateNormals();
  return m;
}

Ref<Texture> MakeTexture(Root& root, int w, int h, const std::vector<std::uint16_t>& texels) {
  // The surface takes its pointer from this local copy, which lives only until the return; texels
  // must hold at least w * h entries.
  std::vector<std::uint16_t> copy = texels;
  return root.CreateTextureFromSurface({copy.data(), w, h, w});
}

std::string CompareGolden(const std::string& name, const Stage& stage, int tolerance, int outliers) {
  const int w = stage.device->GetWidth(), h = stage.device->GetHeight();
  return kvx::test::CompareGoldenPixels(name, KVX_TEST_DATA_DIR, "kvx-render3d-images", stage.pixels.data(), w, h, w, tolerance,
                             outliers);
}

}  // namespace kvx::scene::test

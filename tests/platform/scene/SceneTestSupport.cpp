#include "SceneTestSupport.h"

#include <cstdlib>
#include <filesystem>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wshadow"
#endif
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace kvx::scene::test {

Stage::Stage(int width, int height) : pixels(static_cast<size_t>(width) * height) {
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
  const float step = 2 * half / static_cast<float>(n);
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      float x0 = -half + step * static_cast<float>(i), z0 = -half + step * static_cast<float>(j);
      float x1 = x0 + step, z1 = z0 + step;
      AddFace(*m, {{x0, height, z0}, {x1, height, z0}, {x1, height, z1}, {x0, height, z1}});
    }
  m->GenerateNormals();
  return m;
}

Ref<Texture> MakeTexture(Root& root, int w, int h, const std::vector<std::uint16_t>& texels) {
  std::vector<std::uint16_t> copy = texels;
  return root.CreateTextureFromSurface({copy.data(), w, h, w});
}

std::string CompareGolden(const std::string& name, const Stage& stage, int tolerance, int outliers) {
  const int w = stage.device->GetWidth(), h = stage.device->GetHeight();
  std::vector<unsigned char> rgb(static_cast<size_t>(w) * h * 3);
  for (size_t i = 0; i < stage.pixels.size(); ++i) {
    unsigned r, g, b;
    Unpack565(stage.pixels[i], r, g, b);
    rgb[3 * i] = static_cast<unsigned char>(r);
    rgb[3 * i + 1] = static_cast<unsigned char>(g);
    rgb[3 * i + 2] = static_cast<unsigned char>(b);
  }
  // Actual images go to a folder of their own, never into the source tree.
  const auto folder = std::filesystem::temp_directory_path() / "kvx-render3d-images";
  std::filesystem::create_directories(folder);
  const std::string actual = (folder / (name + ".png")).string();
  stbi_write_png(actual.c_str(), w, h, 3, rgb.data(), w * 3);
  const std::string golden = std::string(KVX_TEST_DATA_DIR) + "/" + name + ".png";
  const char* update = std::getenv("KVX_UPDATE_GOLDEN");
  if (update && std::string(update) == "1") {
    stbi_write_png(golden.c_str(), w, h, 3, rgb.data(), w * 3);
    return {};
  }
  int gw = 0, gh = 0, gc = 0;
  unsigned char* ref = stbi_load(golden.c_str(), &gw, &gh, &gc, 3);
  if (!ref) return "no reference image " + golden;
  std::string result;
  if (gw != w || gh != h) {
    result = "reference size differs";
  } else {
    int bad = 0;
    for (size_t i = 0; i < rgb.size(); i += 3) {
      bool off = false;
      for (int c = 0; c < 3; ++c) off |= std::abs(int(rgb[i + c]) - int(ref[i + c])) > tolerance;
      bad += off;
    }
    if (bad > outliers)
      result = std::to_string(bad) + " pixels differ from " + golden + " (actual image: " + actual + ")";
  }
  stbi_image_free(ref);
  return result;
}

}  // namespace kvx::scene::test

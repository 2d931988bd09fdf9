// Fuzz target of what follows an X file's parsing: the model is imported at a scale, stretched,
// rendered from far and from inside with each shading mode, and picked through. The first byte
// chooses the scale (bits 0-2), wireframe (bit 3), textures (bit 4) and the shading (bits 5-7);
// the rest is the file. The import may refuse the file or
// the scale with the engine's error; whatever it accepts must draw and pick without fault.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/Error.h"
#include "platform/scene/Root.h"
#include "render3d/ModelClass.h"
#include "storage/PCKFileClass.h"

namespace {

using kvx::scene::Vec3;

// The sample game's factors, mirrors, and the extremes a game may pass.
constexpr float kScales[] = {1, 3, 25, -1, 0.5f, 1e-30f, 1e20f, 3e38f};

void render(kvx::scene::MeshBuilder& mesh, std::uint8_t choice) {
  kvx::scene::Root root;
  std::vector<std::uint16_t> pixels(40 * 30);
  auto device = root.CreateDeviceFromSurface({pixels.data(), 40, 30, 40});
  device->SetThreadCount(1);
  device->SetQuality((choice & 8) == 0, true, 1 + (choice >> 5) % 3);
  auto scene = root.CreateFrame({});
  auto camera = root.CreateFrame(scene);
  auto holder = root.CreateFrame(scene);
  holder->AddVisual(kvx::Ref<kvx::scene::MeshBuilder>(&mesh));
  scene->AddLight(root.CreateLightRGB(0, 0.3f, 0.3f, 0.3f));
  auto lamp = root.CreateFrame(scene);
  lamp->SetPosition(scene.Get(), {1, 2, -3});
  lamp->AddLight(root.CreateLightRGB(1, 0.8f, 0.8f, 0.8f));
  auto viewport = root.CreateViewport(device, camera, 0, 0, 40, 30);
  if (choice & 0x10) {
    // Textured faces, so texture coordinates of any size reach the texel lookups.
    std::vector<std::uint16_t> texels{0xF800, 0x07E0, 0x001F, 0xFFFF};
    auto texture = root.CreateTextureFromSurface({texels.data(), 2, 2, 2});
    for (int i = 0; i < mesh.GetFaceCount(); i += 2) mesh.GetFace(i)->SetTexture(texture);
  }
  // The box's centre and size in halves, so neither overflows for a box at the float limit.
  const kvx::scene::Box3 box = mesh.GetBox();
  const Vec3 centre = box.Empty() ? Vec3{} : box.min * 0.5f + box.max * 0.5f;
  const Vec3 half = box.Empty() ? Vec3{1, 1, 1} : box.max * 0.5f - box.min * 0.5f;
  // Capped so the camera's place and back plane stay finite; a larger model is seen from inside.
  const float reach = std::fmin(std::fmax(std::fmax(half.x, half.y), std::fmax(half.z, 1e-3f)), 1e37f);
  for (const float away : {3 * reach, 0.0f}) {
    camera->SetPosition(scene.Get(), centre - Vec3{0, 0, away});
    camera->SetOrientation(scene.Get(), {0, 0, 1}, {0, 1, 0});
    viewport->SetBack(std::fmax(8 * reach, 2.0f));
    viewport->Clear();
    viewport->Render(*scene);
    (void)scene->RayPick(scene.Get(), centre - Vec3{0, 0, away}, {0, 0, 1}, 0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint8_t choice = data[0];
  auto file = kvx::MakeRef<kvx::PCKFileClass>(u"Model.x", std::vector<kvx::Byte>(data + 1, data + size));
  auto model = kvx::MakeRef<kvx::ModelClass>();
  kvx::Single scale = kScales[choice & 7];
  try {
    model->ImportXModel(file, kvx::kFalse, scale);
  } catch (const kvx::Error&) {
    return 0;
  }
  render(model->Mesh(), choice);
  try {
    model->Stretch(1, 3, 25);  // world axes, as the game's templates stretch
  } catch (const kvx::Error&) {
    return 0;  // past the float range: refused, and what was drawn above stays drawable
  }
  render(model->Mesh(), choice);
  return 0;
}

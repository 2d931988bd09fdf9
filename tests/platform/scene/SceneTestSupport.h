// Helpers of the scene-graph tests: a small off-screen target with its device, mesh shapes, and
// golden-image comparison against PNG files in the test data folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/scene/Root.h"

namespace kvx::scene::test {

// A back buffer with a device, a scene root, a camera frame and a full-size viewport.
struct Stage {
  Stage(int width, int height);
  std::vector<std::uint16_t> pixels;
  Root root;
  Ref<Device> device;
  Ref<Frame> scene, camera;
  Ref<Viewport> viewport;
  void Draw();  // clear, then render the scene
  std::uint16_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * device->GetWidth() + x]; }
};

// A face from a list of points, with one colour.
Ref<Face> AddFace(MeshBuilder& mesh, std::initializer_list<Vec3> points, float r = 1, float g = 1, float b = 1);
// An axis-aligned box whose faces point outwards.
Ref<MeshBuilder> MakeBox(Root& root, Vec3 lo, Vec3 hi);
// A flat grid of n x n quads in the y = height plane, facing up.
Ref<MeshBuilder> MakeFloor(Root& root, float half, int n, float height);
// A texture from 5-6-5 texels.
Ref<Texture> MakeTexture(Root& root, int w, int h, const std::vector<std::uint16_t>& texels);

// Writes the image as <temporary folder>/kvx-render3d-images/<name>.png and compares it with
// KVX_TEST_DATA_DIR/<name>.png: every channel within `tolerance` (8-bit steps) on all but
// `outliers` pixels. With KVX_UPDATE_GOLDEN=1 in the environment the reference is rewritten.
// Returns an empty string on a match, else what differs.
std::string CompareGolden(const std::string& name, const Stage& stage, int tolerance = 12, int outliers = 8);

}  // namespace kvx::scene::test

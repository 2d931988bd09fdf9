// The sample game's scene (RaceScene.h) set up directly on the scene-graph layer, and the
// reference renderer run from a benchmark: shared by the scene layer's benchmark and by the
// benchmark of the engine classes that draw the same scene.
#pragma once

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "RaceScene.h"
#include "platform/scene/Root.h"

namespace racescene {

using namespace kvx;
using namespace kvx::scene;

// Our scene axes are the mirror image of the generator's (x negated), which gives the same
// picture through our camera convention and keeps the generator's front faces in front.
inline Vec3 mirror(racescene::V3 v) { return {-v.x, v.y, v.z}; }

class BenchScene {
 public:
  BenchScene(int width, int height, double k, int threads) : pixels_(static_cast<size_t>(width) * height) {
    PixelView target{pixels_.data(), width, height, width};
    device_ = root_.CreateDeviceFromSurface(target);
    device_->SetQuality(true, true, ShadeMode::Gouraud);
    device_->SetThreadCount(threads);
    scene_ = root_.CreateFrame({});
    scene_->SetSceneBackgroundRGB(0.52f, 0.70f, 0.92f);
    camera_ = root_.CreateFrame(scene_);
    viewport_ = root_.CreateViewport(device_, camera_, 0, 0, width, height);
    viewport_->SetField(std::tan(30.0f * 3.14159265f / 180.0f));  // 60 degrees vertically
    viewport_->SetBack(90000);
    viewport_->SetFront(50);

    scene_->AddLight(root_.CreateLightRGB(0, 0.28f, 0.28f, 0.30f));
    addSun({0.45f, 0.80f, 0.30f}, {0.80f, 0.78f, 0.70f});
    addSun({-0.60f, 0.45f, -0.50f}, {0.25f, 0.28f, 0.40f});

    Ref<Texture> tex[2];
    for (int k2 = 0; k2 < 2; ++k2) {
      auto rgb = racescene::texture(k2);
      std::vector<std::uint16_t> t565(64 * 64);
      for (int i = 0; i < 64 * 64; ++i) t565[i] = Pack565(rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]);
      tex[k2] = root_.CreateTextureFromSurface({t565.data(), 64, 64, 64});
    }
    auto terrain = root_.CreateMeshBuilder();
    for (const auto& t : racescene::terrain(racescene::cellsFor(k))) {
      auto f = terrain->CreateFace();
      for (int v = 0; v < 3; ++v) {
        f->AddVertexAndNormal(mirror(t.v[v].p), mirror(t.v[v].n));
        f->SetTextureCoordinates(v, t.v[v].u, t.v[v].v);
      }
      f->SetTexture(tex[t.texture]);
    }
    scene_->AddVisual(terrain);
    triangles_ = terrain->GetFaceCount();

    std::vector<Ref<MeshBuilder>> meshes;
    for (const auto& m : racescene::meshes()) {
      auto mb = root_.CreateMeshBuilder();
      for (size_t i = 0; i + 2 < m.size(); i += 3) {
        auto f = mb->CreateFace();
        for (int v = 0; v < 3; ++v) f->AddVertexAndNormal(mirror(m[i + v].p), mirror(m[i + v].n));
        f->SetColorRGB(m[i].r / 255.0f, m[i].g / 255.0f, m[i].b / 255.0f);
      }
      meshes.push_back(mb);
    }
    for (const auto& p : racescene::placements(racescene::meshesFor(k))) {
      auto frame = root_.CreateFrame(scene_);
      frame->AddVisual(meshes[p.mesh]);
      place(*frame, p);
      frames_.push_back(frame);
      triangles_ += meshes[p.mesh]->GetFaceCount();
    }
  }

  void Frame(int index, int count) {
    const double pi = 3.14159265358979;
    auto pose = racescene::carPose(2.0 * pi * index / count);
    place(*frames_[0], {0, pose.x, pose.y, pose.z, pose.yaw, 1});
    const racescene::Chase chase = racescene::chaseCamera(pose);
    Vec3 e = mirror(chase.eye), at = mirror(chase.at);
    camera_->SetPosition(scene_.Get(), e);
    camera_->SetOrientation(scene_.Get(), at - e, {0, 1, 0});
    viewport_->ClearAndRender(*scene_);
  }

  long Triangles() const { return triangles_; }
  const std::vector<std::uint16_t>& Pixels() const { return pixels_; }

 private:
  void addSun(Vec3 towards, Vec3 color) {
    auto frame = root_.CreateFrame(scene_);
    Vec3 travel = -Normalize({-towards.x, towards.y, towards.z});
    frame->SetOrientation(scene_.Get(), travel, std::fabs(travel.y) < 0.9f ? Vec3{0, 1, 0} : Vec3{1, 0, 0});
    frame->AddLight(root_.CreateLightRGB(3, color.x, color.y, color.z));
  }
  static void place(kvx::scene::Frame& f, const racescene::Placement& p) {
    const float a = p.yaw * 3.14159265f / 180.0f, c = std::cos(a), s = std::sin(a);
    Affine t;
    t.row[0] = Vec3{c, 0, s} * p.scale;
    t.row[1] = Vec3{0, 1, 0} * p.scale;
    t.row[2] = Vec3{-s, 0, c} * p.scale;
    t.origin = {-p.x, p.y, p.z};
    f.SetTransform(t);
  }

  Root root_;
  std::vector<std::uint16_t> pixels_;
  Ref<Device> device_;
  Ref<kvx::scene::Frame> scene_, camera_;
  Ref<Viewport> viewport_;
  std::vector<Ref<kvx::scene::Frame>> frames_;
  long triangles_ = 0;
};

// Frames per second of the reference program REF rendering the same scene, run now.
inline double referenceFps(const std::string& ref, int w, int h, double k, int threads, int frames) {
  // llvmpipe is given the same number of threads as ours (it defaults to one per core).
  const std::string cmd = "LP_NUM_THREADS=" + std::to_string(threads) + " " + ref + " -w " + std::to_string(w) +
                          " -h " + std::to_string(h) + " -s " + std::to_string(k) + " -n " + std::to_string(frames) +
                          " --format rgb565";
  std::unique_ptr<FILE, int (*)(FILE*)> p(popen(cmd.c_str(), "r"), pclose);
  if (!p) return 0;
  char line[4096];
  std::string out;
  while (std::fgets(line, sizeof line, p.get())) out += line;
  auto at = out.find(" fps=");
  return at == std::string::npos ? 0 : std::atof(out.c_str() + at + 5);
}

// The thread counts a comparison sweeps: "1,2,4,8" from the command line, or by default 1, 2,
// 4, 8 and every core.
inline std::vector<int> threadSweep(const char* list, int cores) {
  std::vector<int> out;
  if (list) {
    for (const char* p = list; *p;) {
      char* end = nullptr;
      const long t = std::strtol(p, &end, 10);
      if (end == p) break;
      if (t > 0) out.push_back(static_cast<int>(t));
      p = *end == ',' ? end + 1 : end;
    }
  }
  if (out.empty())
    for (int t : {1, 2, 4, 8, cores})
      if (t <= cores && (out.empty() || out.back() < t)) out.push_back(t);
  return out;
}

}  // namespace racescene

// Renderer benchmark on the sample game's scene (RaceScene.h): Gouraud, two directional lights
// and ambient light, depth, back-face culling, a camera following the car around its circle.
//
//   kvx_bench_platform_scene                    Google Benchmark runs (fps and triangles/s counters)
//   kvx_bench_platform_scene --compare REF [N]  a table of ours against the reference renderer
//                                               program REF, each row measured back to back, N
//                                               frames (default 300) per measurement
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "RaceScene.h"
#include "platform/scene/Root.h"

using namespace kvx;
using namespace kvx::scene;
namespace rs = racescene;

namespace {

// Our scene axes are the mirror image of the generator's (x negated), which gives the same
// picture through our camera convention and keeps the generator's front faces in front.
Vec3 mirror(rs::V3 v) { return {-v.x, v.y, v.z}; }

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
      auto rgb = rs::texture(k2);
      std::vector<std::uint16_t> t565(64 * 64);
      for (int i = 0; i < 64 * 64; ++i) t565[i] = Pack565(rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]);
      tex[k2] = root_.CreateTextureFromSurface({t565.data(), 64, 64, 64});
    }
    auto terrain = root_.CreateMeshBuilder();
    for (const auto& t : rs::terrain(rs::cellsFor(k))) {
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
    for (const auto& m : rs::meshes()) {
      auto mb = root_.CreateMeshBuilder();
      for (size_t i = 0; i + 2 < m.size(); i += 3) {
        auto f = mb->CreateFace();
        for (int v = 0; v < 3; ++v) f->AddVertexAndNormal(mirror(m[i + v].p), mirror(m[i + v].n));
        f->SetColorRGB(m[i].r / 255.0f, m[i].g / 255.0f, m[i].b / 255.0f);
      }
      meshes.push_back(mb);
    }
    for (const auto& p : rs::placements(rs::meshesFor(k))) {
      auto frame = root_.CreateFrame(scene_);
      frame->AddVisual(meshes[p.mesh]);
      place(*frame, p);
      frames_.push_back(frame);
      triangles_ += meshes[p.mesh]->GetFaceCount();
    }
  }

  void Frame(int index, int count) {
    const double pi = 3.14159265358979;
    auto pose = rs::carPose(2.0 * pi * index / count);
    place(*frames_[0], {0, pose.x, pose.y, pose.z, pose.yaw, 1});
    rs::V3 eye{pose.x - pose.forward.x * 3200, 0, pose.z - pose.forward.z * 3200};
    eye.y = std::max(rs::height(eye.x, eye.z) + 600.0f, pose.y + 1400.0f);
    Vec3 e = mirror(eye), at = mirror({pose.x, pose.y + 300, pose.z});
    camera_->SetPosition(scene_.Get(), e);
    camera_->SetOrientation(scene_.Get(), at - e, {0, 1, 0});
    viewport_->Clear();
    viewport_->Render(*scene_);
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
  static void place(kvx::scene::Frame& f, const rs::Placement& p) {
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

int allCores() { return static_cast<int>(std::max(1u, std::thread::hardware_concurrency())); }

void BM_RaceScene(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const double k = static_cast<double>(state.range(2));
  const int threads = state.range(3) ? static_cast<int>(state.range(3)) : allCores();
  BenchScene scene(w, h, k, threads);
  const int frames = 300;
  int f = 0;
  for (auto _ : state) {
    scene.Frame(f % frames, frames);
    ++f;
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["tris/s"] =
      benchmark::Counter(static_cast<double>(state.iterations() * scene.Triangles()), benchmark::Counter::kIsRate);
}

void sizes(benchmark::internal::Benchmark* b) {
  for (int k : {1, 10})
    for (auto [w, h] : {std::pair{320, 200}, {640, 480}, {1920, 1080}})
      for (int t : {1, 0}) b->Args({w, h, k, t});
}
BENCHMARK(BM_RaceScene)->Apply(sizes)->Unit(benchmark::kMillisecond)->UseRealTime();

double ourFps(int w, int h, double k, int threads, int frames) {
  BenchScene scene(w, h, k, threads);
  for (int f = 0; f < 20; ++f) scene.Frame(f % frames, frames);  // warm-up, as the reference does
  auto t0 = std::chrono::steady_clock::now();
  for (int f = 0; f < frames; ++f) scene.Frame(f, frames);
  double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  return frames / s;
}

double referenceFps(const std::string& ref, int w, int h, double k, int threads, int frames) {
  std::string cmd = (threads == 1 ? "LP_NUM_THREADS=1 " : "") + ref + " -w " + std::to_string(w) + " -h " +
                    std::to_string(h) + " -s " + std::to_string(k) + " -n " + std::to_string(frames) +
                    " --format rgb565";
  if (threads != 1) cmd = "env -u LP_NUM_THREADS " + cmd;
  std::unique_ptr<FILE, int (*)(FILE*)> p(popen(cmd.c_str(), "r"), pclose);
  if (!p) return 0;
  char line[4096];
  std::string out;
  while (std::fgets(line, sizeof line, p.get())) out += line;
  auto at = out.find(" fps=");
  return at == std::string::npos ? 0 : std::atof(out.c_str() + at + 5);
}

int compare(const std::string& ref, int frames) {
  std::printf("%-10s %5s %7s %10s %10s %8s %12s %12s\n", "size", "scene", "threads", "our fps", "ref fps", "ratio",
              "our Mtri/s", "ref Mtri/s");
  for (int k : {1, 10})
    for (auto [w, h] : {std::pair{320, 200}, {640, 480}, {1920, 1080}})
      for (int t : {1, allCores()}) {
        long tris = BenchScene(16, 16, k, 1).Triangles();
        double ours = ourFps(w, h, k, t, frames);
        double theirs = referenceFps(ref, w, h, k, t, frames);
        std::printf("%4dx%-5d %4dx %7d %10.1f %10.1f %8.2f %12.2f %12.2f\n", w, h, k, t, ours, theirs,
                    theirs > 0 ? ours / theirs : 0.0, ours * tris / 1e6, theirs * tris / 1e6);
        std::fflush(stdout);
      }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "--compare") == 0)
    return compare(argv[2], argc >= 4 ? std::atoi(argv[3]) : 300);
  if (argc >= 3 && std::strcmp(argv[1], "--image") == 0) {
    // Writes one frame as a binary PPM, to look at next to the reference's picture.
    BenchScene scene(640, 480, 1, 0);
    scene.Frame(299, 300);
    FILE* f = std::fopen(argv[2], "wb");
    if (!f) return 1;
    std::fprintf(f, "P6\n640 480\n255\n");
    for (std::uint16_t p : scene.Pixels()) {
      unsigned r, g, b;
      Unpack565(p, r, g, b);
      unsigned char c[3] = {static_cast<unsigned char>(r), static_cast<unsigned char>(g),
                            static_cast<unsigned char>(b)};
      std::fwrite(c, 1, 3, f);
    }
    std::fclose(f);
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

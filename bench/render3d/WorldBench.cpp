// The sample game's scene (RaceScene.h) built through the engine's classes, as a game builds
// it: the terrain from polygons of a model with two textures, 76 entities whose visual sets
// show models imported from X files (one per kind of entity, shared by its entities), three lights and one camera following the car; each
// frame is one engine cycle (Run, UpdateScene, RenderAllCameras). Beside it, the same scene
// set up directly on the scene-graph layer, and the reference renderer.
//
//   kvx_bench_render3d                       Google Benchmark runs
//   kvx_bench_render3d --compare REF [N] [T,T..]
//                                            frames per second of the scene layer, the engine
//                                            classes and the reference renderer REF
//                                            (osmesa_scene), row by row, scene scales 1 and 10,
//                                            at each thread count T (default 1, 2, 4, 8, all
//                                            cores), N frames (default 300) each
//   kvx_bench_render3d --rays REF_RAYS [N]   ground rays per second (RayClass.Update straight
//                                            down) with and without the trees, beside ref_rays
//   kvx_bench_render3d --image FILE [SCENE_FILE [K]]
//                                            one 640 x 480 frame as a binary PPM, and the
//                                            scene layer's same frame, at scene scale K
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "../platform/scene/SceneStage.h"
#include "devices/DeviceGroupClass.h"
#include "display/ImageClass.h"
#include "display/OutputDeviceClass_Display.h"
#include "platform/scene/Device.h"
#include "platform/scene/MeshBuilder.h"
#include "platform/scene/Viewport.h"
#include "platform/surface/Surface.h"
#include "render3d/LightClass.h"
#include "render3d/ModelClass.h"
#include "render3d/PolygonClass.h"
#include "render3d/VertexClass.h"
#include "runtime/EngineDeviceClass.h"
#include "runtime/GlobalsClass.h"
#include "storage/PCKFileClass.h"
#include "visuals/VisualSetBaseClass.h"
#include "visuals/VisualSetFrameClass.h"
#include "visuals/VisualSetStateClass.h"
#include "world/CameraClass.h"
#include "world/EntityBaseClass.h"
#include "world/EntityInstanceClass.h"
#include "world/EnvironmentClass.h"
#include "world/PlayerClass.h"
#include "world/RayClass.h"

using namespace kvx;
namespace rs = racescene;

namespace {

constexpr double kDegrees = 57.295779513082320876;

// The generator's axes to the engine's world axes: world X = z, Y = -x, Z = y (the scene
// axes, x = Y, y = Z, z = X, are then the generator's mirrored, as the scene layer's
// benchmark sets them).
struct World {
  Single x, y, z;
};
World toWorld(rs::V3 v) { return {v.z, -v.x, v.y}; }

// Pitch and yaw whose forward is the world direction d.
void facing(World d, Orientation3DClass& o) {
  const double len = std::sqrt(double(d.x) * d.x + double(d.y) * d.y + double(d.z) * d.z);
  const double pitch = std::acos(std::clamp(d.z / len, -1.0, 1.0)) * kDegrees;
  double yaw = std::atan2(double(d.x), -double(d.y)) * kDegrees;
  if (yaw < 0) yaw += 360;
  o.setRaw(static_cast<Single>(pitch), static_cast<Single>(yaw), 0);
}

// An X file of a generated mesh: its triangles in mesh axes, with their normals and colours.
Ref<PCKFileClass> xFileOf(const rs::Mesh& m) {
  scene::MeshBuilder mesh;
  for (size_t i = 0; i + 2 < m.size(); i += 3) {
    auto f = mesh.CreateFace();
    for (int v = 0; v < 3; ++v) f->AddVertexAndNormal(rs::mirror(m[i + v].p), rs::mirror(m[i + v].n));
    f->SetColorRGB(m[i].r / 255.0f, m[i].g / 255.0f, m[i].b / 255.0f);
  }
  return MakeRef<PCKFileClass>(u"mesh.x", mesh.Save(scene::XFormat::Binary));
}

class EngineScene {
 public:
  // trees false leaves out every entity but the car; shared false makes one template per
  // placement instead of one per kind.
  EngineScene(int width, int height, double k, int threads, bool trees = true, bool shared = true) {
    engine_ = Globals().CreateEngine();
    engine_->DeviceGroup->OpenDevices(u"KVX", width, height, 16, kFalse, kFalse);
    OutputDeviceClass_Display& display = *engine_->DeviceGroup->Display;
    display.Device3D()->SetThreadCount(threads);
    display.SetRender3DMode(kvxRenderModeConstants::RM_GOURAUD);
    env_ = engine_->Environment;
    env_->BackgroundColor->SetProperties(133, 179, 235, 0);
    env_->ApplyEnvironmentalChanges();

    // The terrain: a model of polygons, grass as texture 1 and rock as texture 2.
    auto terrain = MakeRef<ModelClass>();
    for (int t = 0; t < 2; ++t) {
      auto rgb = rs::texture(t);
      auto image = MakeRef<ImageClass>();
      image->CreateBlank(64, 64);
      for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
          const std::uint8_t* c = &rgb[3 * (y * 64 + x)];
          image->DXSurface->Row(y)[x] = scene::Pack565(c[0], c[1], c[2]);
        }
      image->Name = t ? u"Rock" : u"Grass";
      image->LockTexture();
      terrain->TextureGroup->Add(image);
    }
    for (const auto& tri : rs::terrain(rs::cellsFor(k))) {
      auto p = MakeRef<PolygonClass>();
      for (const auto& v : tri.v) {
        const World w = toWorld(v.p);
        p->VertexGroup->Add(MakeRef<VertexClass>(w.x, w.y, w.z, v.u, v.v));
      }
      p->TextureIndex = tri.texture + 1;
      p->Color->SetProperties(1, 1, 1, 0);
      terrain->AddPolygon(p);
      ++triangles_;
    }
    env_->SetMapModel(terrain);

    // The entities. Shared, as a game makes them: one template per kind, its model imported
    // once at the root mean square of the kind's placement scales (so its trees cover as much
    // of the picture as the scene layer's, which scales each placement of the same five
    // meshes). Otherwise one template per placement with the placement's own scale. Trees
    // stand still, and their bodies are immobile as the sample game makes them.
    const std::vector<rs::Placement> placements = rs::placements(rs::meshesFor(k));
    std::vector<Ref<PCKFileClass>> xFiles;
    for (const auto& m : rs::meshes()) xFiles.push_back(xFileOf(m));
    std::vector<double> squares(xFiles.size()), uses(xFiles.size());
    for (const auto& p : placements) {
      squares[static_cast<size_t>(p.mesh)] += double(p.scale) * p.scale;
      ++uses[static_cast<size_t>(p.mesh)];
    }
    std::vector<Ref<EntityBaseClass>> kinds(xFiles.size());
    for (const auto& p : placements) {
      if (!trees && p.mesh != 0) continue;
      const auto kind = static_cast<size_t>(p.mesh);
      Ref<EntityBaseClass>& base = kinds[kind];
      if (!shared || !base) {
        base = MakeRef<EntityBaseClass>();
        base->Body->Immobile = ToBoolean(p.mesh != 0);
        auto model = base->VisualSet->CreateNewState()->CreateNewFrame()->Model.Get();
        Single scale = shared ? static_cast<Single>(std::sqrt(squares[kind] / uses[kind])) : p.scale;
        model->ImportXModel(xFiles[kind], kFalse, scale);
      }
      triangles_ += base->VisualSet->State(1)->Frame(1)->Model->PolygonCount();
      auto entity = env_->CreateEntity(nullptr, base);
      const World at = toWorld({p.x, p.y, p.z});
      entity->Body->Position->SetProperties(at.x, at.y, at.z);
      entity->Body->Orientation->SetProperties(90, p.yaw, 0);
      entities_.push_back(entity);
    }

    // Ambient light and two suns, as the scene layer's benchmark lights it.
    light(LT_AMBIENT, {0.28f, 0.28f, 0.30f}, {0, 0, -1});
    sun({0.45f, 0.80f, 0.30f}, {0.80f, 0.78f, 0.70f});
    sun({-0.60f, 0.45f, -0.50f}, {0.25f, 0.28f, 0.40f});

    // The camera, placed each cycle where the scene layer's and the reference's chase camera
    // stands, so the three draw the same picture.
    camera_ = RefCast<CameraClass>(env_->CreateCamera());
    camera_->SetMaxDepth(90000);
    camera_->SceneViewport()->SetField(std::tan(30.0f / static_cast<float>(kDegrees)));
    camera_->SceneViewport()->SetFront(50);
  }
  ~EngineScene() { engine_->Shutdown(); }
  EngineScene(const EngineScene&) = delete;
  EngineScene& operator=(const EngineScene&) = delete;

  // One engine cycle with the car at its place on the circle.
  void Frame(int index, int count) {
    const double pi = 3.14159265358979;
    const auto pose = rs::carPose(2.0 * pi * index / count);
    BodyClass& car = *entities_[0]->Body;
    const World at = toWorld({pose.x, pose.y, pose.z});
    car.Position->SetProperties(at.x, at.y, at.z);
    facing(toWorld(pose.forward), *car.Orientation);
    const rs::Chase chase = rs::chaseCamera(pose);
    const World eye = toWorld(chase.eye);
    BodyClass& camera = *camera_->Body;
    camera.Position->SetProperties(eye.x, eye.y, eye.z);
    facing(toWorld({chase.at.x - chase.eye.x, chase.at.y - chase.eye.y, chase.at.z - chase.eye.z}), *camera.Orientation);
    env_->Run();
    env_->UpdateScene();
    env_->RenderAllCameras();
  }

  // A ground ray straight down from above the terrain at a world (X, Y).
  Ref<RayClass> GroundRay() const {
    auto ray = MakeRef<RayClass>();
    ray->Body->Orientation->SetProperties(180, 90, 0);
    ray->Body->Position->Z = 10000;
    return ray;
  }

  // Whether RenderAllCameras draws: off, a frame is the engine's own work of the cycle.
  void Draw(bool on) { camera_->IsOn = ToBoolean(on); }

  long Triangles() const { return triangles_; }
  const Surface& BackBuffer() const { return *engine_->DeviceGroup->Display->BackBuffer; }

 private:
  void light(kvxLightTypeConstants type, scene::Vec3 color, World travel) {
    auto l = RefCast<LightClass>(env_->CreateLight());
    l->LetLightType(type);
    l->LetRed(color.x * 256);
    l->LetGreen(color.y * 256);
    l->LetBlue(color.z * 256);
    facing(travel, *l->Body->Orientation);
  }
  // A directional light shining from the direction `towards` points to (generator axes).
  void sun(rs::V3 towards, scene::Vec3 color) { light(LT_DIRECTIONAL, color, toWorld({-towards.x, -towards.y, -towards.z})); }

  Ref<EngineDeviceClass> engine_;
  Ref<EnvironmentClass> env_;
  Ref<CameraClass> camera_;
  std::vector<Ref<EntityInstanceClass>> entities_;
  long triangles_ = 0;
};

int allCores() { return static_cast<int>(std::max(1u, std::thread::hardware_concurrency())); }

void BM_EngineScene(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const int threads = state.range(2) ? static_cast<int>(state.range(2)) : allCores();
  EngineScene scene(w, h, 1, threads);
  int f = 0;
  for (auto _ : state) scene.Frame(f++ % 300, 300);
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EngineScene)
    ->Args({320, 200, 1})
    ->Args({640, 480, 1})
    ->Args({1920, 1080, 1})
    ->Args({320, 200, 0})
    ->Args({640, 480, 0})
    ->Args({1920, 1080, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The engine's own work of a cycle (Run and UpdateScene, the camera not drawing) at scene scale
// 1 and 10: what the classes add over the scene layer besides drawing.
void BM_EngineCycle(benchmark::State& state) {
  EngineScene scene(320, 200, static_cast<double>(state.range(0)), 1);
  scene.Draw(false);
  int f = 0;
  for (auto _ : state) scene.Frame(f++ % 300, 300);
  state.counters["entities"] = static_cast<double>(rs::meshesFor(static_cast<double>(state.range(0))));
}
BENCHMARK(BM_EngineCycle)->Arg(1)->Arg(10)->Unit(benchmark::kMicrosecond);

// Uniform random positions over the terrain, as the reference's down rays.
std::vector<std::pair<Single, Single>> groundPoints(size_t n) {
  std::vector<std::pair<Single, Single>> out(n);
  rs::Xorshift rng(777);
  for (auto& p : out) {
    const World w = toWorld({rng.between(0, 1) * rs::kSide * 0.9999f, 0, rng.between(0, 1) * rs::kSide * 0.9999f});
    p = {w.x, w.y};
  }
  return out;
}

void BM_GroundRays(benchmark::State& state) {
  EngineScene scene(64, 48, 1, 1, state.range(0) != 0);
  scene.Frame(0, 300);
  auto ray = scene.GroundRay();
  const auto points = groundPoints(4096);
  size_t i = 0;
  long hits = 0;
  for (auto _ : state) {
    const auto& [x, y] = points[i++ & 4095];
    ray->Body->Position->X = x;
    ray->Body->Position->Y = y;
    ray->Update(kTrue);
    hits += ray->Intersected->IntersectsAnything != 0;
  }
  state.counters["rays/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["hit rate"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_GroundRays)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The scene's pick alone, for the same rays: what Update adds to it is the engine's share.
void BM_ScenePickOnly(benchmark::State& state) {
  EngineScene scene(64, 48, 1, 1, state.range(0) != 0);
  scene.Frame(0, 300);
  scene::Frame& universe = *CurrentDisplay()->UniverseFrame();
  const auto points = groundPoints(4096);
  size_t i = 0;
  for (auto _ : state) {
    const auto& [x, y] = points[i++ & 4095];
    auto picks = universe.RayPick(&universe, {y, 10000, x}, {0, -1, 0}, scene::PickFlags::NearestPrimitiveOnly);
    benchmark::DoNotOptimize(picks);
  }
  state.counters["rays/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ScenePickOnly)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

template <class Scene>
double fps(Scene& scene, int frames) {
  for (int f = 0; f < 20; ++f) scene.Frame(f % frames, frames);  // warm-up, as the reference does
  auto t0 = std::chrono::steady_clock::now();
  for (int f = 0; f < frames; ++f) scene.Frame(f, frames);
  return frames / std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

int compare(const std::string& ref, int frames, const std::vector<int>& sweep) {
  std::printf("%-10s %5s %7s %10s %10s %9s %12s %10s %10s\n", "size", "scene", "threads", "scene fps", "engine fps",
              "overhead", "cycle us", "ref fps", "engine/ref");
  for (int k : {1, 10})
  for (int t : sweep)
    for (auto [w, h] : {std::pair{320, 200}, {640, 480}, {1920, 1080}}) {
      // Interleaved, best of three: runs of one setting vary by up to 20 % on a shared machine.
      double scene = 0, ours = 0, theirs = 0, cycle = 0;
      for (int rep = 0; rep < 3; ++rep) {
        {
          rs::BenchScene s(w, h, k, t);
          scene = std::max(scene, fps(s, frames));
        }
        {
          EngineScene e(w, h, k, t);
          ours = std::max(ours, fps(e, frames));
          e.Draw(false);
          cycle = std::max(cycle, fps(e, frames));
        }
        theirs = std::max(theirs, rs::referenceFps(ref, w, h, k, t, frames));
      }
      std::printf("%4dx%-5d %4dx %7d %10.1f %10.1f %8.1f%% %12.1f %10.1f %10.2f\n", w, h, k, t, scene, ours,
                  100.0 * (scene / ours - 1), 1e6 / cycle, theirs, theirs > 0 ? ours / theirs : 0.0);
      std::fflush(stdout);
    }
  return 0;
}

double referenceRays(const std::string& ref, bool objects, size_t n) {
  const std::string cmd = ref + " -s 1 --threads 1 --rays " + std::to_string(n) + (objects ? " --objects" : "");
  std::unique_ptr<FILE, int (*)(FILE*)> p(popen(cmd.c_str(), "r"), pclose);
  if (!p) return 0;
  char line[4096];
  while (std::fgets(line, sizeof line, p.get())) {
    const std::string s = line;
    if (s.find("set=down") == std::string::npos || s.find("method=embree1") == std::string::npos) continue;
    const auto at = s.find("Mrays_per_s=");
    if (at != std::string::npos) return std::atof(s.c_str() + at + 12) * 1e6;
  }
  return 0;
}

double ourRays(bool trees, bool shared, size_t n) {
  EngineScene scene(64, 48, 1, 1, trees, shared);
  scene.Frame(0, 300);
  auto ray = scene.GroundRay();
  const auto points = groundPoints(n);
  double best = 0;
  for (int rep = 0; rep < 3; ++rep) {
    auto t0 = std::chrono::steady_clock::now();
    for (const auto& [x, y] : points) {
      ray->Body->Position->X = x;
      ray->Body->Position->Y = y;
      ray->Update(kTrue);
    }
    best = std::max(best, static_cast<double>(n) / std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  return best;
}

int rays(const std::string& ref, size_t n) {
  // "trees, shared": one model per kind of tree, as the sample game makes them (the reference
  // scales each tree, so its geometry differs slightly).
  std::printf("%-14s %14s %14s %10s\n", "ground rays", "our rays/s", "ref rays/s", "ours/ref");
  struct Row {
    const char* name;
    bool trees, shared;
  };
  for (const Row& r : {Row{"terrain only", false, false}, Row{"with trees", true, false},
                       Row{"trees, shared", true, true}}) {
    const double ours = ourRays(r.trees, r.shared, n), theirs = referenceRays(ref, r.trees, n);
    std::printf("%-14s %14.0f %14.0f %10.3f\n", r.name, ours, theirs, theirs > 0 ? ours / theirs : 0.0);
  }
  return 0;
}

bool writePpm(const char* path, const std::function<std::uint16_t(int, int)>& pixel) {
  FILE* f = std::fopen(path, "wb");
  if (!f) return false;
  std::fprintf(f, "P6\n640 480\n255\n");
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      unsigned r, g, b;
      scene::Unpack565(pixel(x, y), r, g, b);
      const unsigned char c[3] = {static_cast<unsigned char>(r), static_cast<unsigned char>(g),
                                  static_cast<unsigned char>(b)};
      std::fwrite(c, 1, 3, f);
    }
  return std::fclose(f) == 0;
}

// The engine's frame, and the scene layer's same frame when a second file is named (scale k).
int image(const char* path, const char* scenePath, double k) {
  EngineScene scene(640, 480, k, 0);
  scene.Frame(299, 300);
  const Surface& back = scene.BackBuffer();
  if (!writePpm(path, [&](int x, int y) { return back.Row(y)[x]; })) return 1;
  if (!scenePath) return 0;
  rs::BenchScene layer(640, 480, k, allCores());
  layer.Frame(299, 300);
  return writePpm(scenePath, [&](int x, int y) { return layer.Pixels()[static_cast<size_t>(y) * 640 + x]; }) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  setenv("KVX_WINDOW", "headless", 1);
  setenv("KVX_AUDIO", "null", 1);
  if (argc >= 3 && std::strcmp(argv[1], "--compare") == 0)
    return compare(argv[2], argc >= 4 ? std::atoi(argv[3]) : 300, rs::threadSweep(argc >= 5 ? argv[4] : nullptr, allCores()));
  if (argc >= 3 && std::strcmp(argv[1], "--rays") == 0)
    return rays(argv[2], argc >= 4 ? static_cast<size_t>(std::atol(argv[3])) : 200000);
  if (argc >= 3 && std::strcmp(argv[1], "--image") == 0)
    return image(argv[2], argc >= 4 ? argv[3] : nullptr, argc >= 5 ? std::atof(argv[4]) : 1);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

// Renderer benchmark on the sample game's scene (RaceScene.h): Gouraud, two directional lights
// and ambient light, depth, back-face culling, a camera following the car around its circle.
//
//   kvx_bench_platform_scene                    Google Benchmark runs (fps and triangles/s counters)
//   kvx_bench_platform_scene --compare REF [N] [T,T..]
//                                               a table of ours against the reference renderer
//                                               program REF, each row measured back to back, N
//                                               frames (default 300) per measurement, at each
//                                               thread count T (default 1, 2, 4, 8, all cores),
//                                               the reference given the same count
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

#include "SceneStage.h"

using namespace kvx;
using namespace kvx::scene;
namespace rs = racescene;
using racescene::BenchScene;
using racescene::referenceFps;

namespace {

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

int compare(const std::string& ref, int frames, const std::vector<int>& sweep) {
  std::printf("%-10s %5s %7s %10s %10s %8s %12s %12s\n", "size", "scene", "threads", "our fps", "ref fps", "ratio",
              "our Mtri/s", "ref Mtri/s");
  for (int k : {1, 10})
    for (auto [w, h] : {std::pair{320, 200}, {640, 480}, {1920, 1080}})
      for (int t : sweep) {
        long tris = BenchScene(16, 16, k, 1).Triangles();
        // Interleaved, best of three: runs of one setting vary by up to 20 % on a shared machine.
        double ours = 0, theirs = 0;
        for (int rep = 0; rep < 3; ++rep) {
          ours = std::max(ours, ourFps(w, h, k, t, frames));
          theirs = std::max(theirs, referenceFps(ref, w, h, k, t, frames));
        }
        std::printf("%4dx%-5d %4dx %7d %10.1f %10.1f %8.2f %12.2f %12.2f\n", w, h, k, t, ours, theirs,
                    theirs > 0 ? ours / theirs : 0.0, ours * tris / 1e6, theirs * tris / 1e6);
        std::fflush(stdout);
      }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "--compare") == 0)
    return compare(argv[2], argc >= 4 ? std::atoi(argv[3]) : 300,
                   racescene::threadSweep(argc >= 5 ? argv[4] : nullptr, allCores()));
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

// Ray picks against one mesh of 100,000 triangles (a bumpy height field), straight down, the
// way the sample game finds the ground under its entities.
#include <benchmark/benchmark.h>

#include <cmath>

#include "platform/scene/Root.h"

using namespace kvx;
using namespace kvx::scene;

namespace {

void BM_RayPickHeightField100k(benchmark::State& state) {
  Root root;
  auto universe = root.CreateFrame({});
  auto ground = root.CreateFrame(universe);
  auto mesh = root.CreateMeshBuilder();
  const int n = 224;  // 224 * 224 * 2 = 100,352 triangles
  // Heights stay within -30 to 30, well below the rays' start at y = 500. Taking grid indices
  // gives neighbouring cells identical corner heights, so the surface has no cracks.
  auto h = [](int i, int j) { return 30.0f * std::sin(i * 0.21f) * std::cos(j * 0.17f); };
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      const float x0 = float(i) * 10, z0 = float(j) * 10, x1 = x0 + 10, z1 = z0 + 10;
      // Both halves share the diagonal from (x1, z0) to (x0, z1) and wind the same way, so they
      // face the same side.
      for (int t = 0; t < 2; ++t) {
        auto f = mesh->CreateFace();
        if (t == 0) {
          f->AddVertex(x0, h(i, j), z0), f->AddVertex(x1, h(i + 1, j), z0), f->AddVertex(x0, h(i, j + 1), z1);
        } else {
          f->AddVertex(x1, h(i + 1, j), z0), f->AddVertex(x1, h(i + 1, j + 1), z1), f->AddVertex(x0, h(i, j + 1), z1);
        }
      }
    }
  ground->AddVisual(mesh);
  (void)mesh->Bvh();  // built once, as after the first pick
  std::uint32_t seed = 1;
  long hits = 0;
  for (auto _ : state) {
    // Unsigned wraparound keeps the sequence repeatable. The first step gives 1015568748, hence x
    // = 2028 and z = 25; the modulus 2240 is 224 cells of 10, which keeps each ray over the field.
    seed = seed * 1664525u + 1013904223u;
    const float x = float(seed % 2240), z = float((seed >> 8) % 2240);
    auto picks = universe->RayPick(universe.Get(), {x, 500, z}, {0, -1, 0}, PickFlags::NearestPrimitiveOnly);
    hits += static_cast<long>(picks.size());
    benchmark::DoNotOptimize(picks);
  }
  state.counters["rays/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  // Mean picks per ray, divided here because a plain counter is reported as it stands.
  state.counters["hit rate"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_RayPickHeightField100k)->Unit(benchmark::kMicrosecond);

}  // namespace

// The racing game measured as a player runs it, on the headless back ends with one
// rendering thread: the whole cycle (input, world step, ground probes, controls, scene
// update, rendering, present) with the built-in driver at the wheel.
//
//   kvx_bench_racedemo                      Google Benchmark runs (cycles per second)
//   kvx_bench_racedemo --compare REF [N]    our cycles per second beside the reference
//                                           renderer's frames per second on the sample scene,
//                                           measured alternately, median of three each
//   kvx_bench_racedemo --startup [RUNS]     start-up of the program to its first presented
//                                           frame, median over RUNS runs
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "devices/DeviceGroupClass.h"
#include "display/OutputDeviceClass_Display.h"
#include "game/MainModule.h"
#include "platform/scene/Device.h"

namespace {

racedemo::GameOptions BenchOptions(int width, int height) {
  racedemo::GameOptions o;
  o.headless = true;
  o.autopilot = true;
  o.seed = 1;
  o.width = width;
  o.height = height;
  o.dataFolder = RACEDEMO_DATA_DIR;
  return o;
}

// A started game on one rendering thread, warmed up past the first cycles' allocations.
std::unique_ptr<racedemo::Game> StartedGame(int width, int height, std::ostream& out) {
  auto game = std::make_unique<racedemo::Game>(BenchOptions(width, height), out);
  game->Start();
  game->Engine()->DeviceGroup->Display->Device3D()->SetThreadCount(1);
  for (int i = 0; i < 30; ++i) game->Cycle();
  return game;
}

void BM_GameCycle(benchmark::State& state) {
  std::ostringstream out;
  auto game = StartedGame(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), out);
  for (auto _ : state) game->Cycle();
  state.counters["cycles/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  game->Finish();
}
BENCHMARK(BM_GameCycle)->Args({320, 200})->Args({640, 480})->Args({1920, 1080})->Unit(benchmark::kMillisecond);

double OurCyclesPerSecond(int width, int height, int cycles) {
  std::ostringstream out;
  auto game = StartedGame(width, height, out);
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < cycles; ++i) game->Cycle();
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  game->Finish();
  return cycles / s;
}

std::string Run(const std::string& command) {
  std::unique_ptr<FILE, int (*)(FILE*)> p(popen(command.c_str(), "r"), pclose);
  if (!p) return {};
  std::string out;
  char line[4096];
  while (std::fgets(line, sizeof line, p.get())) out += line;
  return out;
}

double ReferenceFps(const std::string& ref, int width, int height, int frames) {
  const std::string out = Run("LP_NUM_THREADS=1 " + ref + " -w " + std::to_string(width) + " -h " +
                              std::to_string(height) + " -s 1 -n " + std::to_string(frames) + " --format rgb565");
  const auto at = out.find(" fps=");
  return at == std::string::npos ? 0 : std::atof(out.c_str() + at + 5);
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

int Compare(const std::string& ref, int frames) {
  std::printf("%-10s %14s %14s %8s\n", "size", "our cycles/s", "ref fps", "ratio");
  for (auto [w, h] : {std::pair{320, 200}, std::pair{640, 480}, std::pair{1920, 1080}}) {
    std::vector<double> ours, theirs;
    for (int round = 0; round < 3; ++round) {
      ours.push_back(OurCyclesPerSecond(w, h, frames));
      theirs.push_back(ReferenceFps(ref, w, h, frames));
    }
    const double o = Median(ours), t = Median(theirs);
    std::printf("%4dx%-5d %14.1f %14.1f %8.2f\n", w, h, o, t, t > 0 ? o / t : 0.0);
    std::fflush(stdout);
  }
  return 0;
}

int Startup(int runs) {
  std::vector<double> firstFrame, whole;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    const std::string out = Run(std::string(RACEDEMO_PROGRAM) + " --headless --frames 1 --fps --seed 1");
    whole.push_back(1000 * std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    const auto at = out.find("first frame after ");
    if (at == std::string::npos) {
      std::fprintf(stderr, "the game printed no first-frame time: %s\n", out.c_str());
      return 1;
    }
    firstFrame.push_back(std::atof(out.c_str() + at + std::strlen("first frame after ")));
  }
  std::printf("start-up to the first presented frame: %.1f ms (median of %d runs); whole run of one frame: %.1f ms\n",
              Median(firstFrame), runs, Median(whole));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "--compare") == 0)
    return Compare(argv[2], argc >= 4 ? std::atoi(argv[3]) : 300);
  if (argc >= 2 && std::strcmp(argv[1], "--startup") == 0) return Startup(argc >= 3 ? std::atoi(argv[2]) : 15);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

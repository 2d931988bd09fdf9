// The world step with collisions: one EnvironmentClass.Run over N moving entities in the
// scenario of the reference program ref_world (Bullet's naive pass, dynamic tree and sweep and
// prune): a 40000 x 40000 world, boxes 400 x 400 wide and 300 high, centres uniform in the
// world and 0..2550 high, velocities uniform in -1000..1000 units per second on the two
// horizontal axes at 60 cycles per second, bouncing off the world's sides (a RunExtentions
// handler, as a game would do it), the same xorshift32 generator and seed.
//
// Two worlds: a silent one, where no entity listens to its collisions (the engine still finds
// every touching pair but has no one to tell), and a listening one, where every entity counts
// the collisions it is told of, so each pair is recorded, ordered and delivered twice. The
// reference gathers its pairs, which lies between the two.
//
// The world also clears N = 10,000, 20,000 and 40,000 entities with DestroyEntity, from the
// front of the active group, from its back and in a shuffled order.
//
//   kvx_bench_world                    Google Benchmark runs, N = 1,000, 10,000, 100,000
//   kvx_bench_world --compare REF [S]  ours and the reference program REF measured back to
//                                      back for each N, S steps (default 100), ms per step
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "world/EnvironmentClass.h"

using namespace kvx;

namespace {

struct Rng {
  std::uint32_t s;
  std::uint32_t next() {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
  }
  float uniform() { return static_cast<float>(next() >> 8) * (1.0f / 16777216.0f); }
};

class BenchWorld {
 public:
  static constexpr float kExtent = 40000.0f;

  enum class Listening { None, Everyone };

  explicit BenchWorld(int n, bool collisions = true, Listening listening = Listening::None)
      : env_(EnvironmentClass::Create()) {
    env_->UseCollisionDetection = ToBoolean(collisions);
    Ref<EntityBaseClass> base = MakeRef<EntityBaseClass>();
    base->TriggersCollisions = kTrue;
    base->Body->BodyRect->SetProperties(-200, 200, -200, 200, -150, 150);
    Rng r{12345};
    for (int i = 0; i < n; ++i) {
      Ref<EntityInstanceClass> e = env_->CreateEntity(nullptr, base);
      BodyClass& body = *e->Body;
      const float x = r.uniform() * kExtent, z = r.uniform() * 2550.0f, y = r.uniform() * kExtent;
      body.Position->SetProperties(x, y, z);
      const float vx = -1000.0f + 2000.0f * r.uniform(), vy = -1000.0f + 2000.0f * r.uniform();
      body.InertiaVector->SetProperties(vx / 60, vy / 60, 0, 0, 0, 0);
      bodies_.push_back(e->Body.Get());
      if (listening == Listening::Everyone)
        heard_.push_back(e->CollidedWithEntity.Subscribe([this](const Ref<EntityInstanceClass>&) { ++told_; }));
    }
    bounce_ = env_->RunExtentions.Subscribe([this] { bounce(); });
  }
  ~BenchWorld() {
    bounce_.Reset();
    heard_.clear();
    env_->Shutdown();
  }

  void Step() { env_->Run(); }
  // The touching pairs of the last step, each told to both entities (listening world only).
  long long PairsOfLastStep() {
    told_ = 0;
    Step();
    return told_ / 2;
  }

 private:
  // The game's own rule: a body that left the world comes back with its velocity reversed.
  void bounce() {
    auto reflect = [](Single& p, Single& v) {
      if (p < 0) {
        p = -p;
        v = -v;
      }
      if (p >= kExtent) {
        p = 2 * kExtent - p;
        v = -v;
      }
    };
    for (const Ref<BodyClass>& b : bodies_) {
      Point3DClass& p = *b->Position;
      Vector3DClass& v = *b->InertiaVector;
      reflect(p.X, v.X);
      reflect(p.Y, v.Y);
    }
  }

  Ref<EnvironmentClass> env_;
  std::vector<Ref<BodyClass>> bodies_;
  Subscription bounce_;
  std::vector<Subscription> heard_;
  long long told_ = 0;
};

void BM_WorldStep(benchmark::State& state) {
  BenchWorld world(static_cast<int>(state.range(0)));
  world.Step();
  for (auto _ : state) world.Step();
  state.counters["entities"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_WorldStep)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_WorldStepEveryoneListening(benchmark::State& state) {
  BenchWorld world(static_cast<int>(state.range(0)), true, BenchWorld::Listening::Everyone);
  world.Step();
  for (auto _ : state) world.Step();
  state.counters["entities"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_WorldStepEveryoneListening)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The same step without the collision pass: what the entities' own steps cost.
void BM_WorldStepWithoutCollisions(benchmark::State& state) {
  BenchWorld world(static_cast<int>(state.range(0)), false);
  world.Step();
  for (auto _ : state) world.Step();
}
BENCHMARK(BM_WorldStepWithoutCollisions)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Clearing a world of N entities with DestroyEntity, from the front of the active group,
// from its back, or in a shuffled order (a game ending the entities it keeps in a list of its
// own). Only the removals are timed; the entities have no handlers.
enum class ClearOrder { Front, Back, Shuffled };

void clearWorld(benchmark::State& state, ClearOrder order) {
  const int n = static_cast<int>(state.range(0));
  Ref<EntityBaseClass> base = MakeRef<EntityBaseClass>();
  for (auto _ : state) {
    state.PauseTiming();
    Ref<EnvironmentClass> env = EnvironmentClass::Create();
    std::vector<Ref<EntityInstanceClass>> made;
    made.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) made.push_back(env->CreateEntity(nullptr, base));
    Rng r{987654321u};
    for (std::size_t i = made.size(); i > 1; --i) std::swap(made[i - 1], made[r.next() % i]);
    ObjectGroupClass& active = *env->ActiveEntityInstancesGroup;
    state.ResumeTiming();
    switch (order) {
      case ClearOrder::Front:
        while (active.Count > 0) env->DestroyEntity(env->Entity(1));
        break;
      case ClearOrder::Back:
        while (active.Count > 0) env->DestroyEntity(env->Entity(active.Count));
        break;
      case ClearOrder::Shuffled:
        for (const Ref<EntityInstanceClass>& e : made) env->DestroyEntity(e);
        break;
    }
    state.PauseTiming();
    made.clear();
    env->Shutdown();
    env = nullptr;
    state.ResumeTiming();
  }
}
void BM_ClearFromTheFront(benchmark::State& state) { clearWorld(state, ClearOrder::Front); }
void BM_ClearFromTheBack(benchmark::State& state) { clearWorld(state, ClearOrder::Back); }
void BM_ClearShuffled(benchmark::State& state) { clearWorld(state, ClearOrder::Shuffled); }
BENCHMARK(BM_ClearFromTheFront)->Arg(10000)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClearFromTheBack)->Arg(10000)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClearShuffled)->Arg(10000)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond);

struct Ours {
  double ms;
  long long pairs;  // of the step after the measured ones; 0 for the silent world
};

Ours ours(int n, int steps, BenchWorld::Listening listening) {
  BenchWorld world(n, true, listening);
  world.Step();
  std::vector<double> t;
  for (int s = 1; s < steps; ++s) {
    auto a = std::chrono::steady_clock::now();
    world.Step();
    t.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - a).count());
  }
  const long long pairs = listening == BenchWorld::Listening::Everyone ? world.PairsOfLastStep() : 0;
  std::sort(t.begin(), t.end());
  return {t[t.size() / 2], pairs};
}

struct Reference {
  std::string method;
  double ms;
  long long pairs;  // after its last step
};

// The reference's median per method: "method=<name> ... ms_median=<ms> pairs=<n>" lines.
std::vector<Reference> reference(const std::string& ref, int n, int steps) {
  std::string cmd = ref + " -n " + std::to_string(n) + " --steps " + std::to_string(steps);
  if (n > 20000) cmd += " --no-naive";  // the all-pairs pass would take minutes
  std::unique_ptr<FILE, int (*)(FILE*)> p(popen(cmd.c_str(), "r"), pclose);
  std::vector<Reference> out;
  if (!p) return out;
  char line[4096];
  while (std::fgets(line, sizeof line, p.get())) {
    const char* m = std::strstr(line, "method=");
    const char* ms = std::strstr(line, "ms_median=");
    const char* pairs = std::strstr(line, "pairs=");
    if (!m || !ms) continue;
    std::string name(m + 7, std::strcspn(m + 7, " "));
    out.push_back({name, std::atof(ms + 10), pairs ? std::atoll(pairs + 6) : -1});
  }
  return out;
}

// Ours runs the same number of steps as the reference, so the pairs of the last step are of
// the same boxes, as far as float rounding lets two integrations agree.
int compare(const std::string& ref, int steps) {
  std::printf("%8s %12s %12s %10s %28s %10s %10s %10s %10s\n", "entities", "silent ms", "listening ms", "pairs",
              "reference", "ref ms", "ref pairs", "ref/silent", "ref/listen");
  Ours ten{}, tenListening{};
  for (int n : {1000, 10000, 100000}) {
    const Ours silent = ours(n, steps, BenchWorld::Listening::None);
    const Ours listening = ours(n, steps, BenchWorld::Listening::Everyone);
    if (n == 10000) {
      ten = silent;
      tenListening = listening;
    }
    // Ours first: the reference's 100,000-box runs take minutes.
    std::printf("%8d %12.3f %12.3f %10lld %28s\n", n, silent.ms, listening.ms, listening.pairs, "(ours)");
    if (n == 100000 && ten.ms > 0 && tenListening.ms > 0)
      std::printf("100,000 costs %.1f times 10,000 (silent), %.1f times (listening)\n", silent.ms / ten.ms,
                  listening.ms / tenListening.ms);
    std::fflush(stdout);
    for (const Reference& r : reference(ref, n, steps)) {
      std::printf("%8d %12.3f %12.3f %10lld %28s %10.3f %10lld %10.2f %10.2f\n", n, silent.ms, listening.ms,
                  listening.pairs, r.method.c_str(), r.ms, r.pairs, r.ms / silent.ms,
                  listening.ms > 0 ? r.ms / listening.ms : 0.0);
    }
    std::fflush(stdout);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "--compare") == 0)
    return compare(argv[2], argc >= 4 ? std::atoi(argv[3]) : 100);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

// The ThreadSanitizer run sees races: two jobs of a worker-pool run writing one value, and
// two bands of the fill drawing the same rows at once (on the one-pixel loops, the ones that
// run draws with), each make it report and end the process. Other builds see no races, so
// there these cases skip.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

#include "platform/scene/RasterStage.h"
#include "platform/scene/WorkerPool.h"
#include "support/RasterLoops.h"
#include "support/ThreadSanitizer.h"

namespace kvx::scene {
namespace {

// Both jobs of a two-job run, each on a thread of its own: each waits (a few seconds at most)
// until the other has begun. The counter is relaxed and orders nothing, so whatever the two
// jobs then touch in common, unguarded, is a race.
void SideBySide(const std::function<void(int)>& job) {
  WorkerPool pool(2);
  std::atomic<int> begun{0};
  pool.Run(2, [&](int i) {
    begun.fetch_add(1, std::memory_order_relaxed);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (begun.load(std::memory_order_relaxed) < 2 && std::chrono::steady_clock::now() < until)
      std::this_thread::yield();
    job(i);
  });
}

void jobsWriteOneValue() {
  int shared = 0;
  SideBySide([&](int i) { shared = i + 1; });
  std::exit(shared == 0 ? 2 : 0);  // the sanitizer's exit status replaces this one after a report
}

void bandsFillTheSameRows() {
  constexpr int kW = 64, kH = 16;
  std::vector<std::uint16_t> color(kW * kH);
  std::vector<float> depth(kW * kH, 0.0f);
  // A Gouraud triangle over the whole target, of the kind the vector loops take when on.
  ScreenTri t{};
  t.x0 = -1, t.y0 = -1, t.x1 = 3 * kW, t.y1 = 0, t.x2 = -1, t.y2 = 3 * kH;
  t.yBegin = 0, t.yEnd = kH;
  t.iw[0] = 0.5f;
  for (float* a : {t.r, t.g, t.b}) a[0] = 200.0f;
  t.kind = RasterKind::Gouraud;
  const RasterTarget target{color.data(), kW, depth.data(), kW, 0, kW, false, nullptr, 0, 0, 0, 1};
  const test::RasterLoops onePixel(false);
  const std::uint32_t only = 0;
  SideBySide([&](int) { RasterBand(&t, nullptr, &only, 1, 0, kH, target); });
  std::exit(color[kW * kH / 2] == 0 ? 2 : 0);
}

TEST(RaceReportDeathTest, DeliberateRacesAreReported) {
  if (!test::kThreadSanitizer) GTEST_SKIP() << "only the ThreadSanitizer build reports races";
  // A new process for each case, not a fork of this one with its threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* what;
    void (*race)();
  };
  const Case cases[] = {{"two jobs of one run write one value", &jobsWriteOneValue},
                        {"two bands of the one-pixel fill draw the same rows", &bandsFillTheSameRows}};
  for (const Case& c : cases) {
    EXPECT_DEATH(c.race(), "WARNING: ThreadSanitizer: data race") << c.what;
  }
}

}  // namespace
}  // namespace kvx::scene

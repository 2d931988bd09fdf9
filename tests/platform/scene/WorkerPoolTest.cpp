// The frame's worker pool: a throwing job must not take the process down or leave workers
// running a job that no longer exists; every job still runs, the first failure reaches the
// caller, and the pool serves the next frame.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/scene/WorkerPool.h"

namespace kvx::scene {
namespace {

struct ThrowCase {
  const char* what;
  int threads;
  int count;
  std::function<bool(int)> throws;  // which indexes fail
};

class WorkerPoolThrowTest : public testing::TestWithParam<ThrowCase> {};

TEST_P(WorkerPoolThrowTest, EveryJobRunsTheFirstFailureIsRethrownAndTheNextRunIsNormal) {
  const ThrowCase& c = GetParam();
  WorkerPool pool(c.threads);
  for (int frame = 0; frame < 3; ++frame) {
    auto ran = std::make_unique<std::atomic<int>[]>(static_cast<std::size_t>(c.count));
    std::string caught;
    try {
      pool.Run(c.count, [&](int i) {
        ran[static_cast<std::size_t>(i)].fetch_add(1);
        if (c.throws(i)) throw std::runtime_error("job " + std::to_string(i));
      });
    } catch (const std::runtime_error& e) {
      caught = e.what();
    }
    ASSERT_FALSE(caught.empty()) << c.what << ": a failing job's exception did not reach the caller";
    const int failed = std::stoi(caught.substr(4));
    EXPECT_TRUE(c.throws(failed)) << c.what << ": rethrew " << caught;
    for (int i = 0; i < c.count; ++i) {
      EXPECT_EQ(ran[static_cast<std::size_t>(i)].load(), 1) << c.what << ": job " << i << " in frame " << frame;
    }

    // The next frame runs every job once and reports nothing.
    std::atomic<int> total{0};
    EXPECT_NO_THROW(pool.Run(c.count, [&](int) { total.fetch_add(1); })) << c.what;
    EXPECT_EQ(total.load(), c.count) << c.what;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WorkerPoolThrowTest,
    testing::Values(ThrowCase{"one job of many, four threads", 4, 200, [](int i) { return i == 137; }},
                    ThrowCase{"every job, four threads", 4, 64, [](int) { return true; }},
                    ThrowCase{"every third job, eight threads", 8, 300, [](int i) { return i % 3 == 0; }},
                    ThrowCase{"the first job, inline pool", 1, 10, [](int i) { return i == 0; }},
                    ThrowCase{"a single job on a threaded pool", 4, 1, [](int) { return true; }}));

TEST(WorkerPoolTest, RunsEachIndexOnceAcrossManyRuns) {
  WorkerPool pool(4);
  EXPECT_EQ(pool.Threads(), 4);
  std::vector<int> hits(1000, 0);
  for (int run = 0; run < 50; ++run)
    pool.Run(static_cast<int>(hits.size()), [&](int i) { ++hits[static_cast<std::size_t>(i)]; });
  for (int h : hits) EXPECT_EQ(h, 50);
  pool.Run(0, [](int) { ADD_FAILURE() << "a run of zero jobs ran one"; });
}

// A run of fewer jobs than workers wakes only some of them; the others must still serve the
// runs after it, whatever their sizes, and the jobs of a small run must still run side by side.
TEST(WorkerPoolTest, RunsSmallerThanThePoolMixWithLargeOnes) {
  WorkerPool pool(8);
  const int counts[] = {2, 3, 1, 100, 2, 7, 8, 9, 2, 500, 4};
  for (int round = 0; round < 40; ++round) {
    for (int count : counts) {
      std::vector<std::atomic<int>> hits(static_cast<std::size_t>(count));
      pool.Run(count, [&](int i) { hits[static_cast<std::size_t>(i)].fetch_add(1); });
      for (int i = 0; i < count; ++i)
        ASSERT_EQ(hits[static_cast<std::size_t>(i)].load(), 1) << "round " << round << ", " << count << " jobs, job " << i;
    }
  }
  // Each of two jobs waits until the other has begun: only two threads at once finish it.
  for (int run = 0; run < 20; ++run) {
    std::atomic<int> begun{0}, alone{0};
    pool.Run(2, [&](int) {
      begun.fetch_add(1);
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while (begun.load() < 2 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
      if (begun.load() < 2) alone.fetch_add(1);
    });
    ASSERT_EQ(alone.load(), 0) << "run " << run << ": no worker took the second job while the first ran";
  }
}

}  // namespace
}  // namespace kvx::scene

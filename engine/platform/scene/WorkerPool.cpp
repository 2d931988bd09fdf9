#include "platform/scene/WorkerPool.h"

#include <chrono>
#include <utility>

namespace kvx::scene {

namespace {

// A frame runs its stages back to back a fraction of a millisecond apart, and the next frame
// usually follows soon: a worker first watches for the next run for this long before it asks
// the kernel to sleep, since waking a sleeping thread costs several microseconds of kernel
// time on both sides, two or three times a frame. It watches by yielding, not by spinning on
// a pause: on a machine busier than its cores (other programs, a build) a spinning watcher
// holds a core that the thread with the frame's last band needs, and 15 threads came out
// slower than one; a yield gives the core away and costs little when nothing else wants it.
constexpr auto kWatchTime = std::chrono::microseconds(200);
constexpr int kYieldsPerClockLook = 16;

constexpr std::uint64_t kIndexMask = 0xffffffffu;

}  // namespace

WorkerPool::WorkerPool(int threads) {
  for (int i = 1; i < threads; ++i) workers_.emplace_back([this] { work(); });
}

WorkerPool::~WorkerPool() {
  stop_.store(true, std::memory_order_seq_cst);
  generation_.fetch_add(1, std::memory_order_seq_cst);
  wakeSleepers(static_cast<int>(workers_.size()));
  for (auto& t : workers_) t.join();
}

void WorkerPool::runJob(const std::function<void(int)>& job, int index) {
  try {
    job(index);
  } catch (...) {
    // An escaping exception would end this worker's thread (and the process) while Run
    // still waits for the job; it is handed to Run's caller instead.
    std::lock_guard lock(failureMutex_);
    if (!failure_) failure_ = std::current_exception();
  }
}

void WorkerPool::drain() {
  for (;;) {
    // Acquire pairs with Run's release of the ticket: the job pointer is then visible.
    const std::uint64_t t = ticket_.fetch_add(1, std::memory_order_acq_rel);
    const auto index = static_cast<std::uint32_t>(t & kIndexMask);
    const auto count = static_cast<std::uint32_t>(t >> 32);
    if (index >= count) return;
    runJob(*job_, static_cast<int>(index));
    // Release: the job's writes happen before Run's caller sees the run finished.
    finished_.fetch_add(1, std::memory_order_release);
  }
}

void WorkerPool::work() {
  unsigned seen = 0;  // the generation at construction: a run or the end may come before this thread starts
  for (;;) {
    unsigned now = generation_.load(std::memory_order_acquire);
    const auto until = std::chrono::steady_clock::now() + kWatchTime;
    for (int i = 1; now == seen; ++i) {
      std::this_thread::yield();
      now = generation_.load(std::memory_order_acquire);
      if (i % kYieldsPerClockLook == 0 && std::chrono::steady_clock::now() > until) break;
    }
    if (now == seen) {
      // Announced before the last look at the generation (both sequentially consistent, and
      // under the lock Run takes to wake), so Run either sees a sleeper and wakes it or this
      // look sees the new generation.
      std::unique_lock lock(sleepMutex_);
      sleepers_.fetch_add(1, std::memory_order_seq_cst);
      wake_.wait(lock, [&] { return generation_.load(std::memory_order_seq_cst) != seen; });
      sleepers_.fetch_sub(1, std::memory_order_seq_cst);
      continue;
    }
    seen = now;
    if (stop_.load(std::memory_order_acquire)) return;
    drain();
  }
}

void WorkerPool::wakeSleepers(int helpers) {
  // Runs that follow one another closely find the workers still watching, and cost no call to
  // the kernel. Otherwise only as many are woken as the run has jobs beyond the caller's
  // first: a small frame has a few bands, and waking every worker of a many-core machine for
  // them costs more than the bands do.
  const int asleep = sleepers_.load(std::memory_order_seq_cst);
  if (asleep == 0) return;
  { std::lock_guard lock(sleepMutex_); }
  if (helpers >= asleep) {
    wake_.notify_all();
  } else {
    for (int i = 0; i < helpers; ++i) wake_.notify_one();
  }
}

void WorkerPool::Run(int count, const std::function<void(int)>& job) {
  if (workers_.empty() || count <= 1) {
    // Inline, with the same promise as the threaded path: every job runs, the first failure
    // is rethrown at the end.
    std::exception_ptr first;
    for (int i = 0; i < count; ++i) {
      try {
        job(i);
      } catch (...) {
        if (!first) first = std::current_exception();
      }
    }
    if (first) std::rethrow_exception(first);
    return;
  }
  job_ = &job;
  finished_.store(0, std::memory_order_relaxed);
  ticket_.store(static_cast<std::uint64_t>(count) << 32, std::memory_order_release);
  generation_.fetch_add(1, std::memory_order_seq_cst);
  wakeSleepers(count - 1);
  drain();
  // The workers holding the last jobs may need this core on a busy machine.
  while (finished_.load(std::memory_order_acquire) < count) std::this_thread::yield();
  // A worker may still take an index past the end; that touches the ticket alone, which the
  // next run overwrites whole.
  job_ = nullptr;
  std::exception_ptr failed;
  {
    std::lock_guard lock(failureMutex_);
    failed = std::exchange(failure_, nullptr);
  }
  if (failed) std::rethrow_exception(failed);
}

}  // namespace kvx::scene

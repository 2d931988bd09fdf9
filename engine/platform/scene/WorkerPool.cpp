#include "platform/scene/WorkerPool.h"

#include <utility>

namespace kvx::scene {

WorkerPool::WorkerPool(int threads) {
  for (int i = 1; i < threads; ++i) workers_.emplace_back([this] { work(); });
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  for (auto& t : workers_) t.join();
}

void WorkerPool::drain() {
  // Called with the mutex held; takes jobs until none are left.
  std::unique_lock lock(mutex_, std::adopt_lock);
  while (next_ < count_) {
    int i = next_++;
    ++running_;
    lock.unlock();
    std::exception_ptr thrown;
    try {
      (*job_)(i);
    } catch (...) {
      // An escaping exception would end this worker's thread (and the process) while Run
      // still waits for the job; it is handed to Run's caller instead.
      thrown = std::current_exception();
    }
    lock.lock();
    if (thrown && !failure_) failure_ = std::move(thrown);
    --running_;
  }
  lock.release();
}

void WorkerPool::work() {
  unsigned seen = 0;
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return stop_ || generation_ != seen; });
    if (stop_) return;
    seen = generation_;
    lock.release();  // drain expects the mutex held and leaves it held
    drain();
    lock = std::unique_lock(mutex_, std::adopt_lock);
    if (next_ >= count_ && running_ == 0) done_.notify_all();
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
  std::unique_lock lock(mutex_);
  failure_ = nullptr;
  job_ = &job;
  next_ = 0;
  count_ = count;
  ++generation_;
  // Only as many workers as there are jobs beyond the caller's first are woken: a small frame
  // has a few bands, and waking every worker of a many-core machine for them costs more than
  // the bands do. A worker left asleep joins the next run it is woken for.
  const int helpers = count - 1;
  if (helpers >= static_cast<int>(workers_.size())) {
    wake_.notify_all();
  } else {
    for (int i = 0; i < helpers; ++i) wake_.notify_one();
  }
  lock.release();
  drain();
  lock = std::unique_lock(mutex_, std::adopt_lock);
  done_.wait(lock, [&] { return next_ >= count_ && running_ == 0; });
  job_ = nullptr;
  count_ = 0;
  if (std::exception_ptr failed = std::exchange(failure_, nullptr)) {
    lock.unlock();
    std::rethrow_exception(failed);
  }
}

}  // namespace kvx::scene

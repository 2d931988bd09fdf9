#include "platform/scene/WorkerPool.h"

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
    (*job_)(i);
    lock.lock();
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
    for (int i = 0; i < count; ++i) job(i);
    return;
  }
  std::unique_lock lock(mutex_);
  job_ = &job;
  next_ = 0;
  count_ = count;
  ++generation_;
  wake_.notify_all();
  lock.release();
  drain();
  lock = std::unique_lock(mutex_, std::adopt_lock);
  done_.wait(lock, [&] { return next_ >= count_ && running_ == 0; });
  job_ = nullptr;
  count_ = 0;
}

}  // namespace kvx::scene

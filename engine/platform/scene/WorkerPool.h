// A fixed set of worker threads that run the parallel stages of a frame. Run(n, job) calls
// job(i) once for every i in [0, n) and returns when all are done; the calling thread takes
// part, so a pool of one thread runs everything inline.
//
// Jobs work on plain data (vertices, spans, pixel rows) and touch no engine object: no
// reference count and no by-name call, which belong to the engine's thread alone (a debug
// build stops either on a worker).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace kvx::scene {

class WorkerPool {
 public:
  explicit WorkerPool(int threads);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  int Threads() const { return static_cast<int>(workers_.size()) + 1; }
  // A job that throws does not stop the others: every index still runs, and once all are
  // done the first exception thrown is rethrown here. The pool is then ready for the next run.
  void Run(int count, const std::function<void(int)>& job);

 private:
  void work();
  // Takes jobs of the current run until none is left.
  void drain();
  void runJob(const std::function<void(int)>& job, int index);
  void wakeSleepers(int helpers);

  std::vector<std::thread> workers_;
  // A run's job count (high half) and the next index to take (low half) in one word: a
  // thread that takes an index learns in the same step whether it belongs to a live run, so
  // a worker waking late never reads the state of a run that has moved on.
  // Each on a cache line of its own: idle workers keep reading the generation, and the
  // ticket and the count of finished jobs change under them at every job.
  alignas(64) std::atomic<std::uint64_t> ticket_{0};
  alignas(64) std::atomic<int> finished_{0};       // jobs of the current run done
  alignas(64) std::atomic<unsigned> generation_{0};  // counts runs; workers wait for it to change
  std::atomic<bool> stop_{false};
  alignas(64) std::atomic<int> sleepers_{0};  // workers asleep in the kernel, who need a wake-up call
  std::mutex sleepMutex_;
  std::condition_variable wake_;
  const std::function<void(int)>* job_ = nullptr;  // written before the ticket is published
  std::mutex failureMutex_;
  std::exception_ptr failure_;  // the first exception a job of this run threw
};

}  // namespace kvx::scene

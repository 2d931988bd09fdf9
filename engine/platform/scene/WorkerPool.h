// A fixed set of worker threads that run the parallel stages of a frame. Run(n, job) calls
// job(i) once for every i in [0, n) and returns when all are done; the calling thread takes
// part, so a pool of one thread runs everything inline.
//
// Jobs work on plain data (vertices, spans, pixel rows) and touch no engine object: no
// reference count and no by-name call, which belong to the engine's thread alone (a debug
// build stops either on a worker).
#pragma once

#include <condition_variable>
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
  void drain();

  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  const std::function<void(int)>* job_ = nullptr;
  std::exception_ptr failure_;  // the first exception a job of this run threw
  int next_ = 0, count_ = 0, running_ = 0;
  unsigned generation_ = 0;
  bool stop_ = false;
};

}  // namespace kvx::scene

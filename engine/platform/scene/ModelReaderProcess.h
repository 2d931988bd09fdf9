// The process model files are read in: forked from the game at its first import and kept for
// the imports after it, so that a reader that crashes or runs away on a damaged file costs
// that import, not the game. It has 2 GiB more address space than the game had when it was
// started and 60 s of processor time per import; after a crash, a refusal or a stop it is
// ended and the next import starts a new one. Companion files are asked of the game's
// companion reader while the import runs; the answer comes back as a sealed memory file that
// the game maps and keeps as the faces' storage. It ends with the game (and with the thread that started it), leaving no process
// behind; the engine ends it when it shuts down.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>

#include "platform/scene/ModelFileReader.h"

// The thread sanitizer ends a process forked from a game of many threads as soon as it starts
// a thread of its own, and the address sanitizer's thread registry may be left locked by the
// fork, so under either the reader starts none.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
#define KVX_READER_THREADS 0
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer) || __has_feature(address_sanitizer)
#define KVX_READER_THREADS 0
#endif
#endif
#ifndef KVX_READER_THREADS
#define KVX_READER_THREADS 1
#endif

namespace kvx::scene {

class ModelReaderProcess {
 public:
  // What the process does with one file: writes the answer into room(size) (memory that holds
  // at least size bytes, from its start, and may move when asked again), then calls
  // answered(size), after which it only tidies up. An exception it throws before is the
  // import's error: its description goes back to the game.
  using Room = std::function<std::uint8_t*(std::size_t size)>;
  using Work = std::function<void(std::span<const std::uint8_t> file, const std::string& name,
                                  const CompanionReader& companions, const Room& room,
                                  const std::function<void(std::size_t size)>& answered)>;
  // Given the answer where the reader left it, and what keeps that memory mapped (the game's
  // own copy-on-write view of it).
  using Take = std::function<void(std::span<std::uint8_t> answer, std::shared_ptr<void> memory)>;

  // Whether the reader may start threads of its own (the work too).
  static constexpr bool kThreads = KVX_READER_THREADS != 0;

  // The game's one reading process (none until the first Run).
  static ModelReaderProcess& Shared();
  ModelReaderProcess(const ModelReaderProcess&) = delete;
  ModelReaderProcess& operator=(const ModelReaderProcess&) = delete;
  ~ModelReaderProcess();

  // Runs work in the process on the file (starting the process first when there is none) and
  // gives its answer to take. Error 321 naming `shown` when the process dies, runs out of time
  // or memory, or the work throws (with the work's description).
  void Run(std::span<const std::uint8_t> file, const std::string& name, const std::string& shown,
           const CompanionReader& companions, const Work& work, const Take& take);

  // The process's id, or 0 when there is none.
  int ProcessId() const;
  // Ends the process now (the engine shutting down); the next Run starts a new one.
  void End();

 private:
  ModelReaderProcess() = default;
  // A reader that sleeps without using the processor while the game waits for it is stuck: it
  // was forked while another thread of the game held a lock it then needed.
  struct Stuck {};
  void runOnce(std::span<const std::uint8_t> file, const std::string& name, const std::string& shown,
               const CompanionReader& companions, const Work& work, const Take& take);
  bool stuck() const;
  void start(const Work& work);
  void stop();
  [[noreturn]] void fail(const std::string& shown, const std::string& why);
  bool sendAll(const void* data, std::size_t size) const;
  bool readable(bool soon) const;
  bool receiveAll(void* data, std::size_t size) const;
  bool receiveTag(std::uint8_t& tag, int& fd, bool soon) const;
  std::shared_ptr<void> mapAnswer(int fd, std::size_t size, const std::string& shown);
  void adoptedByFork();
  void forget();  // closes the game's ends, the process being gone
  bool putRequest(std::span<const std::uint8_t> file);
  void dropRequest();

  mutable std::mutex mutex_;
  int owner_ = 0;  // the game process that started the reader; a fork of the game has none
  int pid_ = 0;
  int socket_ = -1;
  int request_ = -1;  // memory the file is passed in, kept for the next reader too
  std::uint8_t* requestMap_ = nullptr;
  std::size_t requestSize_ = 0;
};

}  // namespace kvx::scene

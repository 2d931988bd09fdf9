#include "platform/scene/ModelReaderProcess.h"

#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <limits>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "core/Error.h"
#include "core/StringUtil.h"

// Under the address sanitizer the reader leaves the sanitizer's ending of a process alone.
#if defined(__SANITIZE_ADDRESS__)
#define KVX_ADDRESS_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KVX_ADDRESS_SANITIZED 1
#endif
#endif
#ifdef KVX_ADDRESS_SANITIZED
#include <sanitizer/common_interface_defs.h>
#endif

namespace kvx::scene {

namespace {

// Messages of the reader to the game: a companion asked for, an answer ready, an error, the
// answer being written (so that the game is awake when it comes).
enum class Tag : std::uint8_t { Companion = 1, Answer = 2, Error = 3, Writing = 4 };

constexpr rlim_t kCpuSecondsPerImport = 60;
// A reader that sends nothing for this long is stuck, however little processor time it takes
// (a lock held by a thread of the game at the fork, say).
constexpr int kQuietLimitMs = 180'000;
// How long the game looks for the reader's next message before it sleeps until it comes.
constexpr std::chrono::milliseconds kLookingTime{20};
// A reader seen asleep with no processor time used at so many looks a second apart in a row
// is stuck; it is replaced once and the import tried again.
constexpr int kStuckStepMs = 1000;
constexpr int kStuckSteps = 3;

bool sendFd(int fd, const void* data, std::size_t size) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  while (size > 0) {
    const ssize_t n = ::send(fd, p, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool receiveFd(int fd, void* data, std::size_t size) {
  auto* p = static_cast<std::uint8_t*>(data);
  while (size > 0) {
    const ssize_t n = ::recv(fd, p, size, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

template <class T>
bool sendValue(int fd, const T& v) {
  return sendFd(fd, &v, sizeof v);
}

bool sendText(int fd, const std::string& text) {
  return sendValue(fd, static_cast<std::uint64_t>(text.size())) && sendFd(fd, text.data(), text.size());
}

// --- the reader's side -------------------------------------------------------------------

// The answers' memory: a sealed memory file per answer, handed to the game, which maps it as
// the faces' storage. Fresh pages cost more than writing them (7 ms for the 12 MB of a large
// model), so the next file is made, as large as the last answer, and its pages faulted in by
// a thread of the reader while the game goes on; writing an answer then touches no new page.
class AnswerRoom {
 public:
  ~AnswerRoom() {
    settle();
    drop(current_);
    drop(next_);
  }
  std::uint8_t* operator()(std::size_t size) {
    if (current_.fd < 0) {
      settle();
      current_ = std::exchange(next_, Memory{});
      if (current_.fd < 0) current_ = make(0);
    }
    if (size > current_.size) grow(current_, std::max<std::size_t>(size + size / 2, std::size_t{1} << 20));
    return static_cast<std::uint8_t*>(current_.map);
  }
  // The file of the answer just written, sealed so that it no longer changes but through the
  // reader's own mapping, which Release ends before anything else is read; -1 on failure.
  int HandOver(std::size_t size) {
    const long page = ::sysconf(_SC_PAGESIZE);
    const std::size_t kept = (size + page - 1) / page * page;
    handed_ = std::exchange(current_, Memory{});
    const int fd = std::exchange(handed_.fd, -1);
    if (::ftruncate(fd, static_cast<off_t>(kept)) != 0 ||
        ::fcntl(fd, F_ADD_SEALS, F_SEAL_FUTURE_WRITE | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0) {
      ::close(fd);
      Release();
      return -1;
    }
    last_ = kept;
    return fd;
  }
  // Unmapping the answer handed over and getting the next one's memory ready both take a
  // while (milliseconds for a large model), so once the game has the answer a thread of the
  // reader does them, beside the freeing of the library's scene; should that thread not
  // start, the unmapping is done here and the next answer makes its own memory.
  void Recycle() {
    settle();
    if (!ModelReaderProcess::kThreads) {
      Release();
      return;
    }
    try {
      worker_ = std::thread([this, want = next_.fd < 0 ? last_ : 0] {
        Release();
        try {
          if (want > 0) next_ = make(want);
        } catch (const std::bad_alloc&) {
        }
      });
    } catch (const std::system_error&) {
      Release();
    }
  }
  void Release() { drop(handed_); }

 private:
  struct Memory {
    int fd = -1;
    void* map = nullptr;
    std::size_t size = 0;
  };
  void settle() {
    if (worker_.joinable()) worker_.join();
  }
  static Memory make(std::size_t size) {
    Memory m;
    m.fd = ::memfd_create("kvx-model-answer", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (m.fd < 0) throw std::bad_alloc();
    try {
      if (size > 0) {
        grow(m, size);
        populate(m);
      }
    } catch (const std::bad_alloc&) {
      drop(m);
      throw;
    }
    return m;
  }
  // A step at a time, so that the reader's other threads changing their memory map (the
  // library allocating) never wait long behind it.
  static void populate(const Memory& m) {
    constexpr std::size_t kStep = std::size_t{1} << 20;
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    auto* bytes = static_cast<volatile std::uint8_t*>(m.map);
    for (std::size_t at = 0; at < m.size; at += kStep) {
      const std::size_t n = std::min(kStep, m.size - at);
#ifdef MADV_POPULATE_WRITE
      if (::madvise(const_cast<std::uint8_t*>(bytes + at), n, MADV_POPULATE_WRITE) == 0) continue;
#endif
      for (std::size_t i = at; i < at + n; i += page) bytes[i] = 0;
    }
  }
  static void grow(Memory& m, std::size_t want) {
    if (::ftruncate(m.fd, static_cast<off_t>(want)) != 0) throw std::bad_alloc();
    void* p = m.map ? ::mremap(m.map, m.size, want, MREMAP_MAYMOVE)
                    : ::mmap(nullptr, want, PROT_READ | PROT_WRITE, MAP_SHARED, m.fd, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    m.map = p;
    m.size = want;
  }
  static void drop(Memory& m) {
    if (m.map) ::munmap(m.map, m.size);
    if (m.fd >= 0) ::close(m.fd);
    m = Memory{};
  }

  Memory current_, handed_, next_;
  std::size_t last_ = 0;
  std::thread worker_;
};

// A message of some bytes with room for one descriptor beside them.
struct FdMessage {
  FdMessage(void* data, std::size_t size) : io{data, size} {
    m.msg_iov = &io;
    m.msg_iovlen = 1;
    m.msg_control = control;
    m.msg_controllen = sizeof control;
  }
  FdMessage(const FdMessage&) = delete;
  FdMessage& operator=(const FdMessage&) = delete;
  iovec io;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  msghdr m{};
};

// The answer's size, with its memory file passed along.
bool sendAnswer(int socket, std::uint64_t size, int fd) {
  std::uint8_t bytes[9];
  bytes[0] = static_cast<std::uint8_t>(Tag::Answer);
  std::memcpy(bytes + 1, &size, sizeof size);
  FdMessage message(bytes, sizeof bytes);
  msghdr& m = message.m;
  cmsghdr* c = CMSG_FIRSTHDR(&m);
  c->cmsg_level = SOL_SOCKET;
  c->cmsg_type = SCM_RIGHTS;
  c->cmsg_len = CMSG_LEN(sizeof(int));
  std::memcpy(CMSG_DATA(c), &fd, sizeof fd);
  ssize_t n;
  while ((n = ::sendmsg(socket, &m, MSG_NOSIGNAL)) < 0 && errno == EINTR) {
  }
  if (n < 0) return false;
  return static_cast<std::size_t>(n) == sizeof bytes || sendFd(socket, bytes + n, sizeof bytes - static_cast<std::size_t>(n));
}

// Address space a damaged file may make the reader take. (Under the address sanitizer the
// terabytes of shadow it reserved are counted in, so the room above them is the same.)
void limitMemory() {
  rlimit space{};
  if (getrlimit(RLIMIT_AS, &space) != 0) return;
  long pages = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
    std::fclose(statm);
  }
  const rlim_t want = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (rlim_t{2} << 30);
  if (space.rlim_max == RLIM_INFINITY || want < space.rlim_max) space.rlim_cur = want;
  setrlimit(RLIMIT_AS, &space);
}

// The processor time the reader has had, plus one import's worth: the limit counts from now.
void limitTimeOfOneImport() {
  rusage used{};
  rlimit cpu{};
  if (getrusage(RUSAGE_SELF, &used) != 0 || getrlimit(RLIMIT_CPU, &cpu) != 0) return;
  const rlim_t want = static_cast<rlim_t>(used.ru_utime.tv_sec + used.ru_stime.tv_sec) + 1 + kCpuSecondsPerImport;
  cpu.rlim_cur = cpu.rlim_max == RLIM_INFINITY || want < cpu.rlim_max ? want : cpu.rlim_max;
  setrlimit(RLIMIT_CPU, &cpu);
}

std::optional<std::vector<std::uint8_t>> askCompanion(int fd, const std::string& path) {
  std::uint8_t found = 0;
  std::uint64_t size = 0;
  if (!sendValue(fd, Tag::Companion) || !sendText(fd, path) || !receiveFd(fd, &found, 1) || !receiveFd(fd, &size, 8))
    ::_exit(0);  // the game went away
  if (!found) return std::nullopt;
  std::vector<std::uint8_t> bytes(size);
  if (!receiveFd(fd, bytes.data(), bytes.size())) ::_exit(0);
  return bytes;
}

// One request after another until the game closes its end: the file's name and bytes in,
// companions asked for, then the answer's size or an error's description out.
[[noreturn]] void serve(int fd, int request, const ModelReaderProcess::Work& work) {
  AnswerRoom room;
  bool writing = false;
  const ModelReaderProcess::Room roomFn = [&room, &writing, fd](std::size_t n) {
    if (!writing) {
      std::uint8_t bytes[9] = {static_cast<std::uint8_t>(Tag::Writing)};
      if (!sendFd(fd, bytes, sizeof bytes)) ::_exit(0);  // the game went away
      writing = true;
    }
    return room(n);
  };
  const CompanionReader companions = [fd](const std::string& path) { return askCompanion(fd, path); };
  const void* requestMap = nullptr;
  std::size_t requestSize = 0;
  std::string name;
  for (;;) {
    std::uint64_t nameSize = 0, fileSize = 0;
    if (!receiveFd(fd, &nameSize, 8) || !receiveFd(fd, &fileSize, 8)) ::_exit(0);
    name.resize(nameSize);
    if (!receiveFd(fd, name.data(), name.size())) ::_exit(0);
    // The file's bytes are in the request memory, which the game may have grown.
    if (fileSize > requestSize) {
      struct stat st{};
      if (::fstat(request, &st) != 0 || static_cast<std::uint64_t>(st.st_size) < fileSize) ::_exit(0);
      if (requestMap) ::munmap(const_cast<void*>(requestMap), requestSize);
      requestSize = static_cast<std::size_t>(st.st_size);
      requestMap = ::mmap(nullptr, requestSize, PROT_READ, MAP_SHARED, request, 0);
      if (requestMap == MAP_FAILED) ::_exit(0);
    }
    const std::span<const std::uint8_t> file(static_cast<const std::uint8_t*>(requestMap), fileSize);
    limitTimeOfOneImport();
    bool answered = false, sent = false;
    writing = false;
    const std::function<void(std::size_t)> answer = [&](std::size_t size) {
      answered = true;
      const int memory = room.HandOver(size);
      sent = memory >= 0 && sendAnswer(fd, size, memory);
      if (memory >= 0) ::close(memory);
      // From now on, so that the next answer's memory is ready when the game asks again soon.
      room.Recycle();
    };
    std::string error;
    try {
      work(file, name, companions, roomFn, answer);
      if (!answered) error = "the model file \"" + name + "\" cannot be read: the reader gave no answer";
    } catch (const Error& e) {
      error = ToUtf8(e.Description());
    } catch (const std::exception& e) {
      error = "the model file \"" + name + "\" cannot be read: " + e.what();
    }
    if (!answered) sent = sendValue(fd, Tag::Error) && sendText(fd, error);
    if (!sent) ::_exit(0);
  }
}

// A fault inside the library ends the reader and nothing else: the handlers the game (or a
// fuzzer, or a sanitizer) put on the fatal signals would treat it as the game's own crash,
// writing reports and crash files for what the game sees as a refused file. The alternate
// stack those handlers ran on is the game's too.
void defaultFatalSignals() {
  static constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL,  SIGFPE,  SIGABRT, SIGTRAP, SIGSYS, SIGXCPU,
                                     SIGXFSZ, SIGINT, SIGTERM, SIGALRM, SIGUSR1, SIGUSR2, SIGQUIT};
  struct sigaction plain{};
  plain.sa_handler = SIG_DFL;
  sigemptyset(&plain.sa_mask);
  for (const int s : kSignals) ::sigaction(s, &plain, nullptr);
  sigset_t fatal;
  sigemptyset(&fatal);
  for (const int s : kSignals) sigaddset(&fatal, s);
  ::sigprocmask(SIG_UNBLOCK, &fatal, nullptr);
  stack_t none{};
  none.ss_flags = SS_DISABLE;
  ::sigaltstack(&none, nullptr);
  // Nor does a damaged file leave a core file behind.
  const rlimit noCore{0, 0};
  ::setrlimit(RLIMIT_CORE, &noCore);
#ifdef KVX_ADDRESS_SANITIZED
  // The sanitizer ends a process it stops (assimp out of memory, say) through the callback
  // a fuzzer gave it, which would write the input out as the game's crash: in the reader
  // its report goes to the error output and the reader ends, which the game hears of.
  __sanitizer_set_death_callback(nullptr);
#endif
}

// The reader keeps only its own descriptors: a socket or file of the game held open by the
// reader would outlive the game's closing it.
void closeAllBut(int a, int b) {
  const unsigned lo = static_cast<unsigned>(std::min(a, b)), hi = static_cast<unsigned>(std::max(a, b));
  if (lo > 3) ::close_range(3, lo - 1, 0);
  if (hi > lo + 1) ::close_range(lo + 1, hi - 1, 0);
  ::close_range(hi + 1, ~0u, 0);
}

}  // namespace

// --- the game's side ---------------------------------------------------------------------

ModelReaderProcess& ModelReaderProcess::Shared() {
  static ModelReaderProcess process;
  return process;
}

ModelReaderProcess::~ModelReaderProcess() {
  std::lock_guard lock(mutex_);
  if (owner_ == ::getpid()) stop();
  dropRequest();
}

void ModelReaderProcess::End() {
  std::lock_guard lock(mutex_);
  adoptedByFork();
  stop();
}

int ModelReaderProcess::ProcessId() const {
  std::lock_guard lock(mutex_);
  return owner_ == ::getpid() ? pid_ : 0;
}

// A fork of the game inherits the game's reader: it lets go of it (closing its copies of the
// descriptors) and starts its own when it imports.
void ModelReaderProcess::adoptedByFork() {
  if (owner_ == 0 || owner_ == ::getpid()) return;
  forget();
  // The request memory too is the other game's.
  dropRequest();
}

void ModelReaderProcess::dropRequest() {
  if (requestMap_) ::munmap(requestMap_, requestSize_);
  if (request_ >= 0) ::close(request_);
  request_ = -1;
  requestMap_ = nullptr;
  requestSize_ = 0;
}

// The file goes to the reader through memory both map, kept from one import to the next so
// that copying it there touches no new page.
bool ModelReaderProcess::putRequest(std::span<const std::uint8_t> file) {
  if (file.size() > requestSize_) {
    const std::size_t want = std::max<std::size_t>(file.size() + file.size() / 2, std::size_t{1} << 20);
    if (::ftruncate(request_, static_cast<off_t>(want)) != 0) return false;
    void* p = requestMap_ ? ::mremap(requestMap_, requestSize_, want, MREMAP_MAYMOVE)
                          : ::mmap(nullptr, want, PROT_READ | PROT_WRITE, MAP_SHARED, request_, 0);
    if (p == MAP_FAILED) return false;
    requestMap_ = static_cast<std::uint8_t*>(p);
    requestSize_ = want;
  }
  if (!file.empty()) std::memcpy(requestMap_, file.data(), file.size());
  return true;
}

void ModelReaderProcess::forget() {
  if (socket_ >= 0) ::close(socket_);
  owner_ = pid_ = 0;
  socket_ = -1;
}

void ModelReaderProcess::start(const Work& work) {
  if (request_ < 0) request_ = ::memfd_create("kvx-model-request", MFD_CLOEXEC);
  if (request_ < 0) throw std::bad_alloc();
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) throw std::bad_alloc();
  const pid_t game = ::getpid();
  const pid_t child = ::fork();
  if (child == 0) {
    // Ends when the game (the thread that started it) ends, even killed.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != game) ::_exit(0);
    defaultFatalSignals();
    ::signal(SIGPIPE, SIG_IGN);
    closeAllBut(fds[1], request_);
    limitMemory();
    // Memory freed by one import is kept for the next instead of going back to the system
    // and faulting in again, page by page.
    ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
    ::mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
    serve(fds[1], request_, work);
  }
  ::close(fds[1]);
  if (child < 0) {
    ::close(fds[0]);
    throw std::bad_alloc();
  }
  owner_ = game;
  pid_ = child;
  socket_ = fds[0];
}

void ModelReaderProcess::stop() {
  if (pid_ == 0) return;
  ::kill(pid_, SIGKILL);
  while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
  }
  forget();
}

void ModelReaderProcess::fail(const std::string& shown, const std::string& why) {
  // How the reader ended says what happened, when it did end.
  std::string reason = why;
  int status = 0;
  ::kill(pid_, SIGKILL);
  pid_t got;
  while ((got = ::waitpid(pid_, &status, 0)) < 0 && errno == EINTR) {
  }
  if (got == pid_ && WIFSIGNALED(status) && WTERMSIG(status) != SIGKILL)
    reason = "the reader failed on it (signal " + std::to_string(WTERMSIG(status)) + ")";
  forget();
  ThrowError(ErrorNumber::InvalidFileFormat, "the model file \"" + shown + "\" cannot be read: " + reason);
}

bool ModelReaderProcess::sendAll(const void* data, std::size_t size) const { return sendFd(socket_, data, size); }

// Waits for the reader's next bytes no longer than a stuck reader would take. A thread put to
// sleep wakes a while after they came (up to 2 ms on a busy machine), so when they are due
// soon (the rest of a message, an answer being written) the game first looks again and
// again, giving the processor to anyone else who wants it in between, and sleeps only after
// that; it does not while the library reads, which would take a processor from the reader.
bool ModelReaderProcess::readable(bool soon) const {
  pollfd p{socket_, POLLIN, 0};
  int n = 0;
  const auto until = std::chrono::steady_clock::now() + kLookingTime;
  while (soon && ((n = ::poll(&p, 1, 0)) == 0 || (n < 0 && errno == EINTR))) {
    if (std::chrono::steady_clock::now() >= until) break;
    ::sched_yield();
  }
  if (n != 0) return n > 0;
  // A second at a time, so that a reader that sleeps without working is found in seconds.
  int idle = 0;
  for (int waited = 0; waited < kQuietLimitMs; waited += kStuckStepMs) {
    while ((n = ::poll(&p, 1, kStuckStepMs)) < 0 && errno == EINTR) {
    }
    if (n != 0) return n > 0;
    idle = stuck() ? idle + 1 : 0;
    if (idle >= kStuckSteps) throw Stuck{};
  }
  return false;
}

// Whether the reader sleeps and has used no processor time since the last look: read from
// /proc, where a process's times are those of all its threads.
bool ModelReaderProcess::stuck() const {
  static thread_local std::pair<pid_t, unsigned long long> last{0, 0};
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid_));
  std::FILE* f = std::fopen(path, "r");
  if (f == nullptr) return false;
  char text[1024] = {};
  const std::size_t got = std::fread(text, 1, sizeof text - 1, f);
  std::fclose(f);
  text[got] = '\0';
  // The fields after the name, which may itself hold spaces and brackets.
  const char* after = std::strrchr(text, ')');
  char state = 0;
  unsigned long long user = 0, system = 0;
  if (after == nullptr ||
      std::sscanf(after + 1, " %c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &state, &user, &system) != 3)
    return false;
  const unsigned long long used = user + system;
  const bool same = last.first == pid_ && last.second == used;
  last = {pid_, used};
  return same && state == 'S';
}

bool ModelReaderProcess::receiveAll(void* data, std::size_t size) const {
  return readable(true) && receiveFd(socket_, data, size);
}

// The tag of the reader's next message, and the memory file that came with it (or -1).
bool ModelReaderProcess::receiveTag(std::uint8_t& tag, int& fd, bool soon) const {
  fd = -1;
  if (!readable(soon)) return false;
  FdMessage message(&tag, 1);
  msghdr& m = message.m;
  ssize_t got;
  while ((got = ::recvmsg(socket_, &m, MSG_CMSG_CLOEXEC)) < 0 && errno == EINTR) {
  }
  for (cmsghdr* c = CMSG_FIRSTHDR(&m); c; c = CMSG_NXTHDR(&m, c))
    if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS && c->cmsg_len == CMSG_LEN(sizeof(int)))
      std::memcpy(&fd, CMSG_DATA(c), sizeof fd);
  return got == 1;
}

// The answer's memory file mapped privately: the faces' storage from now on, which the mesh
// may change (copies of the pages it changes) and the reader cannot (the file is sealed).
std::shared_ptr<void> ModelReaderProcess::mapAnswer(int fd, std::size_t size, const std::string& shown) {
  constexpr int kSeals = F_SEAL_FUTURE_WRITE | F_SEAL_SHRINK | F_SEAL_GROW;
  struct stat st{};
  if (size == 0 || (::fcntl(fd, F_GET_SEALS) & kSeals) != kSeals || ::fstat(fd, &st) != 0 ||
      static_cast<std::uint64_t>(st.st_size) < size) {
    ::close(fd);
    fail(shown, "the reader's answer was cut short");
  }
  const std::size_t length = static_cast<std::size_t>(st.st_size);
  void* p = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0);
  ::close(fd);
  if (p == MAP_FAILED) fail(shown, "the reader's answer could not be seen");
  return std::shared_ptr<void>(p, [length](void* at) { ::munmap(at, length); });
}

void ModelReaderProcess::Run(std::span<const std::uint8_t> file, const std::string& name, const std::string& shown,
                             const CompanionReader& companions, const Work& work, const Take& take) {
  std::lock_guard lock(mutex_);
  for (int attempt = 0;; ++attempt) {
    try {
      runOnce(file, name, shown, companions, work, take);
      return;
    } catch (const Stuck&) {
      stop();
      if (attempt > 0) ThrowError(ErrorNumber::InvalidFileFormat, "the model file \"" + shown + "\" cannot be read: the reader was stuck");
    }
  }
}

void ModelReaderProcess::runOnce(std::span<const std::uint8_t> file, const std::string& name, const std::string& shown,
                                 const CompanionReader& companions, const Work& work, const Take& take) {
  adoptedByFork();
  const std::uint64_t head[2] = {name.size(), file.size()};
  auto request = [&] { return putRequest(file) && sendAll(head, sizeof head) && sendAll(name.data(), name.size()); };
  // A reader that ended between imports (its thread gone, say) is replaced once.
  bool sent = false;
  for (int attempt = 0; attempt < 2 && !sent; ++attempt) {
    if (pid_ != 0 && ::waitpid(pid_, nullptr, WNOHANG) != 0) stop();
    if (pid_ == 0) {
      try {
        start(work);
      } catch (const std::bad_alloc&) {
        ThrowError(ErrorNumber::InvalidFileFormat, "the model file \"" + shown + "\" cannot be read: no reading process could be started");
      }
    }
    sent = request();
    if (!sent && attempt == 0) stop();
  }
  if (!sent) fail(shown, "the reader stopped on it (it ran out of memory or time)");
  bool writing = false;  // the reader has said it writes its answer
  for (;;) {
    std::uint8_t tagByte = 0;
    int fd = -1;
    std::uint64_t size = 0;
    const bool heard = receiveTag(tagByte, fd, writing);
    const Tag tag = static_cast<Tag>(tagByte);
    if (fd >= 0 && (!heard || tag != Tag::Answer)) ::close(fd), fd = -1;
    if (!heard || !receiveAll(&size, 8)) {
      if (fd >= 0) ::close(fd);
      fail(shown, "the reader stopped on it (it ran out of memory or time)");
    }
    if (tag == Tag::Answer) {
      if (fd < 0) fail(shown, "the reader's answer was cut short");
      std::shared_ptr<void> memory = mapAnswer(fd, size, shown);
      const std::span<std::uint8_t> answer(static_cast<std::uint8_t*>(memory.get()), size);
      try {
        take(answer, std::move(memory));
      } catch (...) {
        stop();  // an answer that does not hold together comes from a reader gone wrong
        throw;
      }
      return;
    }
    if (tag == Tag::Writing) {
      writing = true;
      continue;
    }
    if (size > (std::uint64_t{1} << 20)) fail(shown, "the reader's message was too long");
    std::string text(size, '\0');
    if (!receiveAll(text.data(), text.size())) fail(shown, "the reader stopped on it (it ran out of memory or time)");
    if (tag == Tag::Error) {
      // A refusal may leave the reader's memory in any state: the next import gets a new one.
      stop();
      ThrowError(ErrorNumber::InvalidFileFormat, text);
    }
    if (tag != Tag::Companion) fail(shown, "the reader sent something unknown");
    std::optional<std::vector<std::uint8_t>> bytes;
    // On an error of the companion reader, the reader waits for an answer it will not get.
    try {
      bytes = companions ? companions(text) : std::nullopt;
    } catch (const Error& e) {
      stop();
      ThrowError(ErrorNumber::InvalidFileFormat, "the model file \"" + shown + "\" cannot be read: " + ToUtf8(e.Description()));
    } catch (...) {
      stop();
      throw;
    }
    const std::uint8_t found = bytes ? 1 : 0;
    const std::uint64_t length = bytes ? bytes->size() : 0;
    if (!sendAll(&found, 1) || !sendAll(&length, 8) || (bytes && !sendAll(bytes->data(), bytes->size())))
      fail(shown, "the reader stopped on it (it ran out of memory or time)");
  }
}

}  // namespace kvx::scene

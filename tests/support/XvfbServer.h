// Tools of the real-window tests: finding a program on the PATH, running a command, and an
// X server of the test's own (Xvfb on a display number it picks itself, -displayfd) that is
// waited for within a bounded time and ended with the test suite.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace kvx::test {

inline std::string findTool(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= dirs.size()) {
    const std::size_t end = dirs.find(':', start);
    const std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
    const std::string full = dir + "/" + name;
    if (!dir.empty() && access(full.c_str(), X_OK) == 0) return full;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return {};
}

// Runs a command with the test's X display; true when it exits with 0.
inline bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

class XServer {
 public:
  // Starts Xvfb and waits at most 20 s for it to name its display; empty on failure.
  bool Start(const std::string& xvfb) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      const int devnull = open("/dev/null", O_WRONLY);
      if (devnull >= 0) {
        dup2(devnull, 1);
        dup2(devnull, 2);
      }
      const std::string fd = std::to_string(fds[1]);
      execl(xvfb.c_str(), "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
            static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    if (pid_ < 0) {
      close(fds[0]);
      return false;
    }
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd p{fds[0], POLLIN, 0};
      if (poll(&p, 1, 500) <= 0) continue;
      char c = 0;
      if (read(fds[0], &c, 1) != 1) break;
      if (c == '\n') break;
      number.push_back(c);
    }
    close(fds[0]);
    if (number.empty()) return false;
    display_ = ":" + number;
    return true;
  }
  ~XServer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& Display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// What a real-window test suite shares: the tools it drives the X server with and the
// server itself, started once for the suite. After Start, SDL's video goes to that server.
class XvfbSession {
 public:
  void Start() {
    xvfb = findTool("Xvfb");
    xdotool = findTool("xdotool");
    import = findTool("import");
    if (ToolsMissing()) return;
    server_ = new XServer;
    if (!server_->Start(xvfb)) return;
    setenv("DISPLAY", server_->Display().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
  }
  void Stop() {
    delete server_;
    server_ = nullptr;
  }
  bool ToolsMissing() const { return xvfb.empty() || xdotool.empty() || import.empty(); }
  bool Started() const { return server_ && !server_->Display().empty(); }
  const std::string& Display() const { return server_->Display(); }
  // Runs xdotool with the arguments; true when it succeeds.
  bool Xdotool(const std::string& args) const { return run(xdotool + " " + args); }
  // The whole X screen as the bytes of a PNG file, which is kept at pngFile; empty when the
  // capture fails.
  std::vector<unsigned char> Capture(const std::string& pngFile) const {
    if (!run(import + " -display " + Display() + " -window root png:" + pngFile)) return {};
    std::ifstream f(pngFile, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(f), {});
  }

  std::string xvfb, xdotool, import;

 private:
  XServer* server_ = nullptr;
};

// Renderers widen 5-6-5 to the screen's 8 bits in their own ways (63 may become 252 to 255):
// a captured pixel matches a packed R + 256G + 65536B colour within half a 5-bit step on each
// channel.
inline bool NearScreenColour(std::uint32_t got, long want) {
  for (int shift = 0; shift < 24; shift += 8) {
    const int g = static_cast<int>((got >> shift) & 255);
    const int w = static_cast<int>((static_cast<std::uint32_t>(want) >> shift) & 255);
    if (g - w > 4 || w - g > 4) return false;
  }
  return true;
}

}  // namespace kvx::test

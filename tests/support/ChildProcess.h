// A program the test starts with fork and exec, its standard output read through a pipe and
// its standard error, when asked, written to a file; ended with SIGKILL if still running
// when the object goes. For the tests that run the game as a player does.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace kvx::test {

class ChildProcess {
 public:
  using Clock = std::chrono::steady_clock;

  // env: "NAME=value" entries added to the environment; errPath: where the standard error
  // goes (inherited when empty).
  bool Start(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
             const std::string& errPath = "") {
    int fds[2];
    if (pipe(fds) != 0) return false;
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      dup2(fds[1], 1);
      if (!errPath.empty()) {
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (err >= 0) dup2(err, 2);
      }
      for (const auto& e : env) putenv(const_cast<char*>(e.c_str()));
      std::vector<char*> args;
      for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      execv(args[0], args.data());
      _exit(127);
    }
    close(fds[1]);
    out_ = fds[0];
    return pid_ > 0;
  }
  // Reads what has arrived within `wait`; false at the end of the output.
  bool Read(std::string& into, std::chrono::milliseconds wait) {
    pollfd p{out_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(wait.count())) <= 0) return true;
    char buf[4096];
    const ssize_t n = read(out_, buf, sizeof buf);
    if (n <= 0) return false;
    into.append(buf, static_cast<std::size_t>(n));
    return true;
  }
  // Everything it writes until it closes its output, at most `limit`.
  std::string ReadAll(std::chrono::seconds limit) {
    std::string out;
    for (const auto end = Clock::now() + limit; Clock::now() < end && Read(out, std::chrono::milliseconds(200));) {
    }
    return out;
  }
  // The exit status, or -1 when it did not exit within `limit` (or died of a signal).
  int Wait(std::chrono::seconds limit) {
    const auto end = Clock::now() + limit;
    while (Clock::now() < end) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
  }
  void Kill() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
  }
  ~ChildProcess() {
    Kill();
    if (out_ >= 0) close(out_);
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
};

}  // namespace kvx::test

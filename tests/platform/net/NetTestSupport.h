// Loopback helpers for the network tests: a bounded pump loop, and a plain blocking peer
// whose reads time out, so that no test can hang.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "core/MessagePump.h"
#include "core/Types.h"
#include "platform/net/StreamSocket.h"

namespace kvx::nettest {

// Runs message passes until `done` holds, at most `passes` times and 20 s of real time.
inline bool PumpUntil(const std::function<bool()>& done, int passes = 20000) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (int i = 0; i < passes && std::chrono::steady_clock::now() < give_up; ++i) {
    if (done()) return true;
    MessagePump::ProcessPendingMessages();
    if (done()) return true;
    StreamSocket::WaitForActivity(0.005);
  }
  return done();
}

inline void Pump(int passes = 20) {
  for (int i = 0; i < passes; ++i) {
    MessagePump::ProcessPendingMessages();
    StreamSocket::WaitForActivity(0.001);
  }
}

inline sockaddr_in Loopback(Long port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

inline void SetTimeouts(int fd) {
  timeval tv{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

inline Long BoundPort(int fd) {
  sockaddr_in a{};
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  return ntohs(a.sin_port);
}

// A blocking TCP endpoint on 127.0.0.1 (reads and writes give up after 5 s).
class RawPeer {
 public:
  RawPeer() = default;
  explicit RawPeer(int fd) : fd_(fd) { SetTimeouts(fd_); }
  RawPeer(RawPeer&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  RawPeer& operator=(RawPeer&& o) noexcept {
    std::swap(fd_, o.fd_);
    return *this;
  }
  ~RawPeer() { Close(); }

  // Starts connecting; the non-blocking side completes it while the test pumps.
  static RawPeer ConnectTo(Long port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in a = Loopback(port);
    ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    const int flags = ::fcntl(fd, F_GETFL);
    ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return RawPeer(fd);
  }

  bool Write(const std::vector<Byte>& bytes) const {
    return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
  }
  // Reads exactly n bytes, or fewer when the peer closes or 5 s pass.
  std::vector<Byte> Read(std::size_t n) const {
    std::vector<Byte> got(n);
    std::size_t have = 0;
    while (have < n) {
      const ssize_t r = ::recv(fd_, got.data() + have, n - have, 0);
      if (r <= 0) break;
      have += static_cast<std::size_t>(r);
    }
    got.resize(have);
    return got;
  }
  // True when the peer has closed: a read returns end of stream.
  bool SeesClose() const {
    Byte b;
    return ::recv(fd_, &b, 1, 0) == 0;
  }
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int Fd() const { return fd_; }

 private:
  int fd_ = -1;
};

// True when nobody listens on the loopback port: a connection there is refused.
inline bool ConnectRefused(Long port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a = Loopback(port);
  const bool refused = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 && errno == ECONNREFUSED;
  ::close(fd);
  return refused;
}

// A blocking listener on 127.0.0.1 and a port the system picks.
class RawListener {
 public:
  RawListener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = Loopback(0);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd_, 8);
    SetTimeouts(fd_);
  }
  ~RawListener() { ::close(fd_); }
  Long Port() const { return BoundPort(fd_); }
  // Takes a connection that has completed (the kernel completes it without our accept).
  RawPeer Accept() const { return RawPeer(::accept(fd_, nullptr, nullptr)); }

 private:
  int fd_ = -1;
};

// A port bound on loopback with nobody listening: connections to it are refused.
class DeadPort {
 public:
  DeadPort() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = Loopback(0);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
  }
  ~DeadPort() { ::close(fd_); }
  Long Port() const { return BoundPort(fd_); }

 private:
  int fd_ = -1;
};

}  // namespace kvx::nettest

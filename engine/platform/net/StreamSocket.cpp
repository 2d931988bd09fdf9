#include "platform/net/StreamSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <utility>

#include "core/Error.h"
#include "core/StringUtil.h"

namespace kvx {

namespace {

// One read pass takes at most this much, so that a fast sender cannot keep one pass of
// the pump (and the engine cycle around it) from ending.
constexpr std::size_t kMaxReadPerPass = 4u << 20;
// Received bytes nobody reads stay in the kernel beyond this, so TCP slows the sender
// instead of our memory growing.
constexpr std::size_t kMaxUnread = 16u << 20;
// One read takes up to this much, so that what a peer's pass sent usually comes in one
// system call and one piece (a quarter of this cost large messages a tenth of their rate).
constexpr std::size_t kReadChunk = 1u << 20;

struct Registry {
  std::vector<StreamSocket*> open;
  std::vector<StreamSocket*> unsent;  // output queued since their last flush
  std::unordered_map<Long, int> requests;  // accepted by the system, not yet by a control
  Long nextRequest = 0;
  std::string listenAddress;
};
Registry& registry() {
  static Registry r;
  return r;
}

std::string errorText(int err) { return std::strerror(err); }

[[noreturn]] void fail(Long number, const std::string& text) { ThrowError(number, text); }

Long numberFor(int err) {
  switch (err) {
    case EADDRINUSE:
      return StreamSocket::kErrAddressInUse;
    case ECONNRESET:
    case EPIPE:
      return StreamSocket::kErrConnectionReset;
    case ECONNREFUSED:
      return StreamSocket::kErrConnectionRefused;
    default:
      return StreamSocket::kErrSocketFailure;
  }
}

void closeFd(int fd) {
  if (fd >= 0) ::close(fd);
}

String addressText(const sockaddr_storage& ss) {
  char text[INET6_ADDRSTRLEN] = {};
  if (ss.ss_family == AF_INET) {
    ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(ss).sin_addr, text, sizeof text);
  } else if (ss.ss_family == AF_INET6) {
    const auto& a6 = reinterpret_cast<const sockaddr_in6&>(ss);
    if (IN6_IS_ADDR_V4MAPPED(&a6.sin6_addr)) {
      ::inet_ntop(AF_INET, &a6.sin6_addr.s6_addr[12], text, sizeof text);
    } else {
      ::inet_ntop(AF_INET6, &a6.sin6_addr, text, sizeof text);
    }
  }
  return FromUtf8(text);
}

Long boundPort(int fd) {
  sockaddr_storage ss{};
  socklen_t len = sizeof ss;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&ss), &len) != 0) return 0;
  if (ss.ss_family == AF_INET) return ntohs(reinterpret_cast<sockaddr_in&>(ss).sin_port);
  if (ss.ss_family == AF_INET6) return ntohs(reinterpret_cast<sockaddr_in6&>(ss).sin6_port);
  return 0;
}

void configureConnected(int fd) {
  // The output queue already gathers what a pass sends into one write; the kernel waiting
  // for more would only delay it.
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

}  // namespace

StreamSocket::~StreamSocket() { Close(); }

void StreamSocket::SetRemotePort(Long port) {
  if (port < 0 || port > 65535) fail(kErrInvalidArg, "The port must be between 0 and 65535");
  remotePort_ = port;
}

void StreamSocket::SetLocalPort(Long port) {
  if (port < 0 || port > 65535) fail(kErrInvalidArg, "The port must be between 0 and 65535");
  localPort_ = port;
}

void StreamSocket::SetListenAddress(std::string address) { registry().listenAddress = std::move(address); }

void StreamSocket::openFd(int fd, Status status) {
  fd_ = fd;
  status_ = status;
  auto& open = registry().open;
  if (std::find(open.begin(), open.end(), this) == open.end()) open.push_back(this);
  MessagePump::Register(this);
}

void StreamSocket::Close() noexcept {
  auto& reg = registry();
  for (Long id : pendingRequests_) {
    auto it = reg.requests.find(id);
    if (it != reg.requests.end()) {
      closeFd(it->second);
      reg.requests.erase(it);
    }
  }
  pendingRequests_.clear();
  candidates_.clear();
  holdingBack_ = false;
  if (status_ == Status::Connected || status_ == Status::PeerClosed) {
    blocked_ = false;  // whatever the system takes now is not lost
    flush(true);
  }
  closeFd(fd_);
  fd_ = -1;
  status_ = Status::Closed;
  out_.clear();
  outHead_ = 0;
  blocked_ = false;
  corked_ = false;
  unsent_ = false;
  brokenError_ = 0;
  connectError_ = 0;
  std::erase(reg.open, this);
  std::erase(reg.unsent, this);
  MessagePump::Unregister(this);
}

void StreamSocket::Connect() {
  if (status_ != Status::Closed) fail(kErrBadState, "Connect needs a closed socket");
  if (remoteHost_.empty()) fail(kErrHostNotFound, "No remote host to connect to");
  const std::string host = ToUtf8(remoteHost_);
  const std::string port = std::to_string(remotePort_);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const int rc = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &found);
  if (rc != 0 || !found) fail(kErrHostNotFound, "Host not found: " + host + " (" + ::gai_strerror(rc) + ")");
  candidates_.clear();
  for (addrinfo* a = found; a; a = a->ai_next) {
    const auto* p = reinterpret_cast<const Byte*>(a->ai_addr);
    candidates_.emplace_back(p, p + a->ai_addrlen);
  }
  ::freeaddrinfo(found);
  std::reverse(candidates_.begin(), candidates_.end());  // tried from the back
  in_.clear();
  inHead_ = 0;
  startConnect();
}

// Tries the remaining addresses in turn until one is connecting; reports the last failure
// when none is left.
void StreamSocket::startConnect() {
  int lastError = ECONNREFUSED;
  while (!candidates_.empty()) {
    std::vector<Byte> addr = std::move(candidates_.back());
    candidates_.pop_back();
    const auto* sa = reinterpret_cast<const sockaddr*>(addr.data());
    const int fd = ::socket(sa->sa_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
      lastError = errno;
      continue;
    }
    if (::connect(fd, sa, static_cast<socklen_t>(addr.size())) == 0 || errno == EINPROGRESS) {
      openFd(fd, Status::Connecting);
      return;
    }
    lastError = errno;
    closeFd(fd);
  }
  failConnection(lastError);
}

void StreamSocket::finishConnect() {
  int err = 0;
  socklen_t len = sizeof err;
  ::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &err, &len);
  if (err != 0) {
    closeFd(fd_);
    fd_ = -1;
    status_ = Status::Closed;
    if (!candidates_.empty()) {
      startConnect();
      return;
    }
    failConnection(err);
    return;
  }
  configureConnected(fd_);
  localPort_ = boundPort(fd_);
  status_ = Status::Connected;
  Connected.Raise();
}

// The failure is reported by the next message pass, also when every address failed inside
// Connect itself: events come from the pump only.
void StreamSocket::failConnection(int err) {
  Close();
  connectError_ = err;
  MessagePump::Register(this);
}

void StreamSocket::Listen() {
  if (status_ != Status::Closed) fail(kErrBadState, "Listen needs a closed socket");
  const std::string& bindTo = registry().listenAddress;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICHOST;
  addrinfo* found = nullptr;
  const std::string port = std::to_string(localPort_);
  // Without an address, prefer one IPv6 socket that also takes IPv4 (dual stack).
  if (bindTo.empty()) hints.ai_family = AF_INET6;
  int rc = ::getaddrinfo(bindTo.empty() ? nullptr : bindTo.c_str(), port.c_str(), &hints, &found);
  if (rc != 0 && bindTo.empty()) {
    hints.ai_family = AF_INET;
    rc = ::getaddrinfo(nullptr, port.c_str(), &hints, &found);
  }
  if (rc != 0 || !found) fail(kErrInvalidArg, "Cannot listen on " + bindTo + ": " + ::gai_strerror(rc));
  int err = 0;
  for (addrinfo* a = found; a; a = a->ai_next) {
    const int fd = ::socket(a->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
      err = errno;
      continue;
    }
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (a->ai_family == AF_INET6 && bindTo.empty()) {
      int zero = 0;
      ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &zero, sizeof zero);
    }
    if (::bind(fd, a->ai_addr, a->ai_addrlen) == 0 && ::listen(fd, SOMAXCONN) == 0) {
      ::freeaddrinfo(found);
      localPort_ = boundPort(fd);
      openFd(fd, Status::Listening);
      return;
    }
    err = errno;
    closeFd(fd);
  }
  ::freeaddrinfo(found);
  if (err == EADDRINUSE) fail(kErrAddressInUse, "Address in use: port " + port);
  fail(numberFor(err), "Cannot listen on port " + port + ": " + errorText(err));
}

void StreamSocket::Accept(Long requestId) {
  if (status_ != Status::Closed) fail(kErrBadState, "Accept needs a closed socket");
  auto& reg = registry();
  auto it = reg.requests.find(requestId);
  if (it == reg.requests.end()) fail(kErrInvalidArg, "No pending connection request " + std::to_string(requestId));
  const int fd = it->second;
  reg.requests.erase(it);
  for (StreamSocket* s : reg.open) std::erase(s->pendingRequests_, requestId);
  configureConnected(fd);
  in_.clear();
  inHead_ = 0;
  openFd(fd, Status::Connected);
  localPort_ = boundPort(fd);
}

void StreamSocket::requireConnected() const {
  if (status_ != Status::Connected) {
    fail(kErrBadState,
         "Wrong protocol or connection state for the requested transaction or request: the socket is not connected");
  }
}

void StreamSocket::SendLong(Long value) {
  requireConnected();
  const auto v = static_cast<std::uint32_t>(value);
  const Byte le[4] = {static_cast<Byte>(v), static_cast<Byte>(v >> 8), static_cast<Byte>(v >> 16),
                      static_cast<Byte>(v >> 24)};
  queue(le);
}

void StreamSocket::SendBytes(std::span<const Byte> bytes) {
  requireConnected();
  if (blocked_ || brokenError_ != 0 || BytesQueued() + bytes.size() < kSendThreshold) {
    queue(bytes);
    return;
  }
  // Enough for full segments: the queue and these bytes go out now, these without a copy.
  // The last partial segment is held for what follows; the next pass pushes it.
  const std::size_t sent = write(bytes, true);
  queue(bytes.subspan(sent));
}

void StreamSocket::queue(std::span<const Byte> bytes) {
  out_.insert(out_.end(), bytes.begin(), bytes.end());
  if (!unsent_ && (BytesQueued() > 0 || corked_)) {
    unsent_ = true;
    registry().unsent.push_back(this);
  }
}

// One system call for the queue and `extra` after it; returns how many bytes of `extra`
// went out. Fewer than offered means the system has no room: writing resumes from the pump
// when it has. A failure is kept for the message pump to report, so that events are raised
// from the pump only, never from inside a Send.
std::size_t StreamSocket::write(std::span<const Byte> extra, bool more) {
  if (fd_ < 0 || brokenError_ != 0) return 0;
  iovec parts[2] = {{out_.data() + outHead_, BytesQueued()}, {const_cast<Byte*>(extra.data()), extra.size()}};
  msghdr msg{};
  msg.msg_iov = BytesQueued() > 0 ? parts : parts + 1;
  msg.msg_iovlen = BytesQueued() > 0 ? 2 : 1;
  const std::size_t offered = BytesQueued() + extra.size();
  if (offered == 0) return 0;
  ssize_t n;
  do {
    n = ::sendmsg(fd_, &msg, MSG_NOSIGNAL | MSG_DONTWAIT | (more ? MSG_MORE : 0));
  } while (n < 0 && errno == EINTR);
  if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) brokenError_ = errno;
  const auto done = static_cast<std::size_t>(std::max<ssize_t>(n, 0));
  if (done < offered) blocked_ = true;
  if (done > 0) corked_ = more;  // a write without MSG_MORE pushes what was held back before it too
  const std::size_t fromQueue = std::min(done, BytesQueued());
  outHead_ += fromQueue;
  if (outHead_ == out_.size()) {
    out_.clear();
    outHead_ = 0;
  } else if (outHead_ > out_.size() / 2) {
    out_.erase(out_.begin(), out_.begin() + static_cast<std::ptrdiff_t>(outHead_));
    outHead_ = 0;
  }
  return done - fromQueue;
}

// Hands the queue to the system as far as it takes it now. `push` sends the last partial
// segment too, also one held back by an earlier write.
void StreamSocket::flush(bool push) {
  if (fd_ < 0 || brokenError_ != 0) return;
  if (!blocked_ && BytesQueued() > 0) write({}, !push);
  if (push && corked_ && BytesQueued() == 0) {
    // Setting TCP_NODELAY (already set) sends what the kernel holds back for more.
    int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    corked_ = false;
  }
}

// Flushes every control that has output queued since its last flush, so that a send made
// anywhere before a control's turn in a pass (a handler of another control's event
// included) leaves in that pass.
void StreamSocket::flushUnsent() noexcept {
  auto& unsent = registry().unsent;
  for (StreamSocket* s : unsent) {
    s->unsent_ = false;
    s->flush(true);
  }
  unsent.clear();
}

void StreamSocket::connectionLost(int err) {
  status_ = Status::PeerClosed;
  // A SocketError handler that closed or reused the control has had the last word.
  const auto stillLost = [this] { return status_ == Status::PeerClosed; };
  if (err != 0 &&
      !SocketError.RaiseThenCheck(stillLost, numberFor(err), FromUtf8("Connection lost: " + errorText(err)))) {
    return;
  }
  PeerClosed.Raise();
}

std::size_t StreamSocket::ReadInto(ByteBuffer& to, std::size_t maxBytes) {
  const std::size_t n = std::min(maxBytes, BytesReceived());
  if (to.empty() && inHead_ == 0 && n == in_.size()) {
    to.swap(in_);  // everything to an empty destination: hand the storage over
    return n;
  }
  to.insert(to.end(), in_.begin() + static_cast<std::ptrdiff_t>(inHead_),
            in_.begin() + static_cast<std::ptrdiff_t>(inHead_ + n));
  inHead_ += n;
  if (inHead_ == in_.size()) {
    in_.clear();
    inHead_ = 0;
  }
  return n;
}

short StreamSocket::pollEvents() const noexcept {
  switch (status_) {
    case Status::Listening:
      return POLLIN;
    case Status::Connecting:
      return POLLOUT;
    case Status::Connected: {
      short e = BytesReceived() < kMaxUnread ? POLLIN : 0;
      if (BytesQueued() > 0) e |= POLLOUT;
      return e;
    }
    default:
      return 0;
  }
}

void StreamSocket::PumpMessages() {
  Ref<StreamSocket> keep(this);  // handlers may drop the last reference
  flushUnsent();
  pumpOwn();
  flushUnsent();  // what this control's handlers sent
}

void StreamSocket::pumpOwn() {
  if (connectError_ != 0) {
    const int err = std::exchange(connectError_, 0);
    MessagePump::Unregister(this);
    SocketError.Raise(numberFor(err), FromUtf8("Cannot connect to " + ToUtf8(remoteHost_) + ": " + errorText(err)));
    return;
  }
  if (fd_ < 0) return;
  if (status_ == Status::Connected && brokenError_ != 0) {
    connectionLost(brokenError_);
    return;
  }
  pollfd p{fd_, pollEvents(), 0};
  if (p.events == 0 || ::poll(&p, 1, 0) <= 0 || p.revents == 0) return;
  switch (status_) {
    case Status::Listening:
      acceptPending();
      break;
    case Status::Connecting:
      finishConnect();
      break;
    case Status::Connected:
      if (p.revents & POLLOUT) {
        blocked_ = false;
        flush(true);
      }
      if (p.revents & (POLLIN | POLLHUP | POLLERR)) receive();
      if (status_ == Status::Connected && brokenError_ != 0) connectionLost(brokenError_);
      break;
    default:
      break;
  }
}

void StreamSocket::acceptPending() {
  auto& reg = registry();
  for (;;) {
    const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;  // nothing more waits (or the request vanished)
    const Long id = ++reg.nextRequest;
    reg.requests.emplace(id, fd);
    pendingRequests_.push_back(id);
    if (!ConnectionRequest.RaiseThenCheck([this] { return status_ == Status::Listening; }, id)) return;
  }
}

void StreamSocket::receive() {
  // Bytes already read go before new ones are stored, so that a reader taking a little at
  // a time does not make the storage grow without end.
  if (inHead_ > 0 && inHead_ >= in_.size() / 2) {
    in_.erase(in_.begin(), in_.begin() + static_cast<std::ptrdiff_t>(inHead_));
    inHead_ = 0;
  }
  std::size_t got = 0;
  bool closed = false;
  int err = 0;
  while (got < kMaxReadPerPass && BytesReceived() < kMaxUnread) {
    const std::size_t before = in_.size();
    in_.resize(before + kReadChunk);  // uninitialised: the system writes it
    const ssize_t n = ::recv(fd_, in_.data() + before, kReadChunk, MSG_DONTWAIT);
    in_.resize(before + static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
    if (n > 0) {
      got += static_cast<std::size_t>(n);
      if (static_cast<std::size_t>(n) < kReadChunk) break;
      continue;
    }
    if (n == 0) {
      closed = true;
    } else if (errno == EINTR) {
      continue;
    } else if (errno != EAGAIN && errno != EWOULDBLOCK) {
      err = errno;
      closed = true;
    }
    break;
  }
  if (got > 0) {
    if (!DataArrival.RaiseThenCheck([this] { return status_ == Status::Connected; }, BytesReceived())) return;
  }
  if (closed) connectionLost(err);
}

String StreamSocket::LocalIP() const {
  if (fd_ >= 0 && status_ != Status::Listening) {
    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&ss), &len) == 0) return addressText(ss);
  }
  ifaddrs* list = nullptr;
  String found = u"127.0.0.1";
  if (::getifaddrs(&list) == 0) {
    for (ifaddrs* i = list; i; i = i->ifa_next) {
      if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
      const auto& a = reinterpret_cast<const sockaddr_in&>(*i->ifa_addr);
      if ((ntohl(a.sin_addr.s_addr) >> 24) == 127) continue;
      sockaddr_storage ss{};
      std::memcpy(&ss, &a, sizeof a);
      found = addressText(ss);
      break;
    }
    ::freeifaddrs(list);
  }
  return found;
}

void StreamSocket::WaitForActivity(double seconds) {
  if (!(seconds > 0)) return;
  if (!registry().unsent.empty()) return;  // the next pass sends
  std::vector<pollfd> fds;
  for (StreamSocket* s : registry().open) {
    if (s->holdingBack_ || s->BytesReceived() > 0) return;  // the next pass has work to do
    if (s->fd_ >= 0 && s->pollEvents() != 0) fds.push_back(pollfd{s->fd_, s->pollEvents(), 0});
  }
  const int ms = static_cast<int>(std::ceil(std::min(seconds, 1.0) * 1000));
  ::poll(fds.data(), fds.size(), ms);
}

}  // namespace kvx

// engine/net: TCP stream sockets. StreamSocket is the platform control (non-blocking POSIX
// sockets, IPv4 and IPv6, driven by the engine's message pump); NetSocketClass carries
// length-prefixed messages over it; ServerClass is the declared server object. Depends on
// engine/core and engine/storage.
//
// StreamSocket behaves like the stream-socket controls of windowed platforms: operations
// return at once, and what happens later (the connection is made, a request arrives, data
// arrives, the peer closes, an error) is delivered as an event while the message pump runs.
// Errors carry the numbers those controls used (see the constants below).
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "core/Event.h"
#include "core/MessagePump.h"
#include "core/Object.h"
#include "platform/net/UninitializedAllocator.h"

namespace kvx {

class StreamSocket : public Object, private MessageSource {
 public:
  // Error numbers of the object interface's socket errors.
  static constexpr Long kErrAddressInUse = 10048;
  static constexpr Long kErrConnectionReset = 10054;
  static constexpr Long kErrConnectionRefused = 10061;
  static constexpr Long kErrHostNotFound = 11001;
  static constexpr Long kErrBadState = 40006;       // wrong state for the operation
  static constexpr Long kErrInvalidArg = 40020;     // a port or request number out of range
  static constexpr Long kErrSocketFailure = 40021;  // any other failure of the system

  enum class Status { Closed, Connecting, Listening, Connected, PeerClosed };

  StreamSocket() noexcept = default;
  ~StreamSocket() override;
  StringView ClassName() const override { return u"StreamSocket"; }

  // Where Connect goes: a host name or a dotted IPv4 / IPv6 address, and a port 0..65535.
  void SetRemoteHost(String host) { remoteHost_ = std::move(host); }
  const String& RemoteHost() const noexcept { return remoteHost_; }
  void SetRemotePort(Long port);
  Long RemotePort() const noexcept { return remotePort_; }
  // The port Listen binds (0: one the system picks); after Listen or Connect, the port bound.
  void SetLocalPort(Long port);
  Long LocalPort() const noexcept { return localPort_; }

  // Resolves the remote host (error 11001 when it is unknown) and starts connecting. The
  // Connected event follows, or an Error event when no address of the host accepts.
  // Error 40006 unless the control is closed.
  void Connect();
  // Listens on the local port on every interface, or on the address set with
  // SetListenAddress. Error 10048 when the port is in use, 40006 unless closed.
  void Listen();
  // Takes the pending connection request `requestId` (from a ConnectionRequest event of
  // any listening control) on this closed control, which becomes connected. Error 40020
  // when no such request is pending.
  void Accept(Long requestId);
  // Closes the connection or stops listening; requests not accepted are refused. Queued
  // output is first handed to the system as far as it takes it without waiting; what it
  // cannot take then is dropped, here only, never while the connection stands. Closing a
  // closed control does nothing.
  void Close() noexcept;

  // Queue bytes for the peer. They go out at the next message pass, all that is queued in
  // one system call, so that many small sends make few segments; once kSendThreshold bytes
  // are queued they go out at once (the body given without a copy), so that a large
  // transfer streams between passes. What the system cannot take yet follows from the
  // pump, in order. Error 40006 unless connected.
  void SendLong(Long value);  // 4 bytes, little-endian
  void SendBytes(std::span<const Byte> bytes);
  std::size_t BytesQueued() const noexcept { return out_.size() - outHead_; }
  static constexpr std::size_t kSendThreshold = 64u << 10;

  // Bytes received and not yet read.
  std::size_t BytesReceived() const noexcept { return in_.size() - inHead_; }
  // The reader holds data it has read but not yet delivered (it delivers at most so much
  // per message pass); until it clears this, WaitForActivity does not wait.
  void SetHoldingBack(bool holding) noexcept { holdingBack_ = holding; }
  // Moves up to maxBytes received bytes to the end of `to`; returns how many.
  std::size_t ReadInto(ByteBuffer& to, std::size_t maxBytes = static_cast<std::size_t>(-1));

  Status State() const noexcept { return status_; }
  // This machine's address on the connection, or when unconnected its first non-loopback
  // IPv4 address (127.0.0.1 when it has none).
  String LocalIP() const;

  // Events, raised from the message pump.
  Event<> Connected{this};
  Event<Long> ConnectionRequest{this};    // the request number to Accept
  Event<std::size_t> DataArrival{this};   // bytes received and not yet read
  Event<> PeerClosed{this};               // also after a connection is reset
  Event<Long, String> SocketError{this};  // number, description

  // The address every listening control binds from now on ("" for every interface);
  // tests keep listeners on loopback with it.
  static void SetListenAddress(std::string address);
  // Waits until some open control has something to deliver, at most `seconds` (and at
  // most one second); received bytes not yet read, or held back by the reader, count, so
  // it does not wait at all then. For loops that would otherwise spin between passes.
  static void WaitForActivity(double seconds);

 private:
  void PumpMessages() override;
  void pumpOwn();
  void openFd(int fd, Status status);
  void startConnect();
  void finishConnect();
  void acceptPending();
  void receive();
  std::size_t write(std::span<const Byte> extra, bool more);
  void flush(bool push);
  void queue(std::span<const Byte> bytes);
  static void flushUnsent() noexcept;
  void failConnection(int err);
  void connectionLost(int err);
  void requireConnected() const;
  short pollEvents() const noexcept;

  int fd_ = -1;
  Status status_ = Status::Closed;
  String remoteHost_;
  Long remotePort_ = 0;
  Long localPort_ = 0;
  std::vector<std::vector<Byte>> candidates_;  // addresses still to try, as sockaddr bytes
  std::vector<Byte> out_;
  std::size_t outHead_ = 0;
  bool blocked_ = false;  // the system took less than offered; writing resumes when it has room
  bool corked_ = false;   // a partial segment was held back for more; the next pass pushes it
  bool unsent_ = false;   // listed for the next flush of queued output
  int brokenError_ = 0;   // a send failed; the pump reports it
  int connectError_ = 0;  // no address accepted; the pump reports it
  ByteBuffer in_;
  std::size_t inHead_ = 0;
  bool holdingBack_ = false;
  std::vector<Long> pendingRequests_;  // requests this listener raised and nobody took
};

}  // namespace kvx

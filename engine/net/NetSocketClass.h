// NetSocketClass: a TCP stream socket that carries whole data buffers. Each message on the
// wire is a 32-bit signed little-endian body length followed by the body; one ReceivedData
// event is raised per complete message, however the stream was split or joined.
//
// Events are raised while the message pump runs (the engine cycle, AttemptConnect's wait,
// or a game's own ProcessPendingMessages). StateChanged is raised before State changes, so
// a handler still reads the old State.
//
// A peer cannot hold a connection or a cycle hostage: a message left unfinished for longer
// than PartialMessageTimeout closes the connection, and at most MaxMessagesPerPoll messages
// are delivered per message pass (the rest on the passes that follow, in order; meanwhile
// nothing more is read, so TCP slows the sender). When the peer closes, every complete
// message it sent before is delivered, in order, before StateChanged reports NS_DISCONNECTED.
#pragma once

#include <optional>

#include "containers/PropertyGroupClass.h"
#include "core/AutoRef.h"
#include "core/Event.h"
#include "core/MemberTable.h"
#include "core/MessagePump.h"
#include "core/Object.h"
#include "core/Subscription.h"
#include "net/kvxConnectionStatusConstants.h"
#include "net/kvxNetSocketStateConstants.h"
#include "platform/net/MessageFramer.h"
#include "storage/DataBufferClass.h"

namespace kvx {

class StreamSocket;

class NetSocketClass : public Object, private MessageSource {
  KVX_OBJECT(NetSocketClass)

 public:
  // The largest message body accepted by default: big enough for any record a game sends,
  // small enough that a hostile length cannot make the socket hold gigabytes.
  static constexpr Long kDefaultMaxMessageSize = 64 << 20;
  static constexpr Single kDefaultWaitTime = 10;
  static constexpr Single kDefaultPartialMessageTimeout = 10;
  // Enough for any game's traffic in one cycle, few enough that their handlers cannot stall it.
  static constexpr Long kDefaultMaxMessagesPerPoll = 256;

  NetSocketClass();
  ~NetSocketClass() override;

  String RemoteIP;  // host to connect to: a name, or an IPv4 or IPv6 address
  Long Port = 0;    // remote port for AttemptConnect, local port for WaitForConnection
  kvxNetSocketStateConstants State = static_cast<kvxNetSocketStateConstants>(0);
  AutoRef<PropertyGroupClass> Properties;
  Ref<DataBufferClass> ReceivedDataBuffer;  // for the game; the socket does not use it
  Boolean BufferIncomingData = kFalse;      // for the game; the socket does not use it
  // A body length read from the stream that is negative or larger than this closes the
  // connection (StateChanged to NS_DISCONNECTED) and delivers nothing of that message.
  Long MaxMessageSize = kDefaultMaxMessageSize;
  // Seconds a message may stay unfinished (from the arrival of its first byte) before the
  // connection is closed (StateChanged to NS_DISCONNECTED); 0 or less never closes.
  Single PartialMessageTimeout = kDefaultPartialMessageTimeout;
  // Messages delivered per message pass at most; 0 or less delivers all that have arrived.
  Long MaxMessagesPerPoll = kDefaultMaxMessagesPerPoll;

  Event<kvxNetSocketStateConstants, kvxNetSocketStateConstants> StateChanged{this};  // previous, new
  Event<Ref<DataBufferClass>> ReceivedData{this};

  // Connects to RemoteIP:Port and processes messages until connected or WaitTime seconds
  // (10 when not positive) have passed on the monotonic clock. A connection not made in
  // time leaves State as it was; one made later still raises StateChanged. A connected or
  // waiting socket is closed first, without an event. An unknown host raises 11001.
  void AttemptConnect(Single WaitTime = 0);
  // Listens on Port (0: a port the system picks, see LocalPort) and takes the first
  // connection that arrives, then stops listening. Error 10048 when the port is in use.
  void WaitForConnection();
  void Disconnect();
  // Sends the buffer's Size bytes after their length. They are queued (the buffer may be
  // changed at once) and leave at the next message pass, at the latest at the end of the
  // current engine cycle, with everything else sent before it; at once when 64 KiB are
  // queued. Disconnecting or destroying the socket sends what is queued first. Error 40006
  // when not connected, 91 for Nothing. The buffer's position and lock are not touched.
  void Send(const Ref<DataBufferClass>& DataBuffer);
  String LocalIP() const;
  // The local port of the connection or listener (the one picked when Port was 0).
  Long LocalPort() const;

 private:
  void adopt(Ref<StreamSocket> control);
  void changeState(kvxNetSocketStateConstants next);
  void newConnection() noexcept;
  void onConnected();
  void onConnectionRequest(Long requestId);
  void onDataArrival();
  void onPeerClosed();
  void PumpMessages() override;
  void deliver();

  Ref<StreamSocket> socket_;
  Subscription connected_;
  Subscription request_;
  Subscription arrival_;
  Subscription closed_;
  MessageFramer framer_{kDefaultMaxMessageSize};
  std::uint64_t connection_ = 0;    // counts connections, so a delivery loop sees a change
  std::uint64_t stateChanges_ = 0;  // counts state changes, so a nested one is not undone
  Long deliveredThisPass_ = 0;
  bool peerClosed_ = false;  // the peer has closed; the disconnect follows the last delivery
  std::optional<double> partialSince_;  // when the unfinished message's first byte was seen
};

}  // namespace kvx

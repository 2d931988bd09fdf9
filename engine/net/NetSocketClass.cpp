#include "net/NetSocketClass.h"

#include <algorithm>

#include "core/ClassRegistry.h"
#include "core/Clock.h"
#include "core/Error.h"
#include "core/MessagePump.h"
#include "platform/net/StreamSocket.h"

namespace kvx {

namespace {

// How long one wait of AttemptConnect sleeps between message passes when nothing arrives:
// short enough that window events are still handled promptly.
constexpr double kPassInterval = 0.01;

Variant attemptConnectThunk(Object& self, std::span<Variant> args) {
  if (args.size() > 1) ThrowError(ErrorNumber::WrongNumberOfArguments, "Wrong number of arguments");
  const Single wait = args.empty() || args[0].IsEmpty() ? 0 : args[0].ToSingle();
  static_cast<NetSocketClass&>(self).AttemptConnect(wait);
  return Variant();
}

}  // namespace

// Registered before any control of this socket opens, so each pass reaches this socket
// before its control: the per-pass count starts again before the pass's arrivals.
NetSocketClass::NetSocketClass() {
  adopt(MakeRef<StreamSocket>());
  MessagePump::Register(this);
}

NetSocketClass::~NetSocketClass() {
  MessagePump::Unregister(this);
  connected_.Reset();
  request_.Reset();
  arrival_.Reset();
  closed_.Reset();
  socket_->Close();
}

void NetSocketClass::adopt(Ref<StreamSocket> control) {
  socket_ = std::move(control);
  connected_ = socket_->Connected.Subscribe([this] { onConnected(); });
  request_ = socket_->ConnectionRequest.Subscribe([this](Long id) { onConnectionRequest(id); });
  arrival_ = socket_->DataArrival.Subscribe([this](std::size_t) { onDataArrival(); });
  closed_ = socket_->PeerClosed.Subscribe([this] { onPeerClosed(); });
}

void NetSocketClass::changeState(kvxNetSocketStateConstants next) {
  const kvxNetSocketStateConstants previous = State;
  const std::uint64_t change = ++stateChanges_;
  // A handler that changed the state again (say, disconnected on being connected) has the
  // last word; this older change must not overwrite it.
  if (StateChanged.RaiseThenCheck([&] { return change == stateChanges_; }, previous, next)) State = next;
}

// A new connection starts with nothing of an earlier one's unfinished message.
void NetSocketClass::newConnection() noexcept {
  framer_.Reset();
  partialSince_.reset();
  peerClosed_ = false;
  ++connection_;
}

void NetSocketClass::AttemptConnect(Single WaitTime) {
  Ref<NetSocketClass> keep(this);  // handlers run during the wait
  if (State == NS_CONNECTED || State == NS_WAITING) {
    State = NS_DISCONNECTED;  // without an event
    ++stateChanges_;
  }
  socket_->Close();  // also an earlier attempt still in progress
  newConnection();
  socket_->SetRemotePort(Port);
  socket_->SetRemoteHost(RemoteIP);
  const double deadline = Clock::Now() + (WaitTime > 0 ? static_cast<double>(WaitTime) : kDefaultWaitTime);
  socket_->Connect();
  for (double now = Clock::Now(); now < deadline; now = Clock::Now()) {
    MessagePump::ProcessPendingMessages();
    if (State == NS_CONNECTED) return;
    StreamSocket::WaitForActivity(std::min(deadline - now, kPassInterval));
  }
}

void NetSocketClass::WaitForConnection() {
  socket_->Close();
  newConnection();
  socket_->SetLocalPort(Port);
  socket_->Listen();
  changeState(NS_WAITING);
}

void NetSocketClass::Disconnect() {
  socket_->Close();
  newConnection();
  changeState(NS_DISCONNECTED);
}

void NetSocketClass::Send(const Ref<DataBufferClass>& DataBuffer) {
  if (!DataBuffer) ThrowNothing("DataBuffer");
  if (State != NS_CONNECTED) {
    ThrowError(StreamSocket::kErrBadState, "The socket is not connected: connect it before sending");
  }
  // The length sent is that of the bytes sent, so the stream stays in step whatever the
  // buffer's Size field was set to.
  const std::span<const Byte> body = DataBuffer->Bytes();
  socket_->SendLong(static_cast<Long>(body.size()));
  socket_->SendBytes(body);
}

String NetSocketClass::LocalIP() const { return socket_->LocalIP(); }

Long NetSocketClass::LocalPort() const { return socket_->LocalPort(); }

void NetSocketClass::onConnected() {
  Ref<NetSocketClass> keep(this);
  changeState(NS_CONNECTED);
}

void NetSocketClass::onConnectionRequest(Long requestId) {
  Ref<NetSocketClass> keep(this);
  auto accepted = MakeRef<StreamSocket>();
  accepted->Accept(requestId);
  socket_->Close();
  adopt(std::move(accepted));
  newConnection();
  changeState(NS_CONNECTED);
}

// What the peer sent before it closed has been received and is delivered first (a client
// that sends its batch and leaves); deliver disconnects once nothing complete is left, on
// this pass or, under the per-pass cap, a later one.
void NetSocketClass::onPeerClosed() {
  Ref<NetSocketClass> keep(this);
  if (State != NS_CONNECTED) return;
  peerClosed_ = true;
  deliver();
}

void NetSocketClass::onDataArrival() {
  Ref<NetSocketClass> keep(this);
  deliver();
}

void NetSocketClass::PumpMessages() {
  deliveredThisPass_ = 0;
  if (State != NS_CONNECTED) return;
  Ref<NetSocketClass> keep(this);
  deliver();  // what the last pass held back, and the clock of an unfinished message
}

void NetSocketClass::deliver() {
  framer_.SetMaxBody(std::max<Long>(MaxMessageSize, 0));
  const std::uint64_t connection = connection_;
  Ref<DataBufferClass> delivered;  // one object per arrival, refilled for each message
  std::span<const Byte> body;
  for (;;) {
    // Held back: nothing more is read either, so the backlog stays within one read and TCP
    // slows a sender that keeps it up. The control tells the pump's waits there is work.
    if (MaxMessagesPerPoll > 0 && deliveredThisPass_ >= MaxMessagesPerPoll) {
      socket_->SetHoldingBack(true);
      return;
    }
    const MessageFramer::Result r = framer_.Next(body);
    if (r == MessageFramer::Result::NeedMore) {
      if (socket_->BytesReceived() == 0) break;
      socket_->ReadInto(framer_.Input());
      continue;
    }
    if (r == MessageFramer::Result::Refused) {
      Disconnect();
      return;
    }
    partialSince_.reset();
    ++deliveredThisPass_;
    if (!delivered) delivered = MakeRef<DataBufferClass>();
    delivered->SetData(body);
    // A handler that disconnected or reconnected ends this arrival's deliveries.
    if (!ReceivedData.RaiseThenCheck([&] { return connection == connection_; }, delivered)) return;
  }
  socket_->SetHoldingBack(false);
  if (peerClosed_) {
    Disconnect();  // an unfinished message can never be completed now
    return;
  }
  if (!framer_.HoldsPartialMessage()) {
    partialSince_.reset();
    return;
  }
  const double now = Clock::Now();
  if (!partialSince_) partialSince_ = now;
  if (PartialMessageTimeout > 0 && now - *partialSince_ > static_cast<double>(PartialMessageTimeout)) Disconnect();
}

KVX_DEFINE_MEMBERS(NetSocketClass, Object) {
  using C = NetSocketClass;
  return {
      EventMember<&C::StateChanged>(u"StateChanged"),
      EventMember<&C::ReceivedData>(u"ReceivedData"),
      Field<&C::RemoteIP>(u"RemoteIP"),
      Field<&C::Port>(u"Port"),
      Field<&C::State>(u"State"),
      Field<&C::Properties>(u"Properties"),
      Field<&C::ReceivedDataBuffer>(u"ReceivedDataBuffer"),
      Field<&C::BufferIncomingData>(u"BufferIncomingData"),
      Field<&C::MaxMessageSize>(u"MaxMessageSize"),
      Field<&C::PartialMessageTimeout>(u"PartialMessageTimeout"),
      Field<&C::MaxMessagesPerPoll>(u"MaxMessagesPerPoll"),
      MemberDef{u"AttemptConnect", &attemptConnectThunk, nullptr, true, SignatureFor<void(Single), 1>()},
      Method<&C::WaitForConnection>(u"WaitForConnection"),
      Method<&C::Disconnect>(u"Disconnect"),
      Method<&C::Send>(u"Send"),
      ReadOnlyProperty<&C::LocalIP>(u"LocalIP"),
      ReadOnlyProperty<&C::LocalPort>(u"LocalPort"),
  };
}

KVX_REGISTER_CLASS(NetSocketClass)

}  // namespace kvx

/*
 * Runs NetSocketClass over real loopback connections and checks its states, events and wire
 * format, which is a four-byte little-endian length followed by the body. Watched records what a
 * socket raises, ServerSide joins such a socket to a raw peer that reads and writes exact bytes,
 * and Pair joins two of them. Arrivals and accepted connections are handled during message passes,
 * so the tests write, pump until a condition holds and then compare the records. Tests about time
 * put their own source into the shared Clock and must take it out again.
 */
#include "net/NetSocketClass.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/ClassRegistry.h"
#include "core/Clock.h"
#include "core/Error.h"
#include "core/MessagePump.h"
#include "net/ServerClass.h"
#include "platform/net/NetTestSupport.h"
#include "platform/net/StreamSocket.h"

namespace kvx {
namespace {

using nettest::PumpUntil;
using nettest::RawListener;
using nettest::RawPeer;
using Bytes = std::vector<Byte>;
using Change = std::pair<Long, Long>;

// The lowest byte goes first and each cast keeps only the low eight bits: 258 becomes 2, 1, 0, 0.
Bytes le32(std::uint32_t n) {
  return {static_cast<Byte>(n), static_cast<Byte>(n >> 8), static_cast<Byte>(n >> 16), static_cast<Byte>(n >> 24)};
}

// The length counts the body alone, without its own four bytes: a body of 7, 8 becomes 2, 0, 0, 0,
// 7, 8, and an empty body is four zero bytes.
Bytes frame(const Bytes& body) {
  Bytes b = le32(static_cast<std::uint32_t>(body.size()));
  // Room first: g++ 12 at -O3 misreads the growing insert as a copy past the header.
  b.reserve(b.size() + body.size());
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

Ref<DataBufferClass> buffer(const Bytes& bytes) {
  auto b = MakeRef<DataBufferClass>();
  b->SetData(std::span<const Byte>(bytes));
  return b;
}

// Listens on loopback only, for every socket of these tests.
class LoopbackOnly : public testing::Environment {
 public:
  void SetUp() override { StreamSocket::SetListenAddress("127.0.0.1"); }
};
// The variable exists so that the registration runs during static initialisation, before the tests
// start. The framework takes ownership of the environment, so it must not be deleted here.
const auto* const kLoopback = testing::AddGlobalTestEnvironment(new LoopbackOnly);

// A socket with everything it raises recorded.
struct Watched {
  // Both handlers capture this, so a Watched has to stay where it was built and must not be copied
  // or moved.
  Watched() {
    changes = socket->StateChanged.Subscribe([this](kvxNetSocketStateConstants from, kvxNetSocketStateConstants to) {
      log.emplace_back(from, to);
      // State is read inside the event to record which value a handler sees there: the old one,
      // because the event comes before the change.
      stateDuringEvent.push_back(socket->State);
    });
    data = socket->ReceivedData.Subscribe([this](const Ref<DataBufferClass>& b) {
      // The bytes are copied out at once, since the socket may refill the same buffer object for
      // the next message.
      auto body = b->Bytes();
      messages.emplace_back(body.begin(), body.end());
      objects.push_back(b.Get());
      // Holding a reference keeps the object alive, so a later buffer cannot be given the same
      // address and the addresses in objects remain comparable.
      keep.push_back(b);
      positions.push_back(b->BufferPosition);
    });
  }
  Ref<NetSocketClass> socket = MakeRef<NetSocketClass>();
  std::vector<Change> log;
  std::vector<Long> stateDuringEvent;
  std::vector<Bytes> messages;
  std::vector<const DataBufferClass*> objects;
  std::vector<Ref<DataBufferClass>> keep;
  std::vector<Long> positions;
  // The subscriptions are declared last and so are destroyed first, before the records that their
  // handlers write to.
  Subscription changes;
  Subscription data;
};

// A NetSocketClass waiting on a system-picked loopback port, connected by a raw peer.
struct ServerSide {
  ServerSide() {
    // Port is left at 0, so the system picks a free one. LocalPort gives the real number, but only
    // after the socket has begun to listen.
    w.socket->WaitForConnection();
    peer = RawPeer::ConnectTo(w.socket->LocalPort());
    // A fatal assertion cannot be used in a constructor, so the outcome is stored and each test
    // asserts it before going on.
    connected = PumpUntil([&] { return w.socket->State == NS_CONNECTED; });
  }
  Watched w;
  RawPeer peer;
  bool connected = false;
};

TEST(NetSocketStates, ListeningThenAcceptingRaiseTheirChangesBeforeStateChanges) {
  ServerSide s;
  ASSERT_TRUE(s.connected);
  EXPECT_EQ(s.w.log, (std::vector<Change>{{0, NS_WAITING}, {NS_WAITING, NS_CONNECTED}}));
  // During the first event State is still 0, and during the second it is still NS_WAITING.
  EXPECT_EQ(s.w.stateDuringEvent, (std::vector<Long>{0, NS_WAITING}));
}

TEST(NetSocketStates, TakesOneConnectionAndStopsListening) {
  ServerSide s;
  ASSERT_TRUE(s.connected);
  // The connected socket keeps the port number of its listener, so LocalPort still names the port
  // to try. A second caller is refused there, and the pump afterwards confirms that the attempt
  // raised no third change.
  EXPECT_TRUE(nettest::ConnectRefused(s.w.socket->LocalPort()));
  nettest::Pump();
  EXPECT_EQ(s.w.log.size(), 2u);
}

TEST(NetSocketStates, PeerCloseDisconnects) {
  ServerSide s;
  ASSERT_TRUE(s.connected);
  s.peer.Close();
  ASSERT_TRUE(PumpUntil([&] { return s.w.socket->State == NS_DISCONNECTED; }));
  EXPECT_EQ(s.w.log.back(), Change(NS_CONNECTED, NS_DISCONNECTED));
  EXPECT_EQ(s.w.log.size(), 3u);
}

TEST(NetSocketStates, DisconnectClosesAndRaises) {
  ServerSide s;
  ASSERT_TRUE(s.connected);
  // Disconnect raises its change before it returns, so the log is checked without a message pass.
  s.w.socket->Disconnect();
  EXPECT_EQ(s.w.log.back(), Change(NS_CONNECTED, NS_DISCONNECTED));
  EXPECT_EQ(s.w.socket->State, NS_DISCONNECTED);
  EXPECT_TRUE(s.peer.SeesClose());
}

// The handler runs while State is still NS_WAITING, so the nested Disconnect reports a change from
// NS_WAITING and not from NS_CONNECTED. When the outer event returns, the socket must notice this
// and not go on to set NS_CONNECTED over the closed state.
TEST(NetSocketStates, AHandlerThatDisconnectsOnConnectingHasTheLastWord) {
  Watched w;
  auto refuse = w.socket->StateChanged.Subscribe([&](kvxNetSocketStateConstants, kvxNetSocketStateConstants to) {
    if (to == NS_CONNECTED) w.socket->Disconnect();
  });
  w.socket->WaitForConnection();
  RawPeer peer = RawPeer::ConnectTo(w.socket->LocalPort());
  ASSERT_TRUE(PumpUntil([&] { return w.log.size() >= 3; }));
  EXPECT_EQ(w.log, (std::vector<Change>{{0, NS_WAITING}, {NS_WAITING, NS_CONNECTED}, {NS_WAITING, NS_DISCONNECTED}}));
  EXPECT_EQ(w.socket->State, NS_DISCONNECTED);
  EXPECT_TRUE(peer.SeesClose());
}

// The second call replaces the listener and reports NS_WAITING to NS_WAITING. No NS_DISCONNECTED
// appears between them, so a handler cannot take the restart for a lost connection.
TEST(NetSocketStates, WaitingAgainClosesTheListenerWithoutAnEventForTheClose) {
  Watched w;
  w.socket->WaitForConnection();
  w.socket->WaitForConnection();
  EXPECT_EQ(w.log, (std::vector<Change>{{0, NS_WAITING}, {NS_WAITING, NS_WAITING}}));
}

TEST(NetSocketStates, PortInUseIsRefused) {
  Watched a;
  a.socket->WaitForConnection();
  Watched b;
  b.socket->Port = a.socket->LocalPort();
  try {
    b.socket->WaitForConnection();
    FAIL() << "listened twice on one port";
  } catch (const Error& e) {
    EXPECT_EQ(e.Number(), StreamSocket::kErrAddressInUse);
  }
  // The failure comes before any event, so handlers do not hear of a wait that never began.
  EXPECT_TRUE(b.log.empty());
}

TEST(NetSocketConnect, ConnectsToAListenerByAddressOrName) {
  for (const char16_t* host : {u"127.0.0.1", u"localhost"}) {
    RawListener server;
    Watched w;
    w.socket->RemoteIP = host;
    w.socket->Port = server.Port();
    // AttemptConnect waits until the connection is made or the time is up, so State can be checked
    // straight after it. There is no intermediate state: the log holds the single change from 0 to
    // NS_CONNECTED.
    w.socket->AttemptConnect(5);
    EXPECT_EQ(w.socket->State, NS_CONNECTED);
    EXPECT_EQ(w.log, (std::vector<Change>{{0, NS_CONNECTED}}));
    EXPECT_FALSE(w.socket->LocalIP().empty());
  }
}

TEST(NetSocketConnect, UnknownHostRaises) {
  Watched w;
  // The top-level name "invalid" is reserved and does not resolve, so the call fails at the name
  // lookup and the port plays no part.
  w.socket->RemoteIP = u"no-such-host.invalid";
  w.socket->Port = 1;
  try {
    w.socket->AttemptConnect(1);
    FAIL() << "connected to nowhere";
  } catch (const Error& e) {
    EXPECT_EQ(e.Number(), StreamSocket::kErrHostNotFound);
  }
  EXPECT_TRUE(w.log.empty());
}

// The wait runs on a clock that advances a tenth of a second per reading.
class SteppedClock : public testing::Test {
 protected:
  void SetUp() override {
    Clock::SetSourceForTesting([this] {
      ++readings_;
      return now_ += 0.1;
    });
  }
  // The source captures this fixture and has to be removed before the fixture is destroyed.
  void TearDown() override { Clock::SetSourceForTesting({}); }
  double now_ = 0;
  int readings_ = 0;
};

// A wait of zero or less falls back to ten seconds: both 0 and -3 expect 10.0. The upper bound
// leaves room for five extra readings of the clock.
TEST_F(SteppedClock, NoListenerReturnsAfterWaitTimeWithStateUnchanged) {
  struct Case {
    Single wait;
    double expected;
  };
  for (Case c : {Case{2.0f, 2.0}, Case{0.0f, 10.0}, Case{-3.0f, 10.0}}) {
    nettest::DeadPort dead;
    Watched w;
    w.socket->RemoteIP = u"127.0.0.1";
    w.socket->Port = dead.Port();
    // The start is taken from now_ directly, because a reading through the Clock would itself
    // advance the time.
    const double start = now_;
    w.socket->AttemptConnect(c.wait);
    EXPECT_GE(now_ - start, c.expected) << c.wait;
    EXPECT_LE(now_ - start, c.expected + 0.5) << c.wait;
    EXPECT_EQ(w.socket->State, 0);
    EXPECT_TRUE(w.log.empty());
  }
}

// Running out of time does not cancel the attempt. AttemptConnect returns with State still 0, and
// a later message pass completes the connection and raises the usual change. A caller that gives
// up has to be ready for that.
TEST_F(SteppedClock, AConnectionMadeAfterTheDeadlineStillConnects) {
  RawListener server;
  Watched w;
  w.socket->RemoteIP = u"127.0.0.1";
  w.socket->Port = server.Port();
  w.socket->AttemptConnect(0.05f);  // the clock passes the deadline before the first pass
  EXPECT_EQ(w.socket->State, 0);
  ASSERT_TRUE(PumpUntil([&] { return w.socket->State == NS_CONNECTED; }));
  EXPECT_EQ(w.log, (std::vector<Change>{{0, NS_CONNECTED}}));
}

// The old connection is closed without an event, yet State has already become NS_DISCONNECTED when
// the new connection is reported. That is why the second change starts from there and not from
// NS_CONNECTED.
TEST(NetSocketConnect, AttemptConnectOnAConnectedSocketClosesItWithoutAnEvent) {
  RawListener first;
  RawListener second;
  Watched w;
  w.socket->RemoteIP = u"127.0.0.1";
  w.socket->Port = first.Port();
  w.socket->AttemptConnect(5);
  ASSERT_EQ(w.socket->State, NS_CONNECTED);
  // The far end of the first connection is picked up here so that it can witness the close later
  // on.
  RawPeer firstPeer = first.Accept();
  w.socket->Port = second.Port();
  w.socket->AttemptConnect(5);
  EXPECT_EQ(w.socket->State, NS_CONNECTED);
  EXPECT_EQ(w.log, (std::vector<Change>{{0, NS_CONNECTED}, {NS_DISCONNECTED, NS_CONNECTED}}));
  EXPECT_TRUE(firstPeer.SeesClose());
}

TEST(NetSocketConnect, AttemptConnectOnAWaitingSocketStopsListening) {
  RawListener server;
  Watched w;
  w.socket->WaitForConnection();
  // The port is noted before AttemptConnect, since afterwards LocalPort belongs to the new
  // connection.
  const Long listened = w.socket->LocalPort();
  w.socket->RemoteIP = u"127.0.0.1";
  w.socket->Port = server.Port();
  w.socket->AttemptConnect(5);
  EXPECT_EQ(w.log, (std::vector<Change>{{0, NS_WAITING}, {NS_DISCONNECTED, NS_CONNECTED}}));
  EXPECT_TRUE(nettest::ConnectRefused(listened));
}

TEST(NetSocketSend, FiveBytesGoOutAfterTheirLength) {
  ServerSide s;
  ASSERT_TRUE(s.connected);
  auto b = buffer({1, 2, 3, 4, 5});
  // The position is moved off the start to show that Send transmits the whole buffer regardless of
  // it and leaves it where it was.
  b->BufferPosition = 3;
  s.w.socket->Send(b);
  MessagePump::ProcessPendingMessages();
  EXPECT_EQ(s.peer.Read(9), (Bytes{5, 0, 0, 0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(b->BufferPosition, 3);
  // An empty buffer is still a message: its header of four zero bytes goes out with nothing after
  // it.
  s.w.socket->Send(MakeRef<DataBufferClass>());
  MessagePump::ProcessPendingMessages();
  EXPECT_EQ(s.peer.Read(4), (Bytes{0, 0, 0, 0}));
}

// The first round sends from the initial state and the second while the socket is listening. Both
// must give the same error number and a text that says why.
TEST(NetSocketSend, NotConnectedRaisesAClearError) {
  auto socket = MakeRef<NetSocketClass>();
  for (int round = 0; round < 2; ++round) {
    try {
      socket->Send(buffer({1}));
      FAIL() << "sent while not connected";
    } catch (const Error& e) {
      EXPECT_EQ(e.Number(), StreamSocket::kErrBadState);
      EXPECT_NE(std::string(e.what()).find("not connected"), std::string::npos);
    }
    socket->WaitForConnection();  // waiting is not connected either
  }
  EXPECT_THROW(socket->Send(nullptr), Error);
}

struct ArrivalCase {
  const char* name;
  std::vector<Bytes> writes;  // each written and pumped in until it has arrived
  std::vector<Bytes> expected;
};

class Arrivals : public testing::TestWithParam<ArrivalCase> {};

TEST_P(Arrivals, DeliverWholeMessagesInOrder) {
  ServerSide s;
  ASSERT_TRUE(s.connected);
  // Without pumping between the pieces, the system could join them into one arrival and the split
  // under test would be lost.
  for (const Bytes& piece : GetParam().writes) {
    ASSERT_TRUE(s.peer.Write(piece));
    nettest::Pump(3);
  }
  const std::size_t want = GetParam().expected.size();
  // The result is ignored on purpose, since the comparison below shows what is missing. The extra
  // pumping after it gives surplus messages a chance to appear.
  PumpUntil([&] { return s.w.messages.size() >= want; });
  nettest::Pump(3);
  EXPECT_EQ(s.w.messages, GetParam().expected);
  // Each delivered message starts with its position at 1, even when the buffer object was already
  // used for an earlier one.
  for (Long p : s.w.positions) EXPECT_EQ(p, 1);
}

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

std::vector<Bytes> oneBytePerWrite(const Bytes& stream) {
  std::vector<Bytes> w;
  for (Byte b : stream) w.push_back({b});
  return w;
}

// The first case cuts inside the header and again inside the body: 5, 0 then 0, 0, 1, 2 then 3, 4,
// 5. The last one feeds frames of 7, 4 and 5 bytes as sixteen separate writes. An empty frame must
// still be delivered as a message of no bytes.
INSTANTIATE_TEST_SUITE_P(
    Stream, Arrivals,
    testing::Values(ArrivalCase{"SplitOverThree", {{5, 0}, {0, 0, 1, 2}, {3, 4, 5}}, {{1, 2, 3, 4, 5}}},
                    ArrivalCase{"TwoInOnePiece", {concat({frame({1, 2}), frame({3})})}, {{1, 2}, {3}}},
                    ArrivalCase{"Empty", {frame({})}, {{}}},
                    ArrivalCase{"OneBytePerWrite",
                                oneBytePerWrite(concat({frame({7, 8, 9}), frame({}), frame({1})})),
                                {{7, 8, 9}, {}, {1}}}),
    [](const auto& i) { return std::string(i.param.name); });

// Messages that arrive together share one buffer object, which is refilled for each of them, while
// a later arrival gets a new one. A handler that wants to keep the bytes must copy them during the
// event.
TEST(NetSocketReceive, OneObjectPerArrivalRefilledPerMessage) {
  ServerSide s;
  ASSERT_TRUE(s.connected);
  ASSERT_TRUE(s.peer.Write(concat({frame({1}), frame({2, 2})})));
  ASSERT_TRUE(PumpUntil([&] { return s.w.messages.size() == 2; }));
  ASSERT_TRUE(s.peer.Write(frame({3})));
  ASSERT_TRUE(PumpUntil([&] { return s.w.messages.size() == 3; }));
  EXPECT_EQ(s.w.objects[0], s.w.objects[1]);
  EXPECT_NE(s.w.objects[1], s.w.objects[2]);
  // A subscriber that kept the first arrival's object sees the last message of it.
  auto kept = s.w.keep[0]->Bytes();
  EXPECT_EQ(Bytes(kept.begin(), kept.end()), (Bytes{2, 2}));
}

// A case pairs the length claimed in a header with the receiver's limit; the body behind it is
// just three bytes.
struct HostileCase {
  const char* name;
  std::uint32_t length;
  Long max;
};

class HostileStream : public testing::TestWithParam<HostileCase> {};

// A valid message precedes the bad header, and it must still be delivered. The claimed length
// alone is enough to close the connection: the socket does not wait for the body.
TEST_P(HostileStream, ClosesTheConnectionAndDeliversNothingOfIt) {
  ServerSide s;
  ASSERT_TRUE(s.connected);
  s.w.socket->MaxMessageSize = GetParam().max;
  ASSERT_TRUE(s.peer.Write(concat({frame({1}), le32(GetParam().length), {1, 2, 3}})));
  ASSERT_TRUE(PumpUntil([&] { return s.w.socket->State == NS_DISCONNECTED; }));
  EXPECT_EQ(s.w.messages, (std::vector<Bytes>{{1}}));
  EXPECT_EQ(s.w.log.back(), Change(NS_CONNECTED, NS_DISCONNECTED));
  EXPECT_TRUE(s.peer.SeesClose());
}

// 0xFFFFFFF0 is -16 when read as a signed number, and 0x7FFFFFFF is the largest positive one. The
// other two lie one byte above the limit: 64 MiB + 1 against the default, and 17 against 16.
INSTANTIATE_TEST_SUITE_P(Lengths, HostileStream,
                         testing::Values(HostileCase{"Negative", 0xFFFFFFF0u, NetSocketClass::kDefaultMaxMessageSize},
                                         HostileCase{"Largest", 0x7FFFFFFFu, NetSocketClass::kDefaultMaxMessageSize},
                                         HostileCase{"AboveDefaultMax", (64u << 20) + 1,
                                                     NetSocketClass::kDefaultMaxMessageSize},
                                         HostileCase{"AboveOwnMax", 17, 16}),
                         [](const auto& i) { return std::string(i.param.name); });

// The first peer announces nine bytes, sends two and leaves. If those two were kept, the six bytes
// of the next connection's frame would be taken as more of that body, making eight of nine, and no
// message would come out.
TEST(NetSocketReceive, ANewConnectionStartsWithAnEmptyReceiveState) {
  ServerSide s;
  ASSERT_TRUE(s.connected);
  ASSERT_TRUE(s.peer.Write({9, 0, 0, 0, 1, 2}));  // a message cut short
  nettest::Pump();
  s.peer.Close();
  ASSERT_TRUE(PumpUntil([&] { return s.w.socket->State == NS_DISCONNECTED; }));
  s.w.socket->WaitForConnection();
  RawPeer again = RawPeer::ConnectTo(s.w.socket->LocalPort());
  ASSERT_TRUE(PumpUntil([&] { return s.w.socket->State == NS_CONNECTED; }));
  ASSERT_TRUE(again.Write(frame({4, 4})));
  ASSERT_TRUE(PumpUntil([&] { return !s.w.messages.empty(); }));
  EXPECT_EQ(s.w.messages, (std::vector<Bytes>{{4, 4}}));
}

// Both frames go out in one write, so the second may already have been received when the handler
// disconnects. It must be dropped and not delivered on a closed socket.
TEST(NetSocketReceive, AHandlerThatDisconnectsEndsTheArrival) {
  ServerSide s;
  ASSERT_TRUE(s.connected);
  auto stop = s.w.socket->ReceivedData.Subscribe([&](const Ref<DataBufferClass>&) { s.w.socket->Disconnect(); });
  ASSERT_TRUE(s.peer.Write(concat({frame({1}), frame({2})})));
  ASSERT_TRUE(PumpUntil([&] { return s.w.socket->State == NS_DISCONNECTED; }));
  nettest::Pump();
  EXPECT_EQ(s.w.messages, (std::vector<Bytes>{{1}}));
}

// Two engine sockets over loopback, for the traffic tests.
struct Pair {
  // The server has to listen first, because its port is not known before that. The client can be
  // connected while the server has yet to accept, as the system completes the handshake by itself,
  // so the server is pumped separately.
  Pair() {
    server.socket->WaitForConnection();
    client.socket->RemoteIP = u"127.0.0.1";
    client.socket->Port = server.socket->LocalPort();
    client.socket->AttemptConnect(5);
    ok = PumpUntil([&] { return server.socket->State == NS_CONNECTED; }) && client.socket->State == NS_CONNECTED;
  }
  Watched server;
  Watched client;
  bool ok = false;
};

// The same seed and length always give the same bytes, so a receiver can recompute what it should
// have got without storing it. The + 1 lets seed 0 start from 1, since from zero the shifts would
// produce nothing but zeros.
Bytes pattern(std::uint32_t seed, std::size_t n) {
  Bytes b(n);
  std::uint32_t x = seed * 2654435761u + 1;
  for (std::size_t i = 0; i < n; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b[i] = static_cast<Byte>(x);
  }
  return b;
}

TEST(NetSocketTraffic, TenThousandMessagesOfRandomSizesArriveInOrderByteForByte) {
  Pair p;
  ASSERT_TRUE(p.ok);
  // Sizes spread evenly over the powers of two up to 1 MiB, so that small and large
  // messages (and the empty one) all occur without moving gigabytes.
  std::mt19937 rng(7);
  constexpr int kCount = 10000;
  std::vector<std::size_t> sizes(kCount);
  // The exponent is 0..20 and the size lies below that power of two, so exponent 0 always gives an
  // empty message and the largest random size is 1048575. The full 1 MiB is therefore set by hand
  // below.
  for (auto& n : sizes) n = static_cast<std::size_t>(rng() % (std::uint64_t{1} << (rng() % 21)));
  sizes[17] = 1u << 20;
  sizes[18] = 0;

  std::size_t mismatches = 0;
  std::size_t received = 0;
  // The running count serves as both the seed and the index into sizes, so a lost, repeated or
  // swapped message makes the comparisons go wrong from that point on.
  auto check = p.server.socket->ReceivedData.Subscribe([&](const Ref<DataBufferClass>& b) {
    const auto body = b->Bytes();
    const Bytes want = pattern(static_cast<std::uint32_t>(received), sizes[received]);
    if (body.size() != want.size() || !std::equal(body.begin(), body.end(), want.begin())) ++mismatches;
    ++received;
  });
  p.server.data.Reset();  // the check above keeps nothing
  int sent = 0;
  while (sent < kCount) {
    // Send a batch, then let both sides run until it is through.
    const int batchEnd = std::min(kCount, sent + 64);
    for (; sent < batchEnd; ++sent)
      p.client.socket->Send(buffer(pattern(static_cast<std::uint32_t>(sent), sizes[sent])));
    ASSERT_TRUE(PumpUntil([&] { return received == static_cast<std::size_t>(sent); }, 200000)) << received;
  }
  EXPECT_EQ(received, static_cast<std::size_t>(kCount));
  EXPECT_EQ(mismatches, 0u);
}

TEST(NetSocketTraffic, ALargeMessageQueuedBeyondTheSystemBufferIsNotDropped) {
  Pair p;
  ASSERT_TRUE(p.ok);
  const Bytes big = pattern(99, 24u << 20);
  p.client.socket->MaxMessageSize = 1;  // limits receiving only
  // The receiver's limit must exceed the 24 MiB body, or the header would close the connection.
  p.server.socket->MaxMessageSize = 32 << 20;
  p.client.socket->Send(buffer(big));
  p.client.socket->Send(buffer({1, 2, 3}));
  ASSERT_TRUE(PumpUntil([&] { return p.server.messages.size() == 2; }, 100000));
  // The comparison sits inside EXPECT_TRUE so that a failure does not print megabytes of bytes.
  EXPECT_TRUE(p.server.messages[0] == big);
  EXPECT_EQ(p.server.messages[1], (Bytes{1, 2, 3}));
}

// ---- when sent messages leave -----------------------------------------------------------

// Whether the peer has bytes to read within `ms` milliseconds.
bool peerHasData(const RawPeer& peer, int ms) {
  pollfd p{peer.Fd(), POLLIN, 0};
  return ::poll(&p, 1, ms) > 0;
}

Bytes framed(const std::vector<Bytes>& bodies) {
  Bytes all;
  for (const Bytes& b : bodies) {
    const Bytes f = frame(b);
    all.insert(all.end(), f.begin(), f.end());
  }
  return all;
}

// Each body is seeded with its index, so two messages of the same size still differ in content and
// a swap is noticed.
std::vector<Bytes> patterns(const std::vector<std::size_t>& sizes) {
  std::vector<Bytes> bodies;
  for (std::size_t i = 0; i < sizes.size(); ++i) bodies.push_back(pattern(static_cast<std::uint32_t>(i), sizes[i]));
  return bodies;
}

// Sends of one cycle are gathered into one write at the next message pass.
TEST(NetSocketSend, SmallMessagesLeaveTogetherAtTheNextPass) {
  ServerSide s;
  ASSERT_TRUE(s.connected);
  const std::vector<Bytes> bodies = patterns({3, 0, 40, 1});
  for (const Bytes& b : bodies) s.w.socket->Send(buffer(b));
  // No message pass has run yet, so anything readable here would have been written by Send itself.
  EXPECT_FALSE(peerHasData(s.peer, 50)) << "sent before the pass";
  MessagePump::ProcessPendingMessages();
  const Bytes wire = framed(bodies);
  EXPECT_EQ(s.peer.Read(wire.size()), wire);
}

// Once the queue holds a threshold's worth, it goes out at once: a large transfer streams
// between passes instead of waiting for the next one. The rest follows at the pass.
TEST(NetSocketSend, AQueuePastTheThresholdStreamsWithoutAPass) {
  struct Case {
    const char* name;
    std::vector<std::size_t> sizes;
  };
  const std::size_t threshold = StreamSocket::kSendThreshold;
  // Headers count towards the threshold. In the first case each message is 60 + 4 = 64 bytes,
  // twice the threshold in all, and in the last a body of threshold - 4 plus its header comes to
  // the threshold exactly.
  const Case cases[] = {
      {"ManySmall", std::vector<std::size_t>(2 * threshold / 64, 60)},
      {"OneLarge", {threshold + threshold / 2}},
      {"SmallThenLarge", {10, 20, threshold}},
      {"ExactlyTheThreshold", {threshold - 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ServerSide s;
    ASSERT_TRUE(s.connected);
    const std::vector<Bytes> bodies = patterns(c.sizes);
    for (const Bytes& b : bodies) s.w.socket->Send(buffer(b));
    const Bytes wire = framed(bodies);
    // Most of a threshold's worth, without a pass (the system may hold a last partial
    // segment back for more).
    const std::size_t early = threshold * 3 / 4;
    // This read happens before any message pass, so the bytes can only have been written during
    // the Send calls.
    const Bytes first = s.peer.Read(early);
    EXPECT_TRUE(first == Bytes(wire.begin(), wire.begin() + static_cast<std::ptrdiff_t>(early)));
    MessagePump::ProcessPendingMessages();
    const Bytes rest = s.peer.Read(wire.size() - early);
    EXPECT_TRUE(rest == Bytes(wire.begin() + static_cast<std::ptrdiff_t>(early), wire.end()));
  }
}

// Messages still queued when the connection is closed go out before the close: whether
// the game disconnects, drops its last reference or connects elsewhere.
TEST(NetSocketSend, MessagesSentThenClosedAllArrive) {
  enum class Close { Disconnect, Destroy, ConnectElsewhere };
  for (const Close how : {Close::Disconnect, Close::Destroy, Close::ConnectElsewhere}) {
    SCOPED_TRACE(static_cast<int>(how));
    ServerSide s;
    ASSERT_TRUE(s.connected);
    std::vector<std::size_t> sizes;
    for (std::size_t i = 0; i < 300; ++i) sizes.push_back(i % 50);
    const std::vector<Bytes> bodies = patterns(sizes);
    // No message pass runs between these sends and the close, so whatever is still queued depends
    // on the close to write it out.
    for (const Bytes& b : bodies) s.w.socket->Send(buffer(b));
    RawListener elsewhere;
    switch (how) {
      case Close::Disconnect:
        s.w.socket->Disconnect();
        break;
      case Close::Destroy:
        // Both subscriptions are ended first, so that clearing the socket really gives up the last
        // reference and destroys it with messages still queued.
        s.w.changes.Reset();
        s.w.data.Reset();
        s.w.socket = nullptr;
        break;
      case Close::ConnectElsewhere:
        s.w.socket->RemoteIP = u"127.0.0.1";
        s.w.socket->Port = elsewhere.Port();
        s.w.socket->AttemptConnect(5);
        break;
    }
    const Bytes wire = framed(bodies);
    EXPECT_TRUE(s.peer.Read(wire.size()) == wire);
    EXPECT_TRUE(s.peer.SeesClose());
  }
}

// Both ends ours: the receiver hears everything out before it reports the disconnect.
TEST(NetSocketSend, AnEngineSocketThatSendsAndDisconnectsIsHeardOut) {
  Pair p;
  ASSERT_TRUE(p.ok);
  std::vector<std::size_t> sizes;
  for (std::size_t i = 0; i < 1000; ++i) sizes.push_back(i * 7 % 300);
  const std::vector<Bytes> bodies = patterns(sizes);
  for (const Bytes& b : bodies) p.client.socket->Send(buffer(b));
  p.client.socket->Disconnect();
  // The messages are compared as soon as the disconnect is seen, with no further pumping, so a
  // message delivered later than that would be missing.
  ASSERT_TRUE(PumpUntil([&] { return p.server.socket->State == NS_DISCONNECTED; }));
  EXPECT_EQ(p.server.messages.size(), bodies.size());
  EXPECT_TRUE(p.server.messages == bodies);
}

// Queued small messages, large ones written at once and a backlog the system cannot take
// yet all keep one order.
TEST(NetSocketTraffic, ManySendsInOneCycleArriveWholeAndInOrder) {
  Pair p;
  ASSERT_TRUE(p.ok);
  p.server.socket->MaxMessageSize = 1 << 20;
  const std::size_t t = StreamSocket::kSendThreshold;
  // The sizes straddle the threshold: with its header, a body of t - 4 reaches it exactly and one
  // of t - 5 stays a byte short. Mixing them makes queued and immediate writes alternate, and 330
  // messages go through the list thirty times.
  const std::size_t cycle[] = {0, 1, 3, 60, 1000, t + 1000, 5, 3 * t, t - 4, t - 5, 17};
  std::vector<std::size_t> sizes;
  for (int i = 0; i < 330; ++i) sizes.push_back(cycle[i % std::size(cycle)]);
  const std::vector<Bytes> bodies = patterns(sizes);
  for (const Bytes& b : bodies) p.client.socket->Send(buffer(b));
  ASSERT_TRUE(PumpUntil([&] { return p.server.messages.size() >= bodies.size(); }, 100000));
  EXPECT_EQ(p.server.messages.size(), bodies.size());
  EXPECT_TRUE(p.server.messages == bodies) << "whole and in order";
}

// ---- peers that trickle or flood -------------------------------------------------------

// A clock the test moves by hand, so an unfinished message ages exactly as the test says.
class HandClock : public testing::Test {
 protected:
  void SetUp() override {
    Clock::SetSourceForTesting([this] { return now_; });
  }
  // The source captures this fixture, so it is taken out before now_ goes away.
  void TearDown() override { Clock::SetSourceForTesting({}); }
  double now_ = 100;
};

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

struct TricklingCase {
  const char* name;
  Single timeout;
  std::vector<Bytes> pieces;  // written one at a time, the clock moving `gap` after each
  double gap;
  bool staysConnected;
  std::vector<Bytes> delivered;
};

// HandClock is already a test fixture, so only the parameter interface is added. TestWithParam
// would bring in a second Test base.
class TricklingPeer : public HandClock, public testing::WithParamInterface<TricklingCase> {};

// A peer that sends a header or a body a few bytes at a time used to hold the connection
// open for ever; an unfinished message older than PartialMessageTimeout now closes it.
TEST_P(TricklingPeer, IsClosedOnceAMessageStaysUnfinishedTooLong) {
  const TricklingCase& c = GetParam();
  ServerSide s;
  ASSERT_TRUE(s.connected);
  s.w.socket->PartialMessageTimeout = c.timeout;
  for (const Bytes& piece : c.pieces) {
    // The socket may close partway through the pieces, and a write to the closed connection could
    // then fail the test for the wrong reason.
    if (s.w.socket->State != NS_CONNECTED) break;
    ASSERT_TRUE(s.peer.Write(piece));
    // The piece has to be read before the clock moves, so that its message is timed from the right
    // moment. The second pumping lets the socket compare the new time with that start.
    nettest::Pump(5);  // the piece arrives
    now_ += c.gap;
    nettest::Pump(2);  // the socket sees the time pass
  }
  EXPECT_EQ(s.w.messages, c.delivered);
  if (c.staysConnected) {
    EXPECT_EQ(s.w.socket->State, NS_CONNECTED);
    EXPECT_EQ(s.w.log.size(), 2u);
  } else {
    EXPECT_EQ(s.w.socket->State, NS_DISCONNECTED);
    EXPECT_EQ(s.w.log.back(), Change(NS_CONNECTED, NS_DISCONNECTED));
    EXPECT_EQ(s.w.log.size(), 3u);
    EXPECT_TRUE(s.peer.SeesClose());
  }
}

const Bytes kLength10 = le32(10);

// In the dripping case the message begins at 0 and is still incomplete at 0.6, past the limit of
// 0.5, although each gap is only 0.2: a new piece does not restart the time. In the two-message
// case the second header arrives at 0.3 and its body at 0.6, an age of 0.3. Timed from the first
// message it would have been too old.
INSTANTIATE_TEST_SUITE_P(
    HalfASecond, TricklingPeer,
    testing::Values(
        TricklingCase{"HeaderStalls", 0.5f, {Bytes(kLength10.begin(), kLength10.begin() + 2)}, 0.6, false, {}},
        TricklingCase{"BodyNeverStarts", 0.5f, {kLength10}, 0.6, false, {}},
        TricklingCase{"BodyDripsTooSlowly", 0.5f, {le32(4), {1}, {2}, {3}}, 0.2, false, {}},
        TricklingCase{"SlowButInTime", 0.5f, {le32(3), {1}, {2, 3}}, 0.2, true, {{1, 2, 3}}},
        // Each message is timed from its own first byte: two slow ones both arrive.
        TricklingCase{
            "EachMessageHasItsOwnTime", 0.5f, {le32(1), cat({{7}, le32(2)}), {8, 9}}, 0.3, true, {{7}, {8, 9}}},
        TricklingCase{"NothingPendingIsNeverTimedOut", 0.5f, {frame({5})}, 100.0, true, {{5}}},
        TricklingCase{
            "ZeroTurnsTheTimeoutOff", 0.0f, {Bytes(kLength10.begin(), kLength10.begin() + 2)}, 1000.0, true, {}}),
    [](const testing::TestParamInfo<TricklingCase>& i) { return std::string(i.param.name); });

// A flood of messages arriving at once is delivered MaxMessagesPerPoll per message pass,
// the rest on the passes that follow without new data, all in order.
TEST(NetSocketReceive, AFloodIsDeliveredAFewMessagesPerPass) {
  struct Case {
    Long cap;
    int messages;
  };
  // A cap of 0 means no limit per pass.
  for (const Case c : {Case{3, 10}, Case{1, 4}, Case{0, 40}}) {
    SCOPED_TRACE(c.cap);
    ServerSide s;
    ASSERT_TRUE(s.connected);
    s.w.socket->MaxMessagesPerPoll = c.cap;
    Bytes flood;
    std::vector<Bytes> expected;
    for (int i = 0; i < c.messages; ++i) {
      expected.push_back({static_cast<Byte>(i), static_cast<Byte>(i * 3)});
      const Bytes f = frame(expected.back());
      flood.insert(flood.end(), f.begin(), f.end());
    }
    ASSERT_TRUE(s.peer.Write(flood));
    int passes = 0;
    for (int i = 0; i < 200 && s.w.messages.size() < expected.size(); ++i) {
      const std::size_t before = s.w.messages.size();
      // Passes are run one at a time, since the test counts what each of them delivers. It waits
      // for activity only when a pass brought nothing, because held-back messages need no new
      // data.
      MessagePump::ProcessPendingMessages();
      const std::size_t got = s.w.messages.size() - before;
      if (c.cap > 0) {
        EXPECT_LE(got, static_cast<std::size_t>(c.cap)) << "in one pass";
      }
      passes += got > 0;
      if (got == 0) StreamSocket::WaitForActivity(0.001);
    }
    EXPECT_EQ(s.w.messages, expected);
    // This rounds the division up: ten messages at three per pass need at least (10 + 3 - 1) / 3 =
    // 4 passes. More are allowed, as the data may arrive in pieces.
    const int fewest = c.cap > 0 ? (c.messages + static_cast<int>(c.cap) - 1) / static_cast<int>(c.cap) : 1;
    EXPECT_GE(passes, fewest);
    EXPECT_EQ(s.w.socket->State, NS_CONNECTED);
  }
}

// A peer that sends its batch and leaves: everything it sent before closing is delivered,
// in order, before the disconnect is reported, whatever the per-pass cap. `early` messages
// are written and one pass taken before the rest go out with the close, so the last of them
// arrive whole together with the end of the stream while earlier ones are still held back.
struct CloseCase {
  int messages;
  Long cap;
  int early = 0;
};

class PeerClosesAfterItsBatch : public testing::TestWithParam<CloseCase> {};

TEST_P(PeerClosesAfterItsBatch, EverythingSentIsDeliveredBeforeTheDisconnect) {
  const CloseCase c = GetParam();
  ServerSide s;
  ASSERT_TRUE(s.connected);
  s.w.socket->MaxMessagesPerPoll = c.cap;
  std::size_t deliveredAtDisconnect = 0;
  // The count is taken inside the event, so messages delivered after the disconnect was reported
  // would show as a difference, even if the final list is complete.
  auto atClose = s.w.socket->StateChanged.Subscribe([&](kvxNetSocketStateConstants, kvxNetSocketStateConstants to) {
    if (to == NS_DISCONNECTED) deliveredAtDisconnect = s.w.messages.size();
  });
  std::vector<Bytes> expected;
  Bytes early, rest;
  for (int i = 0; i < c.messages; ++i) {
    // The index is spread over two bytes, which keeps all of up to 10000 messages distinct.
    expected.push_back({static_cast<Byte>(i), static_cast<Byte>(i >> 8), 0x5a});
    const Bytes f = frame(expected.back());
    Bytes& to = i < c.early ? early : rest;
    to.insert(to.end(), f.begin(), f.end());
  }
  if (!early.empty()) {
    ASSERT_TRUE(s.peer.Write(early));
    // Waiting for the first delivery makes sure the early part is being worked through before the
    // rest and the close arrive. With five early messages and a cap of 2, one pass can leave three
    // held back.
    ASSERT_TRUE(PumpUntil([&] { return !s.w.messages.empty(); }));
  }
  ASSERT_TRUE(s.peer.Write(rest));
  s.peer.Close();
  // A small cap needs many passes: 10000 messages at seven each take at least 1429, hence the
  // larger limit.
  ASSERT_TRUE(PumpUntil([&] { return s.w.socket->State == NS_DISCONNECTED; }, 40000));
  EXPECT_EQ(s.w.messages.size(), expected.size());
  EXPECT_TRUE(s.w.messages == expected) << "in order, byte for byte";
  EXPECT_EQ(deliveredAtDisconnect, expected.size()) << "delivered before NS_DISCONNECTED";
  EXPECT_EQ(s.w.log.back(), Change(NS_CONNECTED, NS_DISCONNECTED));
}

// The counts sit around the cap: 256 fits in one pass and 257 leaves a single message for the
// next, where a close handled too early would lose it.
INSTANTIATE_TEST_SUITE_P(
    Batches, PeerClosesAfterItsBatch,
    testing::Values(CloseCase{1, 256}, CloseCase{256, 256}, CloseCase{257, 256}, CloseCase{10000, 256},
                    CloseCase{1, 1}, CloseCase{257, 1}, CloseCase{10000, 7}, CloseCase{10000, 0},
                    CloseCase{6, 2, 5}, CloseCase{3, 1, 2}),
    [](const testing::TestParamInfo<CloseCase>& i) {
      // The name is built from all three values so that it is unique, as the framework requires:
      // the case 6, 2, 5 becomes 6Cap2Early5.
      return std::to_string(i.param.messages) + "Cap" + std::to_string(i.param.cap) + "Early" +
             std::to_string(i.param.early);
    });

// Scripts reach these classes by name, so this checks that creation, defaults, property writes and
// calls work that way and act on the same fields the C++ members show.
TEST(NetSocketObject, RegisteredWithItsMembers) {
  ObjectRef o = ClassRegistry::Create(u"KVX.NetSocketClass");
  auto socket = RefCast<NetSocketClass>(o);
  ASSERT_TRUE(socket);
  EXPECT_EQ(socket->GetProperty(u"State").ToLong(), 0);
  EXPECT_EQ(socket->GetProperty(u"MaxMessageSize").ToLong(), 64 << 20);
  EXPECT_EQ(socket->GetProperty(u"PartialMessageTimeout").ToSingle(), 10.0f);
  EXPECT_EQ(socket->GetProperty(u"MaxMessagesPerPoll").ToLong(), 256);
  socket->LetProperty(u"PartialMessageTimeout", Variant(2.5f));
  socket->LetProperty(u"MaxMessagesPerPoll", Variant(Long{8}));
  EXPECT_EQ(socket->PartialMessageTimeout, 2.5f);
  EXPECT_EQ(socket->MaxMessagesPerPoll, 8);
  EXPECT_TRUE(socket->GetProperty(u"Properties").ToObject());
  EXPECT_FALSE(socket->GetProperty(u"ReceivedDataBuffer").ToObject());
  EXPECT_EQ(socket->GetProperty(u"BufferIncomingData").ToLong(), 0);
  // Port 0 again leaves the choice to the system, so the test cannot collide with a port in use.
  socket->LetProperty(u"Port", Variant(Long{0}));
  socket->Invoke(u"WaitForConnection");
  EXPECT_EQ(socket->State, NS_WAITING);
  std::vector<Variant> noArgs;
  EXPECT_THROW(socket->Invoke(u"Send", noArgs), Error);
  EXPECT_FALSE(socket->GetProperty(u"LocalIP").ToText().empty());

  auto server = ClassRegistry::CreateAs<ServerClass>(u"KVX.ServerClass");
  EXPECT_EQ(server->UserLimit, 0);
  EXPECT_EQ(server->Port, 0);
  server->Invoke(u"OpenServer");
  server->Invoke(u"CloseServer");
}

// Leaving the argument out gives the ten-second wait. The upper bound of 1.5 on the second call
// proves that the passed 1.0 was used in place of that default.
TEST_F(SteppedClock, AttemptConnectByNameTakesAnOptionalWaitTime) {
  nettest::DeadPort dead;
  auto socket = MakeRef<NetSocketClass>();
  socket->RemoteIP = u"127.0.0.1";
  socket->Port = dead.Port();
  const double start = now_;
  socket->Invoke(u"AttemptConnect");
  EXPECT_GE(now_ - start, 10.0);
  std::vector<Variant> wait = {Variant(1.0f)};
  const double again = now_;
  socket->Invoke(u"AttemptConnect", wait);
  EXPECT_LE(now_ - again, 1.5);
}

}  // namespace
}  // namespace kvx

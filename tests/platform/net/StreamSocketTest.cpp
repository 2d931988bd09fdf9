#include "platform/net/StreamSocket.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <string>
#include <vector>

#include "core/Error.h"
#include "platform/net/NetTestSupport.h"

namespace kvx {
namespace {

using nettest::PumpUntil;
using Bytes = std::vector<Byte>;

Long errorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const Error& e) {
    return e.Number();
  }
  return 0;
}

// A listener and a connected pair of controls on one loopback address.
struct Connection {
  explicit Connection(const std::string& address = "127.0.0.1") {
    StreamSocket::SetListenAddress(address);
    listener->SetLocalPort(0);
    listener->Listen();
    StreamSocket::SetListenAddress("127.0.0.1");
    request = listener->ConnectionRequest.Subscribe([this](Long id) {
      server->Accept(id);
      listener->Close();
    });
    connected = client->Connected.Subscribe([this] { clientUp = true; });
    errors = client->SocketError.Subscribe([this](Long n, const String&) { clientError = n; });
    client->SetRemoteHost(FromAscii(address));
    client->SetRemotePort(listener->LocalPort());
    client->Connect();
    ok = PumpUntil([&] { return clientUp && server->State() == StreamSocket::Status::Connected; });
  }
  static String FromAscii(const std::string& s) { return String(s.begin(), s.end()); }

  Ref<StreamSocket> listener = MakeRef<StreamSocket>();
  Ref<StreamSocket> server = MakeRef<StreamSocket>();
  Ref<StreamSocket> client = MakeRef<StreamSocket>();
  Subscription request;
  Subscription connected;
  Subscription errors;
  bool clientUp = false;
  Long clientError = 0;
  bool ok = false;
};

TEST(StreamSocket, ConnectsAcceptsAndCarriesBytesBothWays) {
  Connection c;
  ASSERT_TRUE(c.ok);
  EXPECT_EQ(c.listener->State(), StreamSocket::Status::Closed);
  c.client->SendLong(0x04030201);
  c.client->SendBytes(Bytes{9, 8});
  std::size_t announced = 0;
  auto arrival = c.server->DataArrival.Subscribe([&](std::size_t n) { announced = n; });
  ASSERT_TRUE(PumpUntil([&] { return c.server->BytesReceived() == 6; }));
  EXPECT_EQ(announced, 6u);
  ByteBuffer got;
  EXPECT_EQ(c.server->ReadInto(got, 4), 4u);
  EXPECT_EQ(c.server->ReadInto(got), 2u);
  EXPECT_EQ(Bytes(got.begin(), got.end()), (Bytes{1, 2, 3, 4, 9, 8}));
  EXPECT_EQ(c.server->BytesReceived(), 0u);

  c.server->SendBytes(Bytes{7});
  ASSERT_TRUE(PumpUntil([&] { return c.client->BytesReceived() == 1; }));
  EXPECT_EQ(c.client->LocalIP(), u"127.0.0.1");
  EXPECT_NE(c.client->LocalPort(), 0);
}

TEST(StreamSocket, Ipv6Loopback) {
  const int probe = ::socket(AF_INET6, SOCK_STREAM, 0);
  sockaddr_in6 a{};
  a.sin6_family = AF_INET6;
  a.sin6_addr = in6addr_loopback;
  const bool hasV6 = probe >= 0 && ::bind(probe, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  if (probe >= 0) ::close(probe);
  if (!hasV6) GTEST_SKIP() << "no IPv6 loopback on this machine";
  Connection c("::1");
  ASSERT_TRUE(c.ok);
  EXPECT_EQ(c.client->LocalIP(), u"::1");
}

TEST(StreamSocket, PeerCloseIsAnEvent) {
  Connection c;
  ASSERT_TRUE(c.ok);
  int closes = 0;
  auto closed = c.server->PeerClosed.Subscribe([&] { ++closes; });
  c.client->SendBytes(Bytes{1, 2});
  c.client->Close();
  ASSERT_TRUE(PumpUntil([&] { return closes == 1; }));
  nettest::Pump();
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(c.server->BytesReceived(), 2u);  // what came before the close is kept
  EXPECT_EQ(c.server->State(), StreamSocket::Status::PeerClosed);
}

TEST(StreamSocket, RefusedConnectionIsAnErrorEvent) {
  nettest::DeadPort dead;
  auto s = MakeRef<StreamSocket>();
  Long error = 0;
  auto errors = s->SocketError.Subscribe([&](Long n, const String&) { error = n; });
  s->SetRemoteHost(u"127.0.0.1");
  s->SetRemotePort(dead.Port());
  s->Connect();
  ASSERT_TRUE(PumpUntil([&] { return error != 0; }));
  EXPECT_EQ(error, StreamSocket::kErrConnectionRefused);
  EXPECT_EQ(s->State(), StreamSocket::Status::Closed);
}

TEST(StreamSocket, OperationsInTheWrongStateOrWithBadArgumentsRaise) {
  auto s = MakeRef<StreamSocket>();
  EXPECT_EQ(errorOf([&] { s->SendBytes(Bytes{1}); }), StreamSocket::kErrBadState);
  EXPECT_EQ(errorOf([&] { s->SendLong(1); }), StreamSocket::kErrBadState);
  EXPECT_EQ(errorOf([&] { s->SetRemotePort(65536); }), StreamSocket::kErrInvalidArg);
  EXPECT_EQ(errorOf([&] { s->SetLocalPort(-1); }), StreamSocket::kErrInvalidArg);
  EXPECT_EQ(errorOf([&] { s->Accept(123456); }), StreamSocket::kErrInvalidArg);
  EXPECT_EQ(errorOf([&] { s->Connect(); }), StreamSocket::kErrHostNotFound);  // no host set
  s->Listen();
  EXPECT_EQ(errorOf([&] { s->Listen(); }), StreamSocket::kErrBadState);
  EXPECT_EQ(errorOf([&] { s->Connect(); }), StreamSocket::kErrBadState);
  s->Close();
  s->Close();
  EXPECT_EQ(s->State(), StreamSocket::Status::Closed);
}

TEST(StreamSocket, UnacceptedRequestsAreRefusedWhenTheListenerCloses) {
  auto listener = MakeRef<StreamSocket>();
  listener->Listen();
  std::vector<Long> requests;
  auto r = listener->ConnectionRequest.Subscribe([&](Long id) { requests.push_back(id); });
  nettest::RawPeer peer = nettest::RawPeer::ConnectTo(listener->LocalPort());
  ASSERT_TRUE(PumpUntil([&] { return !requests.empty(); }));
  listener->Close();
  EXPECT_TRUE(peer.SeesClose());
  auto late = MakeRef<StreamSocket>();
  EXPECT_EQ(errorOf([&] { late->Accept(requests[0]); }), StreamSocket::kErrInvalidArg);
}

TEST(StreamSocket, OutputBeyondWhatTheSystemTakesIsQueuedAndFlushedInOrder) {
  Connection c;
  ASSERT_TRUE(c.ok);
  Bytes sent;
  for (int i = 0; i < 64; ++i) {
    Bytes chunk(256 * 1024, static_cast<Byte>(i));
    c.client->SendBytes(chunk);
    sent.insert(sent.end(), chunk.begin(), chunk.end());
  }
  EXPECT_GT(c.client->BytesQueued(), 0u);  // 16 MiB do not fit the loopback buffers
  ByteBuffer got;
  ASSERT_TRUE(PumpUntil(
      [&] {
        c.server->ReadInto(got);
        return got.size() >= sent.size();
      },
      100000));
  EXPECT_EQ(c.client->BytesQueued(), 0u);
  EXPECT_TRUE(Bytes(got.begin(), got.end()) == sent);
}

// Sending only queues: a connection the peer has reset fails when the pass writes, and the
// pass reports it, never the send.
TEST(StreamSocket, ASendToAResetPeerIsReportedByThePass) {
  nettest::RawListener server;
  auto s = MakeRef<StreamSocket>();
  bool up = false;
  std::vector<Long> errors;
  int closes = 0;
  auto connected = s->Connected.Subscribe([&] { up = true; });
  auto failed = s->SocketError.Subscribe([&](Long n, const String&) { errors.push_back(n); });
  auto closed = s->PeerClosed.Subscribe([&] { ++closes; });
  s->SetRemoteHost(u"127.0.0.1");
  s->SetRemotePort(server.Port());
  s->Connect();
  ASSERT_TRUE(PumpUntil([&] { return up; }));
  nettest::RawPeer peer = server.Accept();
  const linger reset{1, 0};  // closing sends a reset instead of the end of the stream
  ::setsockopt(peer.Fd(), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  peer.Close();
  s->SendLong(3);
  s->SendBytes(Bytes{1, 2, 3});
  EXPECT_TRUE(errors.empty()) << "raised from inside a send";
  ASSERT_TRUE(PumpUntil([&] { return closes > 0; }));
  EXPECT_EQ(errors, (std::vector<Long>{StreamSocket::kErrConnectionReset}));
  EXPECT_EQ(closes, 1);
}

}  // namespace
}  // namespace kvx

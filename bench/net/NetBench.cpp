// Loopback throughput of NetSocketClass beside a plain blocking socket pair moving the same
// bytes (a 4-byte length and the body per message, one write per message). Both run in one
// thread, in batches that fit the socket buffers, and both hand each body to the receiver
// as a separate copy, so that the figures compare the socket layers and nothing else.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>
#include <vector>

#include "core/MessagePump.h"
#include "net/NetSocketClass.h"
#include "platform/net/StreamSocket.h"

namespace kvx {
namespace {

constexpr std::size_t kBatchBytes = 512 * 1024;

int batchFor(std::size_t size) { return static_cast<int>(std::max<std::size_t>(1, kBatchBytes / (size + 4))); }

// Buffers that hold a whole batch, so that one thread can write it before reading it; and,
// when asked, TCP_NODELAY as NetSocketClass sets it (else Nagle's algorithm coalesces the
// small writes while earlier ones are unacknowledged).
void configure(int fd, bool noDelay) {
  int size = 4 << 20;
  ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
  ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  int flag = noDelay ? 1 : 0;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &flag, sizeof flag);
}

void BM_NetSocketClass(benchmark::State& state) {
  StreamSocket::SetListenAddress("127.0.0.1");
  const auto size = static_cast<std::size_t>(state.range(0));
  auto server = MakeRef<NetSocketClass>();
  auto client = MakeRef<NetSocketClass>();
  server->WaitForConnection();
  client->RemoteIP = u"127.0.0.1";
  client->Port = server->LocalPort();
  client->AttemptConnect(5);
  for (int i = 0; i < 1000 && server->State != NS_CONNECTED; ++i) MessagePump::ProcessPendingMessages();
  if (server->State != NS_CONNECTED || client->State != NS_CONNECTED) {
    state.SkipWithError("no loopback connection");
    return;
  }
  std::size_t received = 0;
  auto count = server->ReceivedData.Subscribe([&](const Ref<DataBufferClass>& b) {
    received += 1;
    benchmark::DoNotOptimize(b->Bytes().data());
  });
  auto message = MakeRef<DataBufferClass>();
  message->SetData(std::vector<Byte>(size, 0x5A));
  const int batch = batchFor(size);
  std::size_t expected = 0;
  for (auto _ : state) {
    for (int i = 0; i < batch; ++i) client->Send(message);
    expected += static_cast<std::size_t>(batch);
    while (received < expected) {
      MessagePump::ProcessPendingMessages();
      if (received < expected) StreamSocket::WaitForActivity(0.001);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(received));
  state.SetBytesProcessed(static_cast<std::int64_t>(received * size));
}

void BM_BlockingSocketPair(benchmark::State& state) {
  const auto size = static_cast<std::size_t>(state.range(0));
  const bool noDelay = state.range(1) != 0;
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::listen(listener, 1);
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
  const int writer = ::socket(AF_INET, SOCK_STREAM, 0);
  configure(writer, noDelay);
  if (::connect(writer, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    state.SkipWithError("no loopback connection");
    return;
  }
  const int reader = ::accept(listener, nullptr, nullptr);
  configure(reader, noDelay);
  ::close(listener);

  std::vector<Byte> body(size, 0x5A);
  auto header = static_cast<std::uint32_t>(size);
  std::vector<Byte> in(kBatchBytes + 64 * 1024);
  std::vector<Byte> delivered;
  const int batch = batchFor(size);
  std::size_t received = 0;
  for (auto _ : state) {
    for (int i = 0; i < batch; ++i) {
      iovec parts[2] = {{&header, 4}, {body.data(), size}};
      if (::writev(writer, parts, 2) != static_cast<ssize_t>(size + 4)) {
        state.SkipWithError("short write");
        return;
      }
    }
    // Read the batch back and cut it into messages, each copied out as its own body.
    const std::size_t total = static_cast<std::size_t>(batch) * (size + 4);
    std::size_t have = 0;
    while (have < total) {
      const ssize_t n = ::recv(reader, in.data() + have, total - have, 0);
      if (n <= 0) {
        state.SkipWithError("read failed");
        return;
      }
      have += static_cast<std::size_t>(n);
    }
    for (std::size_t at = 0; at < total;) {
      std::uint32_t n;
      std::memcpy(&n, in.data() + at, 4);
      delivered.assign(in.begin() + static_cast<std::ptrdiff_t>(at + 4),
                       in.begin() + static_cast<std::ptrdiff_t>(at + 4 + n));
      benchmark::DoNotOptimize(delivered.data());
      at += 4 + n;
      ++received;
    }
  }
  ::close(writer);
  ::close(reader);
  state.SetItemsProcessed(static_cast<std::int64_t>(received));
  state.SetBytesProcessed(static_cast<std::int64_t>(received * size));
}

BENCHMARK(BM_NetSocketClass)->Arg(64)->Arg(64 * 1024)->UseRealTime();
BENCHMARK(BM_BlockingSocketPair)->ArgsProduct({{64, 64 * 1024}, {0, 1}})->ArgNames({"size", "nodelay"})->UseRealTime();

}  // namespace
}  // namespace kvx

BENCHMARK_MAIN();

// Two players over the network, as two programs on loopback: both games compute the same
// world every cycle and a recording of either side replays it; a peer that is killed, stalls,
// or sends what is not this game's ends as the game says, within its bounds. The test plays
// the misbehaving peer itself over a plain socket.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>
#include <thread>

#include "game/PeerMessage.h"
#include "support/ChildProcess.h"

using namespace std::chrono_literals;
using kvx::test::ChildProcess;
using racedemo::PeerMessage;

namespace {

using Clock = std::chrono::steady_clock;

std::filesystem::path Temp(const std::string& name) {
  return std::filesystem::temp_directory_path() / ("racedemo-net-" + std::to_string(::getpid()) + "-" + name);
}

std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A host on a port of the system's choosing; the port, read from its note.
struct Host {
  ChildProcess game;
  std::filesystem::path err;
  int port = 0;
  Host(const std::string& tag, std::vector<std::string> args) : err(Temp(tag + "-host.err")) {
    std::vector<std::string> argv{RACEDEMO_PROGRAM, "--headless", "--host", "127.0.0.1:0"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::filesystem::remove(err);  // the port is read from it: none of an earlier game's
    game.Start(argv, {}, err.string());
    // The whole line: the standard error is written piece by piece.
    const std::regex named("on port ([0-9]+)\n");
    for (const auto end = Clock::now() + 20s; port == 0 && Clock::now() < end; std::this_thread::sleep_for(20ms)) {
      const std::string said = ReadFile(err);
      std::smatch m;
      if (std::regex_search(said, m, named)) port = std::stoi(m[1]);
    }
  }
  ~Host() { std::filesystem::remove(err); }
};

// The other side as the test plays it: a plain TCP connection on loopback.
class RawPeer {
 public:
  explicit RawPeer(int port) : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = fd_ >= 0 && connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  ~RawPeer() {
    if (fd_ >= 0) close(fd_);
  }
  bool Connected() const { return connected_; }
  void SendRaw(const std::vector<std::uint8_t>& bytes) {
    if (!bytes.empty()) (void)!send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  }
  // One framed message: its length, little-endian, then its bytes.
  void Send(const std::vector<std::uint8_t>& body) {
    std::vector<std::uint8_t> framed;
    const auto n = static_cast<std::uint32_t>(body.size());
    for (int i = 0; i < 4; ++i) framed.push_back(static_cast<std::uint8_t>(n >> (8 * i)));
    framed.insert(framed.end(), body.begin(), body.end());
    SendRaw(framed);
  }
  // Reads one framed message within `limit`; empty when none came.
  std::vector<std::uint8_t> Receive(std::chrono::seconds limit) {
    std::vector<std::uint8_t> got;
    auto readExactly = [&](std::size_t n) {
      const auto end = Clock::now() + limit;
      std::vector<std::uint8_t> out;
      while (out.size() < n && Clock::now() < end) {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        std::uint8_t b[256];
        const ssize_t r = recv(fd_, b, std::min(sizeof b, n - out.size()), 0);
        if (r <= 0) break;
        out.insert(out.end(), b, b + r);
      }
      return out;
    };
    const auto header = readExactly(4);
    if (header.size() < 4) return got;
    const std::uint32_t n = header[0] | header[1] << 8 | header[2] << 16 | static_cast<std::uint32_t>(header[3]) << 24;
    return readExactly(n);
  }

 private:
  int fd_;
  bool connected_ = false;
};

}  // namespace

TEST(NetworkGame, TwoGamesOverLoopbackComputeTheSameWorldAndEitherRecordingReplaysIt) {
  const auto hostKeys = Temp("host.keys"), joinKeys = Temp("join.keys");
  Host host("step", {"--autopilot", "--frames", "2000", "--digest", "--record", hostKeys.string()});
  ASSERT_GT(host.port, 0) << ReadFile(host.err);
  ChildProcess joiner;
  const auto joinErr = Temp("join.err");
  ASSERT_TRUE(joiner.Start({RACEDEMO_PROGRAM, "--headless", "--join", "127.0.0.1:" + std::to_string(host.port),
                            "--autopilot", "--frames", "2000", "--digest", "--record", joinKeys.string()},
                           {}, joinErr.string()));
  const std::string joined = joiner.ReadAll(120s), hosted = host.game.ReadAll(120s);
  EXPECT_EQ(joiner.Wait(30s), 0) << ReadFile(joinErr);
  EXPECT_EQ(host.game.Wait(30s), 0) << ReadFile(host.err);
  EXPECT_EQ(std::count(hosted.begin(), hosted.end(), '\n'), 2000);
  EXPECT_EQ(hosted, joined);
  EXPECT_NE(ReadFile(joinErr).find("joined the game"), std::string::npos) << ReadFile(joinErr);

  // Either side's recording replays the game alone, headless, with no network.
  for (const auto& keys : {hostKeys, joinKeys}) {
    SCOPED_TRACE(keys.string());
    EXPECT_NE(ReadFile(keys).find("players 2\n"), std::string::npos);
    ChildProcess replay;
    ASSERT_TRUE(replay.Start({RACEDEMO_PROGRAM, "--headless", "--digest", "--replay", keys.string()}));
    EXPECT_EQ(replay.ReadAll(120s), hosted);
    EXPECT_EQ(replay.Wait(30s), 0);
  }
  // The world holds both cars: a game alone with the same seed is another world.
  ChildProcess alone;
  const std::string header = ReadFile(hostKeys);
  const std::string seed = header.substr(header.find("seed ") + 5, header.find('\n', header.find("seed ")) - header.find("seed ") - 5);
  ASSERT_TRUE(alone.Start({RACEDEMO_PROGRAM, "--headless", "--digest", "--frames", "1", "--seed", seed}));
  EXPECT_NE(alone.ReadAll(30s), hosted.substr(0, hosted.find('\n') + 1));
  for (const auto& p : {hostKeys, joinKeys, joinErr}) std::filesystem::remove(p);
}

TEST(NetworkGame, APeerThatGoesWrongIsToldInWordsWithinTheBound) {
  std::mt19937 random(12345);
  auto noise = [&](std::size_t n) {
    std::vector<std::uint8_t> b(n);
    for (auto& x : b) x = static_cast<std::uint8_t>(random());
    return b;
  };
  const auto greet = PeerMessage::Greeting(PeerMessage::Role::Joiner, 0, 0).Encode();
  auto otherVersion = greet;
  otherVersion[9] = 9;  // the version's low byte
  struct Case {
    const char* what;
    bool greets;                                    // the peer greets as a joiner first
    std::function<void(RawPeer&)> misbehave;        // then does this
    int status;                                     // how the host ends
    const char* says;
    double atLeast;                                 // seconds the host waits first
  };
  const Case cases[] = {
      {"stalls after greeting", true, [](RawPeer&) {}, 0, "has not answered for 2 s", 2},
      {"sends framed random bytes", true, [&](RawPeer& p) { p.Send(noise(7)); }, 0, "not this game's message", 0},
      {"sends unframed random bytes", true, [&](RawPeer& p) { p.SendRaw(noise(300)); }, 0, "connection to the other player was lost", 0},
      {"floods keys far ahead", true,
       [&](RawPeer& p) {
         for (std::uint32_t c = 4; c < 400; ++c) p.Send(PeerMessage::KeysOf(c, {}).Encode());
       },
       0, "further ahead than a game in step", 0},
      {"greets with random bytes", false, [&](RawPeer& p) { p.Send(noise(16)); }, 1, "not this game", 0},
      {"greets as another version", false, [&](RawPeer& p) { p.Send(otherVersion); }, 1, "version 9", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Host host("peer", {"--frames", "60", "--peer-timeout", "2", "--digest"});
    ASSERT_GT(host.port, 0) << ReadFile(host.err);
    RawPeer peer(host.port);
    ASSERT_TRUE(peer.Connected());
    const auto start = Clock::now();
    if (c.greets) {
      peer.Send(greet);
      const auto answer = peer.Receive(10s);
      ASSERT_FALSE(answer.empty());
      EXPECT_EQ(PeerMessage::Decode(answer).kind, PeerMessage::Kind::Greeting);
    }
    c.misbehave(peer);
    const std::string digests = host.game.ReadAll(30s);
    EXPECT_EQ(host.game.Wait(30s), c.status) << ReadFile(host.err);
    const double took = std::chrono::duration<double>(Clock::now() - start).count();
    const std::string said = ReadFile(host.err);
    EXPECT_NE(said.find(c.says), std::string::npos) << said;
    // Bounded: the peer timeout, and whatever it takes to say so, not the join wait.
    EXPECT_GE(took, c.atLeast - 0.2);
    EXPECT_LT(took, 25);
    // A game under way plays on alone to its end.
    if (c.status == 0) {
      EXPECT_EQ(std::count(digests.begin(), digests.end(), '\n'), 60);
      EXPECT_NE(said.find("you drive on alone"), std::string::npos) << said;
    }
  }
}

TEST(NetworkGame, AKilledPeerLeavesTheOtherPlayingOnAlone) {
  Host host("killed", {"--autopilot", "--frames", "1500", "--digest"});
  ASSERT_GT(host.port, 0) << ReadFile(host.err);
  ChildProcess joiner;
  ASSERT_TRUE(joiner.Start({RACEDEMO_PROGRAM, "--headless", "--join", "127.0.0.1:" + std::to_string(host.port),
                            "--autopilot", "--cycles-per-second", "100", "--digest"}));
  // Some cycles in step, then the joiner's process ends without a word.
  std::string joined;
  for (const auto end = Clock::now() + 30s; Clock::now() < end && std::count(joined.begin(), joined.end(), '\n') < 50;)
    joiner.Read(joined, 100ms);
  ASSERT_GE(std::count(joined.begin(), joined.end(), '\n'), 50);
  const auto killed = Clock::now();
  joiner.Kill();
  const std::string hosted = host.game.ReadAll(60s);
  EXPECT_EQ(host.game.Wait(30s), 0) << ReadFile(host.err);
  EXPECT_LT(std::chrono::duration<double>(Clock::now() - killed).count(), 30);
  EXPECT_NE(ReadFile(host.err).find("connection to the other player was lost"), std::string::npos) << ReadFile(host.err);
  EXPECT_EQ(std::count(hosted.begin(), hosted.end(), '\n'), 1500);
  // Up to the kill the two agreed.
  EXPECT_EQ(hosted.substr(0, 40 * 19), joined.substr(0, 40 * 19));
}

// A host whose greeting and first keys arrive in one piece: the joiner sets its game up from
// the greeting and takes the keys after, instead of refusing keys it did not expect yet.
TEST(NetworkGame, AJoinerTakesKeysThatArriveWithTheGreeting) {
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
  const auto err = Temp("early-join.err");
  ChildProcess joiner;
  ASSERT_TRUE(joiner.Start({RACEDEMO_PROGRAM, "--headless", "--join", "127.0.0.1:" + std::to_string(ntohs(a.sin_port)),
                            "--frames", "20", "--peer-timeout", "2", "--digest"},
                           {}, err.string()));
  pollfd p{listener, POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 20000), 1);
  const int fd = accept(listener, nullptr, nullptr);
  close(listener);
  // Read the joiner's greeting, then answer with the greeting and the keys of cycle 4 (the
  // first a delay of 3 sends) in one write.
  std::vector<std::uint8_t> greeting(4 + PeerMessage::Greeting(PeerMessage::Role::Joiner, 0, 0).Encode().size());
  timeval tv{10, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  std::size_t have = 0;
  while (have < greeting.size()) {
    const ssize_t r = recv(fd, greeting.data() + have, greeting.size() - have, 0);
    if (r <= 0) break;
    have += static_cast<std::size_t>(r);
  }
  ASSERT_EQ(have, greeting.size());
  std::vector<std::uint8_t> answer;
  for (const PeerMessage& m : {PeerMessage::Greeting(PeerMessage::Role::Host, 7, 3), PeerMessage::KeysOf(4, {})}) {
    const auto body = m.Encode();
    for (int i = 0; i < 4; ++i) answer.push_back(static_cast<std::uint8_t>(body.size() >> (8 * i)));
    answer.insert(answer.end(), body.begin(), body.end());
  }
  ASSERT_EQ(send(fd, answer.data(), answer.size(), MSG_NOSIGNAL), static_cast<ssize_t>(answer.size()));
  // Nothing more comes: the joiner plays cycles 1-4 in step, then waits out its timeout.
  const std::string digests = joiner.ReadAll(30s);
  EXPECT_EQ(joiner.Wait(30s), 0) << ReadFile(err);
  close(fd);
  const std::string said = ReadFile(err);
  EXPECT_NE(said.find("joined the game"), std::string::npos) << said;
  EXPECT_NE(said.find("has not answered for 2 s"), std::string::npos) << said;
  EXPECT_EQ(said.find("not this game's message"), std::string::npos) << said;
  EXPECT_EQ(std::count(digests.begin(), digests.end(), '\n'), 20);
  std::filesystem::remove(err);
}

/*
 * Keeps two copies of the game in step over a socket by exchanging key states, both sides starting
 * from the host's seed and input delay. Host and Join connect, trade greetings (the joiner speaks
 * first) and call start; after that Exchange is to be called once per cycle, counting up from 1,
 * until Leave. Incoming messages reach onMessage while the message pump runs, mostly inside
 * waitFor, and leave their results in the key queues and in fault_, closed_ and gone_, which the
 * waiting code then acts on. Once the other player is gone, Exchange goes on with released keys in
 * their place.
 */
#include "game/Lockstep.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "core/Clock.h"
#include "core/MessagePump.h"
#include "core/StringUtil.h"
#include "platform/net/StreamSocket.h"

namespace racedemo {

namespace {
// This game's largest message is a greeting of 17 bytes: anything much longer is not one.
constexpr kvx::Long kLargestMessage = 64;
// Also bounds early_: a peer can send delay + 1 key messages before it needs any back, so 31 at a
// delay of 30.
constexpr int kLongestDelay = 30;
}  // namespace

// Both handlers are subscribed before any connection is opened, so no message or closure can slip
// past them. They capture this, which ties them to the object's lifetime.
Lockstep::Lockstep(PeerMessage::Role role, double peerTimeout, std::ostream& notes)
    : role_(role), peerTimeout_(peerTimeout), notes_(notes), socket_(kvx::MakeRef<kvx::NetSocketClass>()) {
  socket_->MaxMessageSize = kLargestMessage;
  socket_->PartialMessageTimeout = static_cast<kvx::Single>(peerTimeout);
  received_ = socket_->ReceivedData.Subscribe([this](const kvx::Ref<kvx::DataBufferClass>& data) { onMessage(data); });
  stateChanged_ = socket_->StateChanged.Subscribe([this](kvx::kvxNetSocketStateConstants, kvx::kvxNetSocketStateConstants now) {
    if (now == kvx::NS_DISCONNECTED) closed_ = true;
  });
}

Lockstep::~Lockstep() {
  // Leave runs the message pump, so the handlers stay subscribed until it returns.
  Leave(PeerMessage::Reason::Left);
  received_.Reset();
  stateChanged_.Reset();
}

// Pumps messages until done() holds. It returns false on a fault, a closed connection, a farewell
// or after the given seconds; the caller reads the flags to tell which. done() is tested before
// the flags, so keys that arrived just ahead of a closure still count.
template <class Done>
bool Lockstep::waitFor(Done done, double seconds, const char* note) {
  const double start = kvx::Clock::Now();
  bool noted = false;
  for (;;) {
    kvx::MessagePump::ProcessPendingMessages();
    if (done()) return true;
    if (!fault_.empty() || closed_ || gone_) return false;
    const double waited = kvx::Clock::Now() - start;
    if (waited >= seconds) return false;
    if (note && !noted && waited >= kWaitNote) {
      notes_ << "racedemo: " << note << std::endl;
      noted = true;
    }
    kvx::StreamSocket::WaitForActivity(0.005);
  }
}

// The throw unwinds the caller's unique_ptr, whose destructor calls Leave; left_ makes that call
// return at once.
void Lockstep::failBeforeStart(const std::string& why) {
  left_ = true;  // nothing to say farewell to
  socket_->Disconnect();
  throw std::runtime_error(why);
}

std::unique_ptr<Lockstep> Lockstep::Host(const std::string& address, int port, float seed, double peerTimeout,
                                         std::ostream& notes) {
  std::unique_ptr<Lockstep> game(new Lockstep(PeerMessage::Role::Host, peerTimeout, notes));
  game->seed_ = seed;
  kvx::StreamSocket::SetListenAddress(address);
  game->socket_->Port = port;
  try {
    game->socket_->WaitForConnection();
  } catch (const kvx::Error& e) {
    game->failBeforeStart("cannot wait for a player on " + (address.empty() ? std::string() : address + ":") +
                          std::to_string(port) + ": " + kvx::ToUtf8(e.Description()));
  }
  // The port is read back from the socket because a requested port of 0 lets the system pick one.
  notes << "racedemo: waiting for a second player to join on port " << game->socket_->LocalPort() << std::endl;
  const auto connected = [&] { return game->socket_->State == kvx::NS_CONNECTED; };
  // closed_ stays set once a disconnected state has been seen, so a change during the opening
  // would otherwise end the next wait early.
  game->closed_ = false;
  if (!game->waitFor(connected, kJoinWait, nullptr))
    game->failBeforeStart("no second player joined within " + std::to_string(static_cast<int>(kJoinWait)) + " s");
  game->closed_ = false;
  if (!game->waitFor([&] { return game->greeting_.has_value(); }, peerTimeout, "a player connected; waiting for their greeting")) {
    if (!game->fault_.empty()) game->failBeforeStart("the program that joined is not this game: it sent " + game->fault_);
    if (game->closed_)
      game->failBeforeStart("the program that joined closed the connection before the game began (or sent what "
                            "is not this game's, which closes it)");
    game->failBeforeStart("the program that joined did not greet within " + std::to_string(static_cast<int>(peerTimeout)) + " s");
  }
  if (game->greeting_->role != PeerMessage::Role::Joiner)
    game->failBeforeStart("the program that joined is another host, not a player joining");
  // The host answers only after the joiner's greeting has been accepted, so a wrong program never
  // receives the seed.
  game->send(PeerMessage::Greeting(PeerMessage::Role::Host, static_cast<std::uint32_t>(seed), kInputDelay));
  notes << "racedemo: a second player joined; the game begins" << std::endl;
  game->start();
  return game;
}

std::unique_ptr<Lockstep> Lockstep::Join(const std::string& host, int port, double peerTimeout, std::ostream& notes) {
  std::unique_ptr<Lockstep> game(new Lockstep(PeerMessage::Role::Joiner, peerTimeout, notes));
  const std::string where = host + ":" + std::to_string(port);
  game->socket_->RemoteIP = kvx::FromUtf8(host);
  game->socket_->Port = port;
  try {
    game->socket_->AttemptConnect(static_cast<kvx::Single>(kConnectWait));
  } catch (const kvx::Error& e) {
    game->failBeforeStart("cannot join " + where + ": " + kvx::ToUtf8(e.Description()));
  }
  // AttemptConnect can come back without an error and without a connection, so the state decides.
  if (game->socket_->State != kvx::NS_CONNECTED)
    game->failBeforeStart("cannot join " + where + ": no game is waiting there");
  game->closed_ = false;
  game->send(PeerMessage::Greeting(PeerMessage::Role::Joiner, 0, 0));
  if (!game->waitFor([&] { return game->greeting_.has_value(); }, peerTimeout, "connected; waiting for the host to answer")) {
    if (!game->fault_.empty()) game->failBeforeStart(where + " is not a racedemo host: it sent " + game->fault_);
    if (game->closed_) game->failBeforeStart(where + " closed the connection before the game began");
    game->failBeforeStart(where + " did not answer within " + std::to_string(static_cast<int>(peerTimeout)) + " s");
  }
  const PeerMessage& hello = *game->greeting_;
  if (hello.role != PeerMessage::Role::Host) game->failBeforeStart(where + " is another player joining, not a host");
  // 16,777,216 is 2^24, up to which a float holds every whole number; 16,777,217 would round to
  // its neighbour and the two sides would differ. A delay of 0 would make every cycle wait for
  // keys pressed in that same cycle.
  if (hello.delay < 1 || hello.delay > kLongestDelay || hello.seed > 16'777'216u)
    game->failBeforeStart(where + " greeted with a seed or an input delay this game cannot play");
  game->seed_ = static_cast<float>(hello.seed);
  game->delay_ = hello.delay;
  notes << "racedemo: joined the game at " << where << std::endl;
  game->start();
  return game;
}

// Needs the final delay_. The first delay_ cycles have no keys from either side, so they are
// filled with released ones: at a delay of 3, cycles 1 to 3 are blank and the first keys due from
// the peer are those of cycle 4.
void Lockstep::start() {
  local_.assign(static_cast<std::size_t>(delay_), ControlKeys{});
  remote_.assign(static_cast<std::size_t>(delay_), ControlKeys{});
  remoteNext_ = delay_ + 1;
  started_ = true;
  // started_ is already set and early_ is emptied first; the kept messages go through the same
  // checks as later ones, stopping at the first fault.
  for (const PeerMessage& m : std::exchange(early_, {})) {
    if (fault_.empty()) takeKeys(m);
  }
}

void Lockstep::send(const PeerMessage& message) {
  const std::vector<std::uint8_t> bytes = message.Encode();
  auto buffer = kvx::MakeRef<kvx::DataBufferClass>();
  buffer->SetData(std::span<const kvx::Byte>(bytes.data(), bytes.size()));
  try {
    socket_->Send(buffer);
  } catch (const kvx::Error&) {
    closed_ = true;  // the connection went; the next wait says so
  }
}

// Runs inside the message pump, so a bad message is recorded in fault_ rather than thrown. The
// first fault ends the reading: later messages are ignored.
void Lockstep::onMessage(const kvx::Ref<kvx::DataBufferClass>& data) {
  if (!fault_.empty() || gone_) return;
  PeerMessage m;
  try {
    m = PeerMessage::Decode(data->Bytes());
  } catch (const PeerMessageError& e) {
    fault_ = e.what();
    return;
  }
  switch (m.kind) {
    case PeerMessage::Kind::Greeting:
      if (greeting_) fault_ = "a second greeting";
      greeting_ = m;
      return;
    case PeerMessage::Kind::Keys:
      if (!greeting_) {
        fault_ = "keys before its greeting";
      } else if (!started_) {
        // The other side's first keys can arrive together with its greeting, before this game
        // has been set up from the greeting; they are taken once it has.
        if (early_.size() > static_cast<std::size_t>(kLongestDelay))
          fault_ = "keys further ahead than a game in step can be";
        else
          early_.push_back(m);
      } else {
        takeKeys(m);
      }
      return;
    case PeerMessage::Kind::Farewell:
      goneBecause(m.reason == PeerMessage::Reason::Finished ? "the other player's game has ended"
                                                            : "the other player has left the game");
      return;
  }
}

// Accepts keys strictly in cycle order, without gaps or repeats, so remote_ needs no cycle
// numbers. At a delay of 3, before anything is sent, the limit is 3 + 1 + 3 = 7: the peer plays
// its 3 blank cycles, then sends cycle 7's keys as it enters cycle 4.
void Lockstep::takeKeys(const PeerMessage& m) {
  if (m.cycle != remoteNext_) {
    fault_ = "keys of cycle " + std::to_string(m.cycle) + " where cycle " + std::to_string(remoteNext_) + " was due";
  } else if (m.cycle > std::max<long long>(delay_, sentUpTo_) + 1 + delay_) {
    // It sends a cycle's keys before it waits for this game's keys of that cycle, and it
    // cannot run a cycle further without them: more is a flood, not a game.
    fault_ = "keys of cycle " + std::to_string(m.cycle) + ", further ahead than a game in step can be";
  } else {
    remote_.push_back(m.keys);
    ++remoteNext_;
  }
}

// Only the first reason is reported. Setting left_ keeps a later Leave from sending a farewell on
// the closed connection.
void Lockstep::goneBecause(const std::string& why) {
  if (gone_) return;
  gone_ = true;
  notes_ << "racedemo: " << why << "; you drive on alone" << std::endl;
  left_ = true;
  socket_->Disconnect();
}

// Keys pressed now are played delay_ cycles later on both sides: at a delay of 3, those given in
// cycle 1 are sent as cycle 4's and come to the front of local_ in cycle 4.
CycleKeys Lockstep::Exchange(long long cycle, const ControlKeys& local) {
  local_.push_back(local);
  if (!gone_) {
    // Sending comes before waiting; if both sides waited first, neither would ever get its keys.
    // sentUpTo_ is raised beforehand because takeKeys measures the peer's lead against it.
    sentUpTo_ = cycle + delay_;
    send(PeerMessage::KeysOf(static_cast<std::uint32_t>(sentUpTo_), local));
  }
  if (!gone_ &&
      !waitFor([&] { return remoteNext_ > cycle; }, peerTimeout_, "waiting for the other player's keys...")) {
    if (!fault_.empty())
      goneBecause("the other player sent something that is not this game's message (" + fault_ + ")");
    else if (closed_)
      goneBecause("the connection to the other player was lost (their game ended, or sent what is not this "
                  "game's, which closes it)");
    else if (!gone_)
      goneBecause("the other player has not answered for " + std::to_string(static_cast<int>(peerTimeout_)) + " s");
  }
  while (remoteNext_ <= cycle) remote_.push_back(ControlKeys{}), ++remoteNext_;
  // Keys are placed by player number, not by local and remote, so both machines get the same array
  // for a cycle. One entry leaves each queue per call, which is why no cycle may be skipped or
  // repeated.
  CycleKeys keys{};
  keys[static_cast<std::size_t>(LocalPlayer())] = local_.front();
  keys[static_cast<std::size_t>(1 - LocalPlayer())] = remote_.front();
  local_.pop_front();
  remote_.pop_front();
  return keys;
}

// Takes effect once, so the destructor may call it again after an explicit Leave.
void Lockstep::Leave(PeerMessage::Reason reason) {
  if (left_) return;
  left_ = true;
  if (!closed_) send(PeerMessage::Farewell(reason));
  // One pass flushes what the system did not take at once before the connection closes.
  kvx::MessagePump::ProcessPendingMessages();
  socket_->Disconnect();
}

}  // namespace racedemo

// Two games over the network in lockstep: each cycle both players' keys go both ways, and a
// cycle runs only when both players' keys for it are in, so both games compute the same world
// and print the same digest on every cycle.
//
// Keys take effect kInputDelay cycles after they are read: each game sends the keys it reads
// at cycle n as the keys of cycle n + kInputDelay, so they have that long to cross the
// network before the other game needs them, and neither waits as long as the network is
// faster than that. The first kInputDelay cycles have no keys down.
//
// The host listens, the joiner connects (the engine's NetSocketClass, one socket message per
// game message, see PeerMessage); the joiner greets, the host answers with the world's seed
// and the input delay. A peer that leaves (a farewell, a closed connection), stops answering
// for the peer timeout or sends what is not this game's message is gone: a line on `notes`
// says so in words, its keys read as none from then on and this game plays on alone. Faults
// before the game starts raise std::runtime_error with the reason.
//
// Ownership: a Lockstep holds its socket and the subscriptions to it; destroying it says
// farewell if that has not been said.
#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/Subscription.h"
#include "game/ControlKeys.h"
#include "game/PeerMessage.h"
#include "net/NetSocketClass.h"

namespace racedemo {

class Lockstep {
 public:
  // Three cycles: 100 ms at the window's 30 cycles a second. Keys cross a home network or the
  // internet within a country in less (one-way 1-60 ms), so neither game waits, and a tenth
  // of a second between a key and the car's answer is about the most a driver does not feel.
  static constexpr int kInputDelay = 3;
  // How long the host waits for a second player, and the joiner for the host to answer.
  static constexpr double kJoinWait = 300;
  static constexpr double kConnectWait = 10;
  // After this long without the other player's keys, the game says it is waiting.
  static constexpr double kWaitNote = 1;

  // Listens on `address` (every interface when empty) and `port`, takes the first player who
  // joins and greets them with the seed.
  static std::unique_ptr<Lockstep> Host(const std::string& address, int port, float seed, double peerTimeout,
                                        std::ostream& notes);
  static std::unique_ptr<Lockstep> Join(const std::string& host, int port, double peerTimeout, std::ostream& notes);
  ~Lockstep();
  Lockstep(const Lockstep&) = delete;
  Lockstep& operator=(const Lockstep&) = delete;

  // Whose car this game drives: 0 the host's (entity 1), 1 the joiner's (entity 2).
  int LocalPlayer() const { return role_ == PeerMessage::Role::Host ? 0 : 1; }
  float Seed() const { return seed_; }
  bool PeerGone() const { return gone_; }

  // Sends `local` (read at `cycle`) as this player's keys of cycle + kInputDelay, waits for
  // the other player's keys of `cycle` (at most the peer timeout) and returns both players'
  // keys of `cycle`, the host's first. Cycles are 1, 2, 3... in turn.
  CycleKeys Exchange(long long cycle, const ControlKeys& local);
  // Says farewell and closes; the other game plays on alone. Later calls do nothing.
  void Leave(PeerMessage::Reason reason);

 private:
  Lockstep(PeerMessage::Role role, double peerTimeout, std::ostream& notes);
  void onMessage(const kvx::Ref<kvx::DataBufferClass>& data);
  void takeKeys(const PeerMessage& m);
  // The game is set up from the greeting: keys that came with it are taken now.
  void start();
  void send(const PeerMessage& message);
  // Pumps messages until `done` holds, the peer is gone or `seconds` pass; true when done.
  template <class Done>
  bool waitFor(Done done, double seconds, const char* note);
  void goneBecause(const std::string& why);
  [[noreturn]] void failBeforeStart(const std::string& why);

  PeerMessage::Role role_;
  double peerTimeout_;
  std::ostream& notes_;
  kvx::Ref<kvx::NetSocketClass> socket_;
  kvx::Subscription received_;
  kvx::Subscription stateChanged_;
  std::optional<PeerMessage> greeting_;  // the other side's, once it came
  std::string fault_;                    // why the peer is refused, once it is
  bool closed_ = false;
  bool gone_ = false;
  bool left_ = false;
  float seed_ = 0;
  int delay_ = kInputDelay;
  long long sentUpTo_ = 0;                 // the last cycle this player's keys went out for
  long long remoteNext_ = 1;               // the cycle whose keys the other player sends next
  std::deque<ControlKeys> local_, remote_; // keys of the cycles from the next one to run on
  bool started_ = false;                   // set up from the greeting: keys are taken as they come
  std::vector<PeerMessage> early_;         // keys that came with the greeting, before the set-up
};

}  // namespace racedemo

// The messages two racing games exchange over the network, one per socket message (the
// socket frames them by length): a greeting each way, then one message per cycle with a
// player's keys, and a farewell.
//
//   greeting  'H' "racedemo" version:u16 role:u8 seed:u32 delay:u8   (17 bytes)
//   keys      'K' cycle:u32 keys:u16                                  (7 bytes)
//   farewell  'B' reason:u8                                           (2 bytes)
//
// Numbers are little-endian. The joiner's greeting carries seed 0 and delay 0; the host's
// carries the world's seed and the input delay both games play with. Anything else, or a
// greeting of another version, is refused by Decode with the reason in words.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "game/ControlKeys.h"

namespace racedemo {

// What is not a message of this game (or not of this version of it).
class PeerMessageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct PeerMessage {
  // Raised with every change to the messages or to the rules of the game.
  static constexpr std::uint16_t kVersion = 1;
  enum class Kind : char { Greeting = 'H', Keys = 'K', Farewell = 'B' };
  enum class Role : std::uint8_t { Host = 1, Joiner = 2 };
  enum class Reason : std::uint8_t { Left = 1, Finished = 2 };

  Kind kind = Kind::Keys;
  // Greeting
  std::uint16_t version = kVersion;
  Role role = Role::Host;
  std::uint32_t seed = 0;
  std::uint8_t delay = 0;
  // Keys
  std::uint32_t cycle = 0;
  ControlKeys keys;
  // Farewell
  Reason reason = Reason::Left;

  static PeerMessage Greeting(Role role, std::uint32_t seed, std::uint8_t delay);
  static PeerMessage KeysOf(std::uint32_t cycle, ControlKeys keys);
  static PeerMessage Farewell(Reason reason);

  std::vector<std::uint8_t> Encode() const;
  // PeerMessageError for anything that is not exactly one message of this game; a greeting
  // of another version says which.
  static PeerMessage Decode(std::span<const std::uint8_t> bytes);
};

}  // namespace racedemo

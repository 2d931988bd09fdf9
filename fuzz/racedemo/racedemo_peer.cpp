// The messages of the racing game's other player (--host, --join): any bytes either read as
// one message of this game or are refused with a message; nothing else may happen.
#include <cstddef>
#include <cstdint>
#include <span>

#include "game/PeerMessage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    const racedemo::PeerMessage m = racedemo::PeerMessage::Decode(std::span<const std::uint8_t>(data, size));
    // What reads as a message is exactly that message again.
    const auto again = m.Encode();
    if (again.size() != size || !std::equal(again.begin(), again.end(), data)) __builtin_trap();
  } catch (const racedemo::PeerMessageError&) {
  }
  return 0;
}

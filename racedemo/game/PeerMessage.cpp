/*
 * Turns messages into bytes and back. Greeting, KeysOf and Farewell fill the fields of their own
 * kind and leave the others at their defaults; Encode writes the kind byte and then that kind's
 * fields, and Decode reads them at the same offsets, throwing at the first thing that does not
 * fit. The layout is spelled out separately in both, so a changed field means changing Encode,
 * Decode and the size constants together.
 */
#include "game/PeerMessage.h"

#include <cstring>

namespace racedemo {

namespace {

constexpr char kMagic[] = "racedemo";
// The array's closing NUL is left out, so this is 8 and a greeting comes to 1 + 8 + 2 + 1 + 4 + 1
// = 17 bytes.
constexpr std::size_t kMagicSize = sizeof kMagic - 1;
constexpr std::size_t kGreetingSize = 1 + kMagicSize + 2 + 1 + 4 + 1;
constexpr std::size_t kKeysSize = 1 + 4 + 2;
constexpr std::size_t kFarewellSize = 2;
// Keys only the game's nine can be down.
constexpr std::uint16_t kKeyBits = (1u << kGameKeyCount) - 1;

// Low byte first, whatever the machine's own order: 0x0102 in 2 bytes goes out as 02 01.
void Put(std::vector<std::uint8_t>& to, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) to.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Undoes Put for up to 4 bytes. It checks no bounds, so Decode must have checked the size first.
std::uint32_t Get(std::span<const std::uint8_t> from, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= static_cast<std::uint32_t>(from[at + static_cast<std::size_t>(i)]) << (8 * i);
  return v;
}

[[noreturn]] void Refuse(const std::string& why) { throw PeerMessageError(why); }

void ExpectSize(std::span<const std::uint8_t> bytes, std::size_t size, const char* what) {
  if (bytes.size() != size)
    Refuse(std::string("a ") + what + " of " + std::to_string(bytes.size()) + " bytes instead of " +
           std::to_string(size));
}

}  // namespace

PeerMessage PeerMessage::Greeting(Role role, std::uint32_t seed, std::uint8_t delay) {
  PeerMessage m;
  m.kind = Kind::Greeting, m.role = role, m.seed = seed, m.delay = delay;
  return m;
}

PeerMessage PeerMessage::KeysOf(std::uint32_t cycle, ControlKeys keys) {
  PeerMessage m;
  m.kind = Kind::Keys, m.cycle = cycle, m.keys = keys;
  return m;
}

PeerMessage PeerMessage::Farewell(Reason reason) {
  PeerMessage m;
  m.kind = Kind::Farewell, m.reason = reason;
  return m;
}

std::vector<std::uint8_t> PeerMessage::Encode() const {
  std::vector<std::uint8_t> out;
  // Reserved first: g++ 12 misreads a range insert into a vector that must grow.
  out.reserve(kGreetingSize);
  out.push_back(static_cast<std::uint8_t>(kind));
  switch (kind) {
    case Kind::Greeting:
      out.insert(out.end(), kMagic, kMagic + kMagicSize);
      Put(out, version, 2), Put(out, static_cast<std::uint8_t>(role), 1), Put(out, seed, 4), Put(out, delay, 1);
      break;
    case Kind::Keys:
      Put(out, cycle, 4), Put(out, keys.down, 2);
      break;
    case Kind::Farewell:
      Put(out, static_cast<std::uint8_t>(reason), 1);
      break;
  }
  return out;
}

PeerMessage PeerMessage::Decode(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) Refuse("an empty message");
  PeerMessage m;
  switch (bytes[0]) {
    case static_cast<std::uint8_t>(Kind::Greeting): {
      // The length test comes first so that memcmp and the version read stay inside the bytes.
      if (bytes.size() < 1 + kMagicSize + 2 || std::memcmp(bytes.data() + 1, kMagic, kMagicSize) != 0)
        Refuse("a greeting that is not this game's");
      m.kind = Kind::Greeting;
      m.version = static_cast<std::uint16_t>(Get(bytes, 1 + kMagicSize, 2));
      // Tested before the full size, so a greeting of another version and another length is still
      // reported by its version.
      if (m.version != kVersion)
        Refuse("the greeting of version " + std::to_string(m.version) + " of the game's network play; this one plays version " +
               std::to_string(kVersion));
      ExpectSize(bytes, kGreetingSize, "greeting");
      const auto role = bytes[1 + kMagicSize + 2];
      if (role != static_cast<std::uint8_t>(Role::Host) && role != static_cast<std::uint8_t>(Role::Joiner))
        Refuse("a greeting from neither a host nor a joiner");
      m.role = static_cast<Role>(role);
      // With the 8 magic bytes at 1, the version is at 9, the role at 11, the seed at 12 to 15 and
      // the delay at 16.
      m.seed = Get(bytes, 1 + kMagicSize + 3, 4);
      m.delay = bytes[1 + kMagicSize + 7];
      return m;
    }
    case static_cast<std::uint8_t>(Kind::Keys): {
      ExpectSize(bytes, kKeysSize, "key message");
      m.kind = Kind::Keys;
      m.cycle = Get(bytes, 1, 4);
      const auto down = static_cast<std::uint16_t>(Get(bytes, 5, 2));
      // Nine keys make the mask 0x1FF, so 0x0200 is refused rather than dropped.
      if (down & ~kKeyBits) Refuse("keys that are not the game's");
      m.keys.down = down;
      return m;
    }
    case static_cast<std::uint8_t>(Kind::Farewell): {
      ExpectSize(bytes, kFarewellSize, "farewell");
      m.kind = Kind::Farewell;
      if (bytes[1] != static_cast<std::uint8_t>(Reason::Left) && bytes[1] != static_cast<std::uint8_t>(Reason::Finished))
        Refuse("a farewell for no reason the game knows");
      m.reason = static_cast<Reason>(bytes[1]);
      return m;
    }
    default:
      Refuse("a message of no kind this game sends");
  }
}

}  // namespace racedemo

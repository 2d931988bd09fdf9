// The keys the racing game reads, as the state of one cycle, and the file that records them
// cycle by cycle so that a drive can be replayed exactly.
#pragma once

#include <array>
#include <cstdint>
#include <fstream>
#include <istream>
#include <string>
#include <vector>

namespace racedemo {

// Virtual-key codes of the game's keys.
enum VirtualKey : int {
  VK_SHIFT = 16,
  VK_ESCAPE = 27,
  VK_SPACE = 32,
  VK_LEFT = 37,
  VK_UP = 38,
  VK_RIGHT = 39,
  VK_DOWN = 40,
  VK_A = 65,
  VK_Z = 90,
};

// The game's keys in the order a recording lists them.
inline constexpr VirtualKey kGameKeys[] = {VK_ESCAPE, VK_UP,    VK_DOWN, VK_LEFT, VK_RIGHT,
                                           VK_SHIFT,  VK_SPACE, VK_A,    VK_Z};
inline constexpr int kGameKeyCount = 9;

// Which of the game's keys are down.
struct ControlKeys {
  std::uint16_t down = 0;

  bool IsDown(VirtualKey key) const { return (down >> Slot(key)) & 1u; }
  void Set(VirtualKey key, bool isDown) {
    const auto bit = static_cast<std::uint16_t>(1u << Slot(key));
    down = static_cast<std::uint16_t>(isDown ? (down | bit) : (down & ~bit));
  }
  static int Slot(VirtualKey key);
  bool operator==(const ControlKeys&) const = default;
};

// The game has one player, or two over the network (car 1 the host's, car 2 the joiner's).
inline constexpr int kMaxPlayers = 2;
// Every player's keys of one cycle, in the order of their cars.
using CycleKeys = std::array<ControlKeys, kMaxPlayers>;

// What a recording needs besides the keys to replay its game: the world's seed and the
// number of cars. The version names the recording's format and the game's rules it was made
// under; a recording of another version would replay another game.
struct RecordingHeader {
  static constexpr int kVersion = 2;
  float seed = 0;   // a whole number 0 .. 2^24
  int players = 1;  // 1 .. kMaxPlayers
};

// A recording: a header (version, seed, players, the key legend), then one line per cycle
// with a 0 or 1 for each key of kGameKeys, one group of digits per player. Written as the
// game runs, so a drive cut short still leaves the cycles it ran.
class KeyRecorder {
 public:
  // Raises std::runtime_error naming the file when it cannot be created.
  KeyRecorder(const std::string& path, const RecordingHeader& header);
  void Add(const CycleKeys& keys);
  // Raises std::runtime_error when the file could not be written completely.
  void Finish();

 private:
  std::string path_;
  int players_;
  std::ofstream out_;
};

struct KeyRecording {
  RecordingHeader header;
  std::vector<CycleKeys> cycles;
};

// Reads a whole recording; std::runtime_error naming the file and the line for a damaged one,
// or the version for a recording of another version of the game.
KeyRecording ReadKeyRecording(const std::string& path);
// The same from a stream, the errors naming it `name`.
KeyRecording ParseKeyRecording(std::istream& in, const std::string& name);

}  // namespace racedemo

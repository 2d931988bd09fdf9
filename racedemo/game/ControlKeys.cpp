/*
 * Turns the key states of each cycle into text and back. KeyRecorder writes a four-line header
 * when constructed, one line per Add, and checks the stream in Finish; ParseKeyRecording accepts
 * just that layout and rebuilds the same CycleKeys. Both sides take the title, the legend and the
 * order of kGameKeys from the same constants, so changing one of them changes what is written and
 * what is accepted together.
 */
#include "game/ControlKeys.h"

#include <charconv>
#include <stdexcept>

namespace racedemo {

namespace {
constexpr const char* kTitle = "racedemo key states ";
constexpr const char* kLegend = "keys: Escape Up Down Left Right Shift Space A Z";
// A float holds every whole number up to 2^24 exactly, so the seed survives the conversion to the
// header's float and back to text.
constexpr long long kHighestSeed = 16'777'216;

[[noreturn]] void Damaged(const std::string& name, long long line, const std::string& fault) {
  throw std::runtime_error(name + ": line " + std::to_string(line) + " " + fault);
}

// "<word> <whole number in [low, high]>" on one line.
long long NumberLine(const std::string& line, const std::string& word, long long low, long long high,
                     const std::string& name, long long number) {
  const std::string prefix = word + " ";
  // -1 stands for an unreadable number: both callers pass a low of 0 or more, so the range check
  // below rejects it along with values out of range.
  long long v = -1;
  if (line.rfind(prefix, 0) == 0) {
    const char* first = line.data() + prefix.size();
    const char* end = line.data() + line.size();
    const auto [stop, ec] = std::from_chars(first, end, v);
    // Stopping short of the end means trailing text, so "players 2x" is refused.
    if (ec != std::errc() || stop != end || first == end) v = -1;
  }
  if (v < low || v > high)
    Damaged(name, number,
            "should read \"" + prefix + "N\" with N a whole number from " + std::to_string(low) + " to " +
                std::to_string(high));
  return v;
}
}  // namespace

// The position in kGameKeys is both the bit in ControlKeys::down and the digit's place within a
// player's group.
int ControlKeys::Slot(VirtualKey key) {
  for (int i = 0; i < kGameKeyCount; ++i)
    if (kGameKeys[i] == key) return i;
  throw std::invalid_argument("not a key of the game: " + std::to_string(static_cast<int>(key)));
}

KeyRecorder::KeyRecorder(const std::string& path, const RecordingHeader& header)
    : path_(path), players_(header.players), out_(path, std::ios::trunc) {
  if (!out_) throw std::runtime_error(path + ": cannot be created for the recording");
  out_ << kTitle << RecordingHeader::kVersion << '\n'
       << "seed " << static_cast<long long>(header.seed) << '\n'
       << "players " << header.players << '\n'
       << kLegend << '\n';
}

void KeyRecorder::Add(const CycleKeys& keys) {
  std::string line;
  for (int p = 0; p < players_; ++p) {
    if (p > 0) line += ' ';
    for (VirtualKey k : kGameKeys) line += keys[static_cast<std::size_t>(p)].IsDown(k) ? '1' : '0';
  }
  line += '\n';
  out_.write(line.data(), static_cast<std::streamsize>(line.size()));
}

void KeyRecorder::Finish() {
  // Written lines may still sit in the stream's buffer, so the flush comes before the test;
  // otherwise a full disk could go unnoticed.
  out_.flush();
  if (!out_) throw std::runtime_error(path_ + ": the recording could not be written completely");
  out_.close();
}

KeyRecording ReadKeyRecording(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error(path + ": cannot be opened for the replay");
  return ParseKeyRecording(in, path);
}

KeyRecording ParseKeyRecording(std::istream& in, const std::string& name) {
  std::string line;
  long long number = 0;
  auto next = [&] {
    if (!std::getline(in, line)) return false;
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
  };
  const std::string current = kTitle + std::to_string(RecordingHeader::kVersion);
  if (!next() || line.rfind(kTitle, 0) != 0)
    throw std::runtime_error(name + ": is not a key recording of this game (line 1 should read \"" + current + "\")");
  if (line != current)
    throw std::runtime_error(name + ": is a recording of another version of the game (\"" + line.substr(0, 40) +
                             "\"); this one replays \"" + current + "\"");
  KeyRecording recording;
  // number counts the lines that were read, so a missing line has to be named by a literal.
  if (!next()) Damaged(name, 2, "is missing: it should give the world's seed");
  recording.header.seed = static_cast<float>(NumberLine(line, "seed", 0, kHighestSeed, name, number));
  if (!next()) Damaged(name, 3, "is missing: it should give the number of players");
  recording.header.players = static_cast<int>(NumberLine(line, "players", 1, kMaxPlayers, name, number));
  if (!next() || line != kLegend) Damaged(name, 4, std::string("should list the keys as \"") + kLegend + "\"");
  // Nine digits and a separator per player, less the last separator: 9 characters for one player,
  // 19 for two.
  const std::size_t width = static_cast<std::size_t>(recording.header.players) * (kGameKeyCount + 1) - 1;
  while (next()) {
    // An empty line, or a last line cut off partway, has the wrong width and is refused.
    bool ok = line.size() == width;
    for (std::size_t i = 0; ok && i < width; ++i)
      ok = (i + 1) % (kGameKeyCount + 1) == 0 ? line[i] == ' ' : line[i] == '0' || line[i] == '1';
    if (!ok)
      Damaged(name, number,
              "should be " + std::to_string(kGameKeyCount) + " digits 0 or 1, one per key" +
                  (recording.header.players > 1 ? ", for each of the " + std::to_string(recording.header.players) +
                                                      " players, separated by a space"
                                                : std::string()));
    // With one player the second entry stays with no key down.
    CycleKeys keys{};
    for (int p = 0; p < recording.header.players; ++p)
      for (int i = 0; i < kGameKeyCount; ++i)
        keys[static_cast<std::size_t>(p)].Set(
            kGameKeys[i], line[static_cast<std::size_t>(p * (kGameKeyCount + 1) + i)] == '1');
    recording.cycles.push_back(keys);
  }
  return recording;
}

}  // namespace racedemo

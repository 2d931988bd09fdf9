#include "game/ControlKeys.h"

#include <stdexcept>

namespace racedemo {

namespace {
constexpr const char* kHeader = "racedemo key states 1";
constexpr const char* kLegend = "keys: Escape Up Down Left Right Shift Space A Z";
}  // namespace

int ControlKeys::Slot(VirtualKey key) {
  for (int i = 0; i < kGameKeyCount; ++i)
    if (kGameKeys[i] == key) return i;
  throw std::invalid_argument("not a key of the game: " + std::to_string(static_cast<int>(key)));
}

KeyRecorder::KeyRecorder(const std::string& path) : path_(path), out_(path, std::ios::trunc) {
  if (!out_) throw std::runtime_error(path + ": cannot be created for the recording");
  out_ << kHeader << '\n' << kLegend << '\n';
}

void KeyRecorder::Add(const ControlKeys& keys) {
  char line[kGameKeyCount + 1];
  for (int i = 0; i < kGameKeyCount; ++i) line[i] = keys.IsDown(kGameKeys[i]) ? '1' : '0';
  line[kGameKeyCount] = '\n';
  out_.write(line, sizeof line);
}

void KeyRecorder::Finish() {
  out_.flush();
  if (!out_) throw std::runtime_error(path_ + ": the recording could not be written completely");
  out_.close();
}

std::vector<ControlKeys> ReadKeyRecording(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error(path + ": cannot be opened for the replay");
  return ParseKeyRecording(in, path);
}

std::vector<ControlKeys> ParseKeyRecording(std::istream& in, const std::string& name) {
  std::string line;
  if (!std::getline(in, line) || line != kHeader)
    throw std::runtime_error(name + ": is not a key recording of this game (line 1 should read \"" + kHeader + "\")");
  if (!std::getline(in, line) || line != kLegend)
    throw std::runtime_error(name + ": line 2 should list the keys as \"" + kLegend + "\"");
  std::vector<ControlKeys> cycles;
  for (long long number = 3; std::getline(in, line); ++number) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() != static_cast<std::size_t>(kGameKeyCount) || line.find_first_not_of("01") != std::string::npos)
      throw std::runtime_error(name + ": line " + std::to_string(number) + " should be " +
                               std::to_string(kGameKeyCount) + " digits 0 or 1, one per key");
    ControlKeys keys;
    for (int i = 0; i < kGameKeyCount; ++i) keys.Set(kGameKeys[i], line[static_cast<std::size_t>(i)] == '1');
    cycles.push_back(keys);
  }
  return cycles;
}

}  // namespace racedemo

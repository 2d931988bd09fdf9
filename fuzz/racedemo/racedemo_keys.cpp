// The racing game's key recordings (--replay): any bytes either read as a recording or are
// refused with a message; nothing else may happen.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string>

#include "game/ControlKeys.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  try {
    const auto recording = racedemo::ParseKeyRecording(in, "input");
    // A recording has no more cycles than lines of ten bytes after its header.
    if (recording.cycles.size() > size / 9) __builtin_trap();
    if (recording.header.players < 1 || recording.header.players > racedemo::kMaxPlayers) __builtin_trap();
  } catch (const std::runtime_error&) {
  }
  return 0;
}

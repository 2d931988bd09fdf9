// The racing game's command line.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace racedemo {

struct GameOptions {
  bool help = false;
  bool headless = false;   // no window and no sound card
  bool autopilot = false;  // the built-in driver presses the keys
  bool digest = false;     // one line per cycle: cycle number and world digest
  bool trace = false;      // one line per cycle: where the car and the camera are
  bool fps = false;        // frames per second at the end
  bool fullscreen = false;
  long long frames = 0;       // cycles to run; 0 runs until Escape
  std::optional<float> seed;  // in place of the time of day
  std::string record;         // file to write every cycle's key states to
  std::string replay;         // file to take every cycle's key states from
  std::string screenshot;     // PNG file of the last presented frame
  std::string dataFolder;     // where the data files are; the program's own folder when empty
  std::string car;            // a model file of any format to drive in place of Racecar.x
  int width = 320, height = 200;
  std::optional<double> cyclesPerSecond;  // 0: as fast as the machine goes
  // Two players over the network: the host listens on hostAddress (every interface when
  // empty) and hostPort; the joiner connects to joinHost:joinPort.
  bool host = false;
  int hostPort = 0;  // 0: a port the system picks, named when the game waits
  std::string hostAddress;
  std::string joinHost;
  int joinPort = 0;
  double peerTimeout = 10;  // seconds without the other player's keys before they count as gone
  bool Hosting() const { return host; }
  bool Joining() const { return joinPort != 0; }

  // The pace of a player's game in a window: fast enough for a smooth picture, slow enough
  // that the car covers one terrain cell in about a second and turns a full circle in about
  // three (it moves and turns a fixed step per cycle).
  static constexpr double kWindowCyclesPerSecond = 30;
  // The pace the game runs at: the one asked for, else as fast as it goes headless (tests
  // and benchmarks) and kWindowCyclesPerSecond in a window.
  double CyclesPerSecond() const { return cyclesPerSecond.value_or(headless ? 0 : kWindowCyclesPerSecond); }
};

// A command line the game cannot run with; the message says what is wrong.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

GameOptions ParseOptions(const std::vector<std::string>& args);
std::string HelpText(const std::string& program);

}  // namespace racedemo

#include "game/GameOptions.h"

#include <charconv>
#include <cmath>
#include <filesystem>

namespace racedemo {

namespace {

long long WholeNumber(const std::string& option, const std::string& text, long long low, long long high) {
  long long v = 0;
  const char* end = text.data() + text.size();
  auto [stop, ec] = std::from_chars(text.data(), end, v);
  if (ec != std::errc() || stop != end || v < low || v > high)
    throw UsageError(option + " needs a whole number from " + std::to_string(low) + " to " + std::to_string(high) +
                     ", not '" + text + "'");
  return v;
}

}  // namespace

GameOptions ParseOptions(const std::vector<std::string>& args) {
  GameOptions o;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&]() -> const std::string& {
      if (i + 1 >= args.size()) throw UsageError(a + " needs a value");
      return args[++i];
    };
    if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (a == "--headless") {
      o.headless = true;
    } else if (a == "--autopilot") {
      o.autopilot = true;
    } else if (a == "--digest") {
      o.digest = true;
    } else if (a == "--trace") {
      o.trace = true;
    } else if (a == "--fps") {
      o.fps = true;
    } else if (a == "--fullscreen") {
      o.fullscreen = true;
    } else if (a == "--frames") {
      o.frames = WholeNumber(a, value(), 1, 1'000'000'000'000LL);
    } else if (a == "--seed") {
      // The generator takes a single-precision seed; whole numbers up to 2^24 stay exact.
      o.seed = static_cast<float>(WholeNumber(a, value(), 0, 16'777'216));
    } else if (a == "--record") {
      o.record = value();
    } else if (a == "--replay") {
      o.replay = value();
    } else if (a == "--screenshot") {
      o.screenshot = value();
    } else if (a == "--car") {
      o.car = value();
      if (!std::filesystem::is_regular_file(o.car)) throw UsageError("--car needs a model file, and '" + o.car + "' is none");
    } else if (a == "--data") {
      o.dataFolder = value();
    } else if (a == "--resolution") {
      const std::string& v = value();
      const auto x = v.find_first_of("xX");
      if (x == std::string::npos) throw UsageError("--resolution needs WIDTHxHEIGHT, not '" + v + "'");
      o.width = static_cast<int>(WholeNumber(a, v.substr(0, x), 16, 16384));
      o.height = static_cast<int>(WholeNumber(a, v.substr(x + 1), 16, 16384));
    } else {
      throw UsageError("unknown option '" + a + "' (see --help)");
    }
  }
  if (!o.record.empty() && !o.replay.empty() && o.record == o.replay)
    throw UsageError("--record and --replay name the same file");
  if (o.autopilot && !o.replay.empty()) throw UsageError("--autopilot and --replay both want to drive; choose one");
  return o;
}

std::string HelpText(const std::string& program) {
  return "Usage: " + program + R"( [OPTIONS]

Drive the race car over the hills with the arrow keys; Escape ends the game.
  Up, Down        accelerate forwards, backwards (faster with Shift)
  Left, Right     steer
  Space           jump
  A, Z            tilt the following camera down, up

Options:
  --headless            run without a window and without a sound card
  --frames N            end after N cycles (exit status 0)
  --autopilot           a built-in driver steers around the track with the player's keys
  --seed N              seed the world's random layout with N instead of the time of day
  --record FILE         write the key states of every cycle to FILE
  --replay FILE         take the key states of every cycle from FILE; the game ends
                        where the recording ends
  --digest              print one line per cycle: the cycle number and the world state
                        digest as 16 hexadecimal digits
  --trace               print where the trees stand ("tree", entity number, X, Y, Z) once,
                        then one line per cycle: "trace", the cycle number, the car's X, Y,
                        Z, yaw, pitch and roll, the ground height under it, the camera's
                        X, Y, Z, and the number of collisions the car has had so far
  --screenshot FILE.png save the last presented frame as a PNG picture
  --fps                 print the frames per second at the end
  --resolution WxH      window or screen size in pixels (default 320x200)
  --fullscreen          take the whole screen instead of a window
  --car FILE            drive the model in FILE (glTF, OBJ, FBX, Collada, X...), scaled
                        to the race car's size
  --data FOLDER         read the data files from FOLDER instead of the program's folder
  --help                show this text

Exit status: 0 after Escape or after --frames; 1 when the game cannot run (a missing or
damaged data file is named with its fault); 2 for a wrong command line.
)";
}

}  // namespace racedemo

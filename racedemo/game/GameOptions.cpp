#include "game/GameOptions.h"

#include <charconv>
#include <cmath>
#include <cstdint>

#include "platform/surface/Surface.h"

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
    } else if (a == "--cycles-per-second") {
      o.cyclesPerSecond = static_cast<double>(WholeNumber(a, value(), 0, 10'000));
    } else if (a == "--seed") {
      // The generator takes a single-precision seed; whole numbers up to 2^24 stay exact.
      o.seed = static_cast<float>(WholeNumber(a, value(), 0, 16'777'216));
    } else if (a == "--record") {
      o.record = value();
    } else if (a == "--replay") {
      o.replay = value();
    } else if (a == "--screenshot") {
      o.screenshot = value();
    } else if (a == "--data") {
      o.dataFolder = value();
    } else if (a == "--resolution") {
      const std::string& v = value();
      const auto x = v.find_first_of("xX");
      if (x == std::string::npos) throw UsageError("--resolution needs WIDTHxHEIGHT, not '" + v + "'");
      // The engine's surfaces: sides up to kMaxSide, and no more than kMaxPixels in all.
      o.width = static_cast<int>(WholeNumber(a, v.substr(0, x), 16, kvx::Surface::kMaxSide));
      o.height = static_cast<int>(WholeNumber(a, v.substr(x + 1), 16, kvx::Surface::kMaxSide));
      if (std::int64_t{o.width} * o.height > kvx::Surface::kMaxPixels)
        throw UsageError("--resolution " + v + " is " + std::to_string(std::int64_t{o.width} * o.height) +
                         " pixels; the engine draws at most " + std::to_string(kvx::Surface::kMaxPixels) +
                         " (such as 16384x8192)");
    } else {
      throw UsageError("unknown option '" + a + "' (see --help)");
    }
  }
  if (!o.record.empty() && !o.replay.empty() && o.record == o.replay)
    throw UsageError("--record and --replay name the same file");
  if (o.autopilot && !o.replay.empty()) throw UsageError("--autopilot and --replay both want to drive; choose one");
  if (!o.screenshot.empty() && (o.screenshot == o.record || o.screenshot == o.replay))
    throw UsageError("--screenshot names the file of the recording");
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
  --record FILE         write the seed and the key states of every cycle to FILE
  --replay FILE         replay FILE: the world of its seed, the key states of every
                        cycle; the game ends where the recording ends. A --seed that
                        is not the recording's is refused
  --digest              print one line per cycle: the cycle number and the world state
                        digest as 16 hexadecimal digits
  --trace               print where the trees stand ("tree", entity number, X, Y, Z) once,
                        then one line per cycle: "trace", the cycle number, the car's X, Y,
                        Z, yaw, pitch and roll, the ground height under it, the camera's
                        X, Y, Z, and the number of collisions the car has had so far
  --screenshot FILE.png save the last presented frame as a PNG picture
  --cycles-per-second N run N cycles a second (the world moves one step per cycle);
                        0 runs as fast as the machine goes. Default 30 in a window,
                        0 with --headless
  --fps                 print the frames per second at the end
  --resolution WxH      window or screen size in pixels (default 320x200; sides 16 to
                        32768, at most 134217728 pixels)
  --fullscreen          take the whole screen instead of a window
  --data FOLDER         read the data files from FOLDER instead of the program's folder
  --help                show this text

Exit status: 0 after Escape or after --frames; 1 when the game cannot run (a missing or
damaged data file is named with its fault); 2 for a wrong command line.
)";
}

}  // namespace racedemo

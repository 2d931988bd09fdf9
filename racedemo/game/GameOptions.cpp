/*
 * Turns the command line into a GameOptions and supplies the help text. ParseOptions walks the
 * arguments once, from left to right, checking values as it reads them, and then checks the
 * combinations of options. A fault it finds is raised as UsageError with the message for the
 * player. Where an option with a value is given twice, the later value wins.
 */
#include "game/GameOptions.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <filesystem>

#include "platform/surface/Surface.h"

namespace racedemo {

namespace {

// Accepts the text only if all of it is a number: from_chars takes no leading space or plus sign,
// an empty text or one too large for long long sets ec, and "12x" leaves stop before end.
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
    // Taking a value moves i on, so the loop does not read it as an option. a still refers to the
    // option itself, so messages raised afterwards name the right one. The next argument is taken
    // whatever it looks like, even with leading dashes.
    auto value = [&]() -> const std::string& {
      if (i + 1 >= args.size()) throw UsageError(a + " needs a value");
      return args[++i];
    };
    if (a == "--help" || a == "-h") {
      // Parsing goes on after this, so a wrong argument elsewhere still raises UsageError.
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
    } else if (a == "--host") {
      // PORT, or ADDRESS:PORT to listen on one address only.
      const std::string& v = value();
      // The last colon splits address and port, so an address may contain colons itself:
      // "::1:5000" gives "::1" and 5000, while a plain "5000" leaves the address empty.
      const auto colon = v.rfind(':');
      o.hostAddress = colon == std::string::npos ? std::string() : v.substr(0, colon);
      o.hostPort = static_cast<int>(WholeNumber(a, colon == std::string::npos ? v : v.substr(colon + 1), 0, 65535));
      // A port of 0 is valid here, so hosting is marked by its own flag.
      o.host = true;
    } else if (a == "--join") {
      const std::string& v = value();
      const auto colon = v.rfind(':');
      // Unlike --host, both parts are required: "5000" has no colon and ":5000" has an empty host.
      // The port starts at 1, as 0 is no port to connect to.
      if (colon == std::string::npos || colon == 0) throw UsageError("--join needs HOST:PORT, not '" + v + "'");
      o.joinHost = v.substr(0, colon);
      o.joinPort = static_cast<int>(WholeNumber(a, v.substr(colon + 1), 1, 65535));
    } else if (a == "--peer-timeout") {
      o.peerTimeout = static_cast<double>(WholeNumber(a, value(), 1, 600));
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
      // Checked while parsing, so a wrong path is reported as a command line fault; whether the
      // file holds a model is not tested here.
      if (!std::filesystem::is_regular_file(o.car)) throw UsageError("--car needs a model file, and '" + o.car + "' is none");
    } else if (a == "--data") {
      o.dataFolder = value();
    } else if (a == "--resolution") {
      const std::string& v = value();
      // Either case of the letter separates the sides: "800x600" gives 800 and 600, and "800x"
      // fails below because its height is an empty text.
      const auto x = v.find_first_of("xX");
      if (x == std::string::npos) throw UsageError("--resolution needs WIDTHxHEIGHT, not '" + v + "'");
      // The engine's surfaces: sides up to kMaxSide, and no more than kMaxPixels in all.
      o.width = static_cast<int>(WholeNumber(a, v.substr(0, x), 16, kvx::Surface::kMaxSide));
      o.height = static_cast<int>(WholeNumber(a, v.substr(x + 1), 16, kvx::Surface::kMaxSide));
      // Two allowed sides can still be too much together: 32768 by 32768 is 1073741824 pixels,
      // against the 134217728 named in the help.
      if (std::int64_t{o.width} * o.height > kvx::Surface::kMaxPixels)
        throw UsageError("--resolution " + v + " is " + std::to_string(std::int64_t{o.width} * o.height) +
                         " pixels; the engine draws at most " + std::to_string(kvx::Surface::kMaxPixels) +
                         " (such as 16384x8192)");
    } else {
      throw UsageError("unknown option '" + a + "' (see --help)");
    }
  }
  // The checks on combinations wait until the whole line has been read, because options may come
  // in any order. Two names that were not given are both empty and would compare equal, so empty
  // ones are excluded first.
  if (!o.record.empty() && !o.replay.empty() && o.record == o.replay)
    throw UsageError("--record and --replay name the same file");
  if (o.autopilot && !o.replay.empty()) throw UsageError("--autopilot and --replay both want to drive; choose one");
  if (o.Hosting() && o.Joining()) throw UsageError("--host and --join: a game either waits for a player or joins one");
  if ((o.Hosting() || o.Joining()) && !o.replay.empty())
    throw UsageError("--replay plays a recording alone; it cannot be played over the network");
  if (o.Joining() && o.seed) throw UsageError("--seed is the host's to choose; a joining game takes the host's world");
  // Only a screenshot name that was given is compared, as an empty one would equal an unset record
  // or replay name.
  if (!o.screenshot.empty() && (o.screenshot == o.record || o.screenshot == o.replay))
    throw UsageError("--screenshot names the file of the recording");
  return o;
}

// The numbers in this text are typed in, not taken from the constants: the tilt range repeats
// CameraRules.h, the size limits repeat those of kvx::Surface, and the option ranges repeat
// ParseOptions. Changing one of those means changing it here too.
std::string HelpText(const std::string& program) {
  return "Usage: " + program + R"( [OPTIONS]

Drive the race car over the hills with the arrow keys; Escape ends the game. Two players
play over the network: one starts the game with --host PORT, the other joins it with
--join HOST:PORT; each drives a car of their own with the same keys.
  Up, Down        accelerate forwards, backwards (faster with Shift)
  Left, Right     steer
  Space           jump
  A, Z            tilt the following camera's view up, down (within -40 to 50 degrees)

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
  --host [ADDRESS:]PORT wait for a second player on PORT (every address of this machine,
                        or ADDRESS only; port 0 takes a free one and names it); the
                        host's car is the first, its seed the world's
  --join HOST:PORT      join the game a host waits with on HOST:PORT (no --seed: the
                        world is the host's)
  --peer-timeout S      how long a network game waits for the other player's keys before
                        it goes on alone (default 10 seconds)
  --fps                 print the frames per second at the end
  --resolution WxH      window or screen size in pixels (default 320x200; sides 16 to
                        32768, at most 134217728 pixels)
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

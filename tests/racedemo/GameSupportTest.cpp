// The game's command line, its key recordings, its screenshots and its built-in driver.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>

#include "game/Autopilot.h"
#include "game/ControlKeys.h"
#include "game/CyclePacer.h"
#include "game/GameOptions.h"
#include "game/PeerMessage.h"
#include "game/PngWriter.h"
#include "game/StderrCapture.h"
#include "platform/surface/Picture.h"

using racedemo::ControlKeys;
using racedemo::GameOptions;
using racedemo::ParseOptions;
using racedemo::UsageError;

namespace {

// The process id in the name keeps test programs running at the same time from writing over each
// other's files. Within one process the same name gives the same path again, so a test passes a
// name of its own and removes the file itself.
std::filesystem::path TempFile(const std::string& name) {
  return std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()));
}

// The stream is a temporary, destroyed at the end of the statement, so the text is flushed and the
// file closed before the function returns and a reader can open it at once. Opening truncates, so
// a shorter text leaves nothing of a longer one behind.
void WriteText(const std::filesystem::path& p, const std::string& text) { std::ofstream(p) << text; }

}  // namespace

TEST(GameOptions, DefaultsAreTheWindowedGame) {
  const GameOptions o = ParseOptions({});
  EXPECT_FALSE(o.headless || o.autopilot || o.digest || o.fps || o.fullscreen || o.help);
  EXPECT_EQ(o.width, 320);
  EXPECT_EQ(o.height, 200);
  // Zero can stand for "not given" because the command line refuses "--frames 0", as the wrong
  // command lines below check. The seed has no such spare value, since 0 is a seed like the
  // others, hence the optional.
  EXPECT_EQ(o.frames, 0);
  EXPECT_FALSE(o.seed.has_value());
}

// Options that exclude each other are parsed in calls of their own: a replay goes with neither the
// autopilot nor a network game, and a joiner may not name a seed.
TEST(GameOptions, EveryOptionIsTaken) {
  const GameOptions o =
      ParseOptions({"--headless", "--frames", "250", "--autopilot", "--seed", "42", "--record", "k.txt", "--digest",
                    "--screenshot", "s.png", "--fps", "--resolution", "640x480", "--fullscreen", "--data", "dir"});
  EXPECT_TRUE(o.headless && o.autopilot && o.digest && o.fps && o.fullscreen);
  EXPECT_EQ(o.frames, 250);
  EXPECT_EQ(o.seed, 42.0f);
  EXPECT_EQ(o.record, "k.txt");
  EXPECT_EQ(o.screenshot, "s.png");
  EXPECT_EQ(o.dataFolder, "dir");
  EXPECT_EQ(o.width, 640);
  EXPECT_EQ(o.height, 480);
  EXPECT_EQ(ParseOptions({"--replay", "r.txt"}).replay, "r.txt");
  const GameOptions host = ParseOptions({"--host", "127.0.0.1:5000", "--peer-timeout", "3"});
  EXPECT_TRUE(host.Hosting() && !host.Joining());
  EXPECT_EQ(host.hostAddress, "127.0.0.1");
  EXPECT_EQ(host.hostPort, 5000);
  EXPECT_EQ(host.peerTimeout, 3);
  // A bare number is the port and leaves the address empty. Port 0 is taken here, though joining
  // refuses it.
  EXPECT_EQ(ParseOptions({"--host", "0"}).hostAddress, "");
  // The split is at the last colon, so an IPv6 address keeps its own: "::1:6000" gives "::1" and
  // 6000.
  const GameOptions join = ParseOptions({"--join", "::1:6000"});
  EXPECT_TRUE(join.Joining() && !join.Hosting());
  EXPECT_EQ(join.joinHost, "::1");
  EXPECT_EQ(join.joinPort, 6000);
  EXPECT_TRUE(ParseOptions({"--help"}).help);
}

TEST(GameOptions, WrongCommandLinesSayWhatIsWrong) {
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  // The sizes reach three separate checks: 8x8 is below the smallest side, 40000 above the
  // largest, and 16384x16384 has sides within range but 268435456 pixels, twice what the engine
  // draws.
  const Case cases[] = {
      {{"--frames"}, "--frames needs a value"},
      {{"--frames", "0"}, "--frames needs a whole number"},
      {{"--frames", "12x"}, "not '12x'"},
      {{"--frames", "-5"}, "not '-5'"},
      {{"--seed", "1.5"}, "--seed needs a whole number"},
      {{"--resolution", "640"}, "WIDTHxHEIGHT"},
      {{"--resolution", "640x"}, "--resolution needs a whole number"},
      {{"--resolution", "8x8"}, "from 16"},
      {{"--resolution", "40000x16"}, "to 32768"},
      {{"--resolution", "16384x16384"}, "the engine draws at most 134217728"},
      {{"--turbo"}, "unknown option '--turbo'"},
      {{"--record", "a", "--replay", "a"}, "same file"},
      {{"--autopilot", "--replay", "a"}, "choose one"},
      {{"--host", "70000"}, "--host needs a whole number from 0 to 65535"},
      {{"--join", "somewhere"}, "HOST:PORT"},
      {{"--join", "somewhere:0"}, "from 1 to 65535"},
      {{"--host", "5000", "--join", "a:5000"}, "either waits for a player or joins one"},
      {{"--join", "a:5000", "--seed", "3"}, "the host's to choose"},
      {{"--host", "5000", "--replay", "r"}, "cannot be played over the network"},
      {{"--peer-timeout", "0"}, "from 1 to 600"},
      {{"--car", "/nonexistent/car.glb"}, "'/nonexistent/car.glb' is none"},
  };
  for (const Case& c : cases) {
    try {
      ParseOptions(c.args);
      ADD_FAILURE() << c.args[0] << " was accepted";
    } catch (const UsageError& e) {
      // Matching a part of the message leaves the rest of the wording free to change. An exception
      // of another type is not caught here and fails the test as well.
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    }
  }
}

TEST(GameOptions, HelpNamesEveryOption) {
  const std::string help = racedemo::HelpText("racedemo");
  // The list is kept by hand: an option added to the parser is checked here after its name is
  // added too.
  for (const char* option : {"--headless", "--frames", "--autopilot", "--seed", "--record", "--replay", "--digest",
                             "--cycles-per-second", "--host", "--join", "--peer-timeout",
                             "--screenshot", "--fps", "--resolution", "--fullscreen", "--data", "--car", "--help"})
    EXPECT_NE(help.find(option), std::string::npos) << option;
}

TEST(KeyRecording, RecordedCyclesReadBackInOrderWithTheirHeader) {
  const auto path = TempFile("keys");
  using namespace racedemo;
  // Indexed by cycle, then by player. Between them the four cycles press all nine keys for the
  // first player, so a key lost or put in another's column shows up. The second player's keys
  // differ from the first's in the same cycle, so swapped players show up too.
  std::vector<CycleKeys> cycles(4);
  cycles[0][0].Set(VK_UP, true);
  cycles[1][0].Set(VK_UP, true), cycles[1][0].Set(VK_LEFT, true), cycles[1][0].Set(VK_SHIFT, true);
  cycles[2][0].Set(VK_Z, true), cycles[2][0].Set(VK_SPACE, true), cycles[2][0].Set(VK_A, true);
  cycles[3][0].Set(VK_ESCAPE, true), cycles[3][0].Set(VK_DOWN, true), cycles[3][0].Set(VK_RIGHT, true);
  cycles[1][1].Set(VK_DOWN, true), cycles[3][1].Set(VK_A, true);
  // The one-player pass hands the recorder the same cycles, second player's keys included, and
  // expects those to be dropped.
  for (const int players : {1, 2}) {
    SCOPED_TRACE(players);
    {
      // The inner block ends the recorder's life before the file is read back.
      KeyRecorder recorder(path.string(), RecordingHeader{86399, players});
      for (const auto& c : cycles) recorder.Add(c);
      recorder.Finish();
    }
    const KeyRecording back = ReadKeyRecording(path.string());
    EXPECT_EQ(back.header.seed, 86399);
    EXPECT_EQ(back.header.players, players);
    ASSERT_EQ(back.cycles.size(), cycles.size());
    for (std::size_t i = 0; i < cycles.size(); ++i) {
      EXPECT_EQ(back.cycles[i][0], cycles[i][0]) << i;
      // A one-player recording leaves the second player's keys up.
      EXPECT_EQ(back.cycles[i][1], players == 2 ? cycles[i][1] : ControlKeys{}) << i;
    }
  }
  std::filesystem::remove(path);
}

TEST(KeyRecording, KeysAreIndependent) {
  for (racedemo::VirtualKey k : racedemo::kGameKeys) {
    ControlKeys keys;
    keys.Set(k, true);
    for (racedemo::VirtualKey other : racedemo::kGameKeys) EXPECT_EQ(keys.IsDown(other), other == k);
    keys.Set(k, false);
    // Comparing the raw bits also catches a stray one that no key's IsDown would report.
    EXPECT_EQ(keys.down, 0);
  }
}

TEST(KeyRecording, DamagedRecordingsNameFileAndLine) {
  const std::string legend = "keys: Escape Up Down Left Right Shift Space A Z\n";
  const std::string header = "racedemo key states 2\nseed 7\nplayers 1\n" + legend;
  const std::string two = "racedemo key states 2\nseed 7\nplayers 2\n" + legend;
  struct Case {
    std::string text;
    const char* says;
  };
  const Case cases[] = {
      {"", "is not a key recording"},
      {"something else\n", "is not a key recording"},
      // The recordings of the game before seeds were recorded, and of a later one.
      {"racedemo key states 1\n" + legend + "010000000\n", "another version of the game"},
      {"racedemo key states 3\nseed 7\n", "another version of the game"},
      {"racedemo key states 2\n", "line 2 is missing"},
      {"racedemo key states 2\nseed\n", "line 2 should read \"seed N\""},
      {"racedemo key states 2\nseed -4\n", "line 2"},
      {"racedemo key states 2\nseed 16777217\n", "from 0 to 16777216"},
      {"racedemo key states 2\nseed 7x\n", "line 2"},
      {"racedemo key states 2\nseed 7\n", "line 3 is missing"},
      {"racedemo key states 2\nseed 7\nplayers 3\n", "from 1 to 2"},
      {"racedemo key states 2\nseed 7\nplayers 1\nkeys: Up\n", "line 4"},
      {header + "010000000\n01000000\n", "line 6"},
      {header + "010000000\n0100000002\n", "line 6"},
      {header + "01000x000\n", "line 5"},
      {header + "010000000 000000000\n", "line 5"},
      {two + "010000000\n", "for each of the 2 players"},
      {two + "010000000-000000000\n", "line 5"},
  };
  const auto path = TempFile("damaged-keys");
  for (const Case& c : cases) {
    WriteText(path, c.text);
    try {
      racedemo::ReadKeyRecording(path.string());
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const std::runtime_error& e) {
      const std::string what = e.what();
      // The path is looked for as well, so that a player with several recordings can tell which
      // one is damaged.
      EXPECT_NE(what.find(path.string()), std::string::npos) << what;
      EXPECT_NE(what.find(c.says), std::string::npos) << what;
    }
  }
  // Lines ended the Windows way still read.
  WriteText(path, "racedemo key states 2\r\nseed 7\r\nplayers 1\r\n" + legend.substr(0, legend.size() - 1) +
                      "\r\n100000000\r\n");
  // The legend's own line feed was cut off above to make room for the pair. Were the carriage
  // return kept as part of a line, the header comparisons or the digit count would fail.
  const auto read = racedemo::ReadKeyRecording(path.string());
  ASSERT_EQ(read.cycles.size(), 1u);
  EXPECT_TRUE(read.cycles[0][0].IsDown(racedemo::VK_ESCAPE));
  std::filesystem::remove(path);
  // With the file removed, the same call has to report a missing file by an exception instead of
  // returning an empty recording.
  EXPECT_THROW(racedemo::ReadKeyRecording(path.string()), std::runtime_error);
}

TEST(StderrCapture, TheSoundLibrariesLinesAreDroppedAndTheRestKept) {
  const std::string said =
      "ALSA lib confmisc.c:855:(parse_card) cannot find card '0'\n"
      "the window system says hello\n"
      "AL lib: (EE) ALCplaybackAlsa_open: Could not open playback device 'default'\n"
      "[ALSOFT] (EE) Failed to open playback device\n"
      "another line\n";
  // The filter goes line by line: the two lines kept stay in order, with their line ends, though
  // dropped ones stood between them.
  EXPECT_EQ(racedemo::StderrCapture::WithoutSoundLibraryLines(said), "the window system says hello\nanother line\n");
  // What is written to the standard error meanwhile is held and handed back.
  racedemo::StderrCapture capture;
  std::fputs("held back\n", stderr);
  EXPECT_EQ(capture.Release(), "held back\n");
  // The first release hands the text over, so a second one has nothing left to return.
  EXPECT_EQ(capture.Release(), "");
}

TEST(Screenshot, PngReadsBackPixelForPixel) {
  // Wider than one stored deflate block, so the block splitting is exercised too.
  for (auto [w, h] : {std::pair{1, 1}, std::pair{7, 3}, std::pair{320, 250}}) {
    // The largest picture has 80000 pixels, which even at one byte each is more than the 65535
    // bytes a stored block can hold.
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(w) * h);
    // The multiplier is odd, so the low 24 bits differ for all pixels of a picture: 0, then
    // 0x3779B1, and so on. A shifted row or swapped column therefore cannot pass unnoticed. The
    // mask keeps the top byte zero, as the decoded pixels have it.
    for (std::size_t i = 0; i < pixels.size(); ++i)
      pixels[i] = static_cast<std::uint32_t>((i * 2654435761u) & 0xFFFFFF);
    const auto png = racedemo::EncodePng(w, h, pixels);
    const kvx::Picture back = kvx::Picture::Decode(png);
    ASSERT_EQ(back.Width(), w);
    ASSERT_EQ(back.Height(), h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        ASSERT_EQ(back.At(x, y), pixels[static_cast<std::size_t>(y) * w + x]) << x << "," << y;
  }
  // Three pixels for a picture of four: the count is checked against the size before anything
  // could be read past the end.
  EXPECT_THROW(racedemo::EncodePng(2, 2, std::vector<std::uint32_t>(3)), std::invalid_argument);
}

TEST(Autopilot, DrivesRoundTheTrack) {
  // A car that goes straight at a steady speed and turns 4 degrees a cycle while a steering
  // key is held (what the game's steering and drag settle to).
  const double cx = 20000, cy = 20000, radius = 6000;
  const racedemo::Autopilot driver(cx, cy, radius);
  // The car starts at the centre of the circle, 6000 units from the track, so the driver has to
  // find its way out to it first.
  racedemo::CarState car{cx, cy, 0};
  constexpr double kDeg = std::numbers::pi / 180;
  double travelled = 0, lastAround = 0;
  int outside = 0;
  for (int cycle = 0; cycle < 4000; ++cycle) {
    const ControlKeys keys = driver.Drive(car);
    ASSERT_TRUE(keys.IsDown(racedemo::VK_UP));
    ASSERT_FALSE(keys.IsDown(racedemo::VK_DOWN) || keys.IsDown(racedemo::VK_SPACE) || keys.IsDown(racedemo::VK_ESCAPE));
    ASSERT_FALSE(keys.IsDown(racedemo::VK_LEFT) && keys.IsDown(racedemo::VK_RIGHT));
    if (keys.IsDown(racedemo::VK_LEFT)) car.yaw -= 4;
    if (keys.IsDown(racedemo::VK_RIGHT)) car.yaw += 4;
    // Adding a full turn before the remainder keeps the heading from 0 up to 360: a left turn from
    // 0 gives -4, then 356.
    car.yaw = std::fmod(car.yaw + 360, 360);
    const double speed = keys.IsDown(racedemo::VK_SHIFT) ? 40 : 25;
    // Heading 0 points towards smaller y, up the map, and 90 towards larger x, hence the sine for
    // x and the subtracted cosine for y.
    car.x += speed * std::sin(car.yaw * kDeg);
    car.y -= speed * std::cos(car.yaw * kDeg);
    // The angle round the centre is measured like the heading, clockwise from the top of the map:
    // a car due east of the centre is at a quarter turn, pi / 2.
    const double around = std::atan2(car.x - cx, -(car.y - cy));
    // The first 1000 cycles are left for reaching the circle, at least 150 of them for 6000 units
    // at 40 a cycle, and for settling on it.
    if (cycle >= 1000) {
      double step = around - lastAround;
      // At the bottom of the map the angle jumps from pi to -pi. Going from 3.13 to -3.13 gives a
      // step of -6.26, and the added turn makes it the 0.02 really driven.
      if (step < -std::numbers::pi) step += 2 * std::numbers::pi;
      travelled += step;
      // Counts the cycles spent nearer than 5000 or farther than 7000 from the centre.
      outside += std::fabs(std::hypot(car.x - cx, car.y - cy) - radius) > 1000;
    }
    // Kept up during the run-in too, so the first step counted, at cycle 1000, is measured from
    // cycle 999.
    lastAround = around;
  }
  // Clockwise on the map, lap after lap, staying near the circle.
  EXPECT_GT(travelled, 2 * 2 * std::numbers::pi);
  EXPECT_EQ(outside, 0);
}

namespace {

// A clock that moves only when the pacer sleeps, or when a test says a cycle took time.
struct HandClock {
  double now = 100;
  // The lengths asked for, not those slept, so a test can see what the pacer wanted even when a
  // sleep is cut short.
  std::vector<double> sleeps;
  double sleepShortBy = 0;  // a sleep that a signal ends this much early
  // Both functions hold a pointer to this clock, so it has to outlive the pacer and stay where it
  // is.
  racedemo::CyclePacer Pacer(double rate) {
    return racedemo::CyclePacer(
        rate, [this] { return now; },
        [this](double s) {
          sleeps.push_back(s);
          // The limit at zero keeps time from running backwards when the shortfall is longer than
          // the sleep.
          now += std::max(0.0, s - sleepShortBy);
          // One sleep is cut short, and the next runs its full length.
          sleepShortBy = 0;
        });
  }
};

}  // namespace

TEST(CyclePacer, CyclesStartAWholePeriodApart) {
  HandClock clock;
  auto pacer = clock.Pacer(30);
  std::vector<double> starts;
  for (int i = 0; i < 5; ++i) {
    pacer.AwaitCycle();
    starts.push_back(clock.now);
    clock.now += 0.01;  // the cycle's own work
  }
  // Starts are compared with the first one, not with the one before, so an error that adds up over
  // the cycles would show.
  for (int i = 0; i < 5; ++i) EXPECT_NEAR(starts[i], 100 + i / 30.0, 1e-9) << i;
  // The first cycle is due at once; every later one waits only for what its work left.
  ASSERT_EQ(clock.sleeps.size(), 4u);
  // A period of 0.0333 s less 0.01 s of work leaves sleeps of 0.0233 s.
  for (double s : clock.sleeps) EXPECT_NEAR(s, 1 / 30.0 - 0.01, 1e-9);
}

TEST(CyclePacer, LateCyclesCatchUpButALongStallStartsAgain) {
  struct Case {
    const char* what;
    double work;                // seconds the third cycle takes
    double next[3];             // when the next three start, after the third began at 100.2
  };
  // At ten a second the fourth cycle is due at 100.3. After 0.25 s of work it is 100.45, past the
  // due times 100.3 and 100.4, so two cycles start without a wait and the third sleeps until
  // 100.5. After the stall it is 102.2, 1.9 s late, and later starts count from there.
  const Case cases[] = {
      // 0.15 s late: the next two run at once and then on time, the average rate held.
      {"a slow cycle", 0.25, {100.45, 100.45, 100.5}},
      // Beyond the lag bound: the schedule starts again from now, no burst of cycles.
      {"a stall", 2.0, {102.2, 102.3, 102.4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HandClock clock;
    auto pacer = clock.Pacer(10);
    pacer.AwaitCycle();
    pacer.AwaitCycle();
    pacer.AwaitCycle();
    EXPECT_NEAR(clock.now, 100.2, 1e-9);
    clock.now += c.work;
    for (double expected : c.next) {
      // No work is added between these calls, so the clock moves by the pacer's sleeps alone.
      pacer.AwaitCycle();
      EXPECT_NEAR(clock.now, expected, 1e-9);
    }
  }
}

TEST(CyclePacer, ZeroRunsFreeAndAShortSleepIsFinished) {
  HandClock clock;
  auto free = clock.Pacer(0);
  for (int i = 0; i < 100; ++i) free.AwaitCycle();
  EXPECT_TRUE(clock.sleeps.empty());
  EXPECT_EQ(clock.now, 100);

  auto pacer = clock.Pacer(20);
  pacer.AwaitCycle();
  clock.sleepShortBy = 0.03;  // the wait for the next cycle ends 30 ms early
  // The pacer asks for 0.05 s and wakes at 100.02. It has to look at the clock again and sleep the
  // remaining 0.03 s, which makes two sleeps for one wait.
  pacer.AwaitCycle();
  EXPECT_NEAR(clock.now, 100.05, 1e-9);
  EXPECT_EQ(clock.sleeps.size(), 2u);
}

TEST(GameOptions, PaceIsSteadyInAWindowAndFreeHeadless) {
  EXPECT_EQ(ParseOptions({}).CyclesPerSecond(), GameOptions::kWindowCyclesPerSecond);
  EXPECT_EQ(ParseOptions({"--headless"}).CyclesPerSecond(), 0);
  EXPECT_EQ(ParseOptions({"--cycles-per-second", "60"}).CyclesPerSecond(), 60);
  // A rate given on the command line wins over the default of either mode, and a given 0 frees the
  // window's pace as well.
  EXPECT_EQ(ParseOptions({"--headless", "--cycles-per-second", "45"}).CyclesPerSecond(), 45);
  EXPECT_EQ(ParseOptions({"--cycles-per-second", "0"}).CyclesPerSecond(), 0);
  EXPECT_THROW(ParseOptions({"--cycles-per-second", "-1"}), UsageError);
  EXPECT_THROW(ParseOptions({"--cycles-per-second", "fast"}), UsageError);
}

// The whole message is compared, including fields its kind does not use, so decoding has to leave
// those as the sender's constructor functions do. Numbers travel low byte first: cycle 0x01020304
// goes out as 4, 3, 2, 1, followed by the low and the high byte of the keys.
TEST(PeerMessage, EveryMessageReadsBackAsSent) {
  using racedemo::PeerMessage;
  ControlKeys keys;
  keys.Set(racedemo::VK_UP, true), keys.Set(racedemo::VK_Z, true);
  // The values sit near the edges: the highest seed a recording accepts, and a cycle number above
  // 2147483647, which a signed 32-bit field would turn negative.
  const PeerMessage sent[] = {
      PeerMessage::Greeting(PeerMessage::Role::Host, 16777216, 3),
      PeerMessage::Greeting(PeerMessage::Role::Joiner, 0, 0),
      PeerMessage::KeysOf(4000000000u, keys),
      PeerMessage::Farewell(PeerMessage::Reason::Finished),
  };
  for (const PeerMessage& m : sent) {
    const PeerMessage back = PeerMessage::Decode(m.Encode());
    EXPECT_EQ(back.kind, m.kind);
    EXPECT_EQ(back.role, m.role);
    EXPECT_EQ(back.seed, m.seed);
    EXPECT_EQ(back.delay, m.delay);
    EXPECT_EQ(back.cycle, m.cycle);
    EXPECT_EQ(back.keys, m.keys);
    EXPECT_EQ(back.reason, m.reason);
  }
  // The wire form is fixed: a game of this version talks to any build of it.
  EXPECT_EQ(PeerMessage::KeysOf(0x01020304, keys).Encode(),
            (std::vector<std::uint8_t>{'K', 4, 3, 2, 1, static_cast<std::uint8_t>(keys.down & 0xFF),
                                       static_cast<std::uint8_t>(keys.down >> 8)}));
}

TEST(PeerMessage, WhatIsNotThisGamesIsRefusedInWords) {
  using racedemo::PeerMessage;
  // A greeting is 17 bytes: the kind, the eight letters of the name, the version from byte 9, the
  // role at byte 11, then the seed and the delay. The copies below change one thing each, so the
  // refusal can have one cause.
  auto greeting = PeerMessage::Greeting(PeerMessage::Role::Host, 7, 3).Encode();
  auto otherVersion = greeting;
  otherVersion[9] = 2;
  auto badRole = greeting;
  badRole[11] = 7;
  auto longGreeting = greeting;
  longGreeting.push_back(0);
  struct Case {
    std::vector<std::uint8_t> bytes;
    const char* says;
  };
  // The order of the checks shows in the messages: five bytes with the name cut short are "not
  // this game's", not a wrong length, and the length is complained of once name and version fit.
  // In the seven-byte key message the high key byte is 2, a bit that belongs to none of the game's
  // keys.
  const Case cases[] = {
      {{}, "an empty message"},
      {{'X', 1, 2}, "no kind this game sends"},
      {{'H', 'r', 'a', 'c', 'e'}, "not this game's"},
      {{'H', 'x', 'a', 'c', 'e', 'd', 'e', 'm', 'o', 1, 0, 1, 0, 0, 0, 0, 3}, "not this game's"},
      {otherVersion, "version 2 of the game's network play; this one plays version 1"},
      {badRole, "neither a host nor a joiner"},
      {longGreeting, "a greeting of 18 bytes instead of 17"},
      {{'K', 1, 0, 0, 0, 1}, "a key message of 6 bytes"},
      {{'K', 1, 0, 0, 0, 0, 2}, "keys that are not the game's"},
      {{'B'}, "a farewell of 1 bytes"},
      {{'B', 9}, "no reason the game knows"},
  };
  for (const Case& c : cases) {
    try {
      PeerMessage::Decode(c.bytes);
      ADD_FAILURE() << "accepted " << c.bytes.size() << " bytes";
    } catch (const racedemo::PeerMessageError& e) {
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    }
  }
}

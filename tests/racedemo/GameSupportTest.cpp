// The game's command line, its key recordings, its screenshots and its built-in driver.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>

#include "game/Autopilot.h"
#include "game/ControlKeys.h"
#include "game/GameOptions.h"
#include "game/PngWriter.h"
#include "platform/surface/Picture.h"

using racedemo::ControlKeys;
using racedemo::GameOptions;
using racedemo::ParseOptions;
using racedemo::UsageError;

namespace {

std::filesystem::path TempFile(const std::string& name) {
  return std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()));
}

void WriteText(const std::filesystem::path& p, const std::string& text) { std::ofstream(p) << text; }

}  // namespace

TEST(GameOptions, DefaultsAreTheWindowedGame) {
  const GameOptions o = ParseOptions({});
  EXPECT_FALSE(o.headless || o.autopilot || o.digest || o.fps || o.fullscreen || o.help);
  EXPECT_EQ(o.width, 320);
  EXPECT_EQ(o.height, 200);
  EXPECT_EQ(o.frames, 0);
  EXPECT_FALSE(o.seed.has_value());
}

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
  EXPECT_TRUE(ParseOptions({"--help"}).help);
}

TEST(GameOptions, WrongCommandLinesSayWhatIsWrong) {
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  const Case cases[] = {
      {{"--frames"}, "--frames needs a value"},
      {{"--frames", "0"}, "--frames needs a whole number"},
      {{"--frames", "12x"}, "not '12x'"},
      {{"--frames", "-5"}, "not '-5'"},
      {{"--seed", "1.5"}, "--seed needs a whole number"},
      {{"--resolution", "640"}, "WIDTHxHEIGHT"},
      {{"--resolution", "640x"}, "--resolution needs a whole number"},
      {{"--resolution", "8x8"}, "from 16"},
      {{"--turbo"}, "unknown option '--turbo'"},
      {{"--record", "a", "--replay", "a"}, "same file"},
      {{"--autopilot", "--replay", "a"}, "choose one"},
      {{"--car", "/nonexistent/car.glb"}, "'/nonexistent/car.glb' is none"},
  };
  for (const Case& c : cases) {
    try {
      ParseOptions(c.args);
      ADD_FAILURE() << c.args[0] << " was accepted";
    } catch (const UsageError& e) {
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    }
  }
}

TEST(GameOptions, HelpNamesEveryOption) {
  const std::string help = racedemo::HelpText("racedemo");
  for (const char* option : {"--headless", "--frames", "--autopilot", "--seed", "--record", "--replay", "--digest",
                             "--screenshot", "--fps", "--resolution", "--fullscreen", "--data", "--car", "--help"})
    EXPECT_NE(help.find(option), std::string::npos) << option;
}

TEST(KeyRecording, RecordedCyclesReadBackInOrder) {
  const auto path = TempFile("keys");
  std::vector<ControlKeys> cycles(4);
  cycles[0].Set(racedemo::VK_UP, true);
  cycles[1].Set(racedemo::VK_UP, true), cycles[1].Set(racedemo::VK_LEFT, true), cycles[1].Set(racedemo::VK_SHIFT, true);
  cycles[2].Set(racedemo::VK_Z, true), cycles[2].Set(racedemo::VK_SPACE, true), cycles[2].Set(racedemo::VK_A, true);
  cycles[3].Set(racedemo::VK_ESCAPE, true), cycles[3].Set(racedemo::VK_DOWN, true),
      cycles[3].Set(racedemo::VK_RIGHT, true);
  {
    racedemo::KeyRecorder recorder(path.string());
    for (const auto& c : cycles) recorder.Add(c);
    recorder.Finish();
  }
  EXPECT_EQ(racedemo::ReadKeyRecording(path.string()), cycles);
  std::filesystem::remove(path);
}

TEST(KeyRecording, KeysAreIndependent) {
  for (racedemo::VirtualKey k : racedemo::kGameKeys) {
    ControlKeys keys;
    keys.Set(k, true);
    for (racedemo::VirtualKey other : racedemo::kGameKeys) EXPECT_EQ(keys.IsDown(other), other == k);
    keys.Set(k, false);
    EXPECT_EQ(keys.down, 0);
  }
}

TEST(KeyRecording, DamagedRecordingsNameFileAndLine) {
  const std::string header = "racedemo key states 1\nkeys: Escape Up Down Left Right Shift Space A Z\n";
  struct Case {
    std::string text;
    const char* says;
  };
  const Case cases[] = {
      {"", "is not a key recording"},
      {"something else\n", "is not a key recording"},
      {"racedemo key states 1\nkeys: Up\n", "line 2"},
      {header + "010000000\n01000000\n", "line 4"},
      {header + "010000000\n0100000002\n", "line 4"},
      {header + "01000x000\n", "line 3"},
  };
  const auto path = TempFile("damaged-keys");
  for (const Case& c : cases) {
    WriteText(path, c.text);
    try {
      racedemo::ReadKeyRecording(path.string());
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const std::runtime_error& e) {
      const std::string what = e.what();
      EXPECT_NE(what.find(path.string()), std::string::npos) << what;
      EXPECT_NE(what.find(c.says), std::string::npos) << what;
    }
  }
  // Lines ended the Windows way still read.
  WriteText(path, header + "100000000\r\n");
  ASSERT_EQ(racedemo::ReadKeyRecording(path.string()).size(), 1u);
  EXPECT_TRUE(racedemo::ReadKeyRecording(path.string())[0].IsDown(racedemo::VK_ESCAPE));
  std::filesystem::remove(path);
  EXPECT_THROW(racedemo::ReadKeyRecording(path.string()), std::runtime_error);
}

TEST(Screenshot, PngReadsBackPixelForPixel) {
  // Wider than one stored deflate block, so the block splitting is exercised too.
  for (auto [w, h] : {std::pair{1, 1}, std::pair{7, 3}, std::pair{320, 250}}) {
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(w) * h);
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
  EXPECT_THROW(racedemo::EncodePng(2, 2, std::vector<std::uint32_t>(3)), std::invalid_argument);
}

TEST(Autopilot, DrivesRoundTheTrack) {
  // A car that goes straight at a steady speed and turns 4 degrees a cycle while a steering
  // key is held (what the game's steering and drag settle to).
  const double cx = 20000, cy = 20000, radius = 6000;
  const racedemo::Autopilot driver(cx, cy, radius);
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
    car.yaw = std::fmod(car.yaw + 360, 360);
    const double speed = keys.IsDown(racedemo::VK_SHIFT) ? 40 : 25;
    car.x += speed * std::sin(car.yaw * kDeg);
    car.y -= speed * std::cos(car.yaw * kDeg);
    const double around = std::atan2(car.x - cx, -(car.y - cy));
    if (cycle >= 1000) {
      double step = around - lastAround;
      if (step < -std::numbers::pi) step += 2 * std::numbers::pi;
      travelled += step;
      outside += std::fabs(std::hypot(car.x - cx, car.y - cy) - radius) > 1000;
    }
    lastAround = around;
  }
  // Clockwise on the map, lap after lap, staying near the circle.
  EXPECT_GT(travelled, 2 * 2 * std::numbers::pi);
  EXPECT_EQ(outside, 0);
}

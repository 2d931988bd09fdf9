// The game program as a user starts it: its command line, its exit statuses, its messages
// for missing and damaged data files, its digests and its screenshot, on the headless back
// ends.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "data/GameData.h"
#include "platform/surface/Picture.h"

namespace gd = racedemo::gamedata;

namespace {

// status keeps -1 when the command could not be started or did not exit normally, so it never
// equals an exit status a test expects.
struct Outcome {
  int status = -1;
  std::string out;  // standard output and error together
};

// env: "NAME=value ..." set for the program alone.
Outcome RunProgram(const std::string& args, const std::string& env = "") {
  // The shell splits this line, so args and env must already be fit for it: a path with a space
  // would become two arguments. popen hands back standard output alone; 2>&1 is what brings the
  // error messages into out.
  const std::string command = (env.empty() ? "" : "env " + env + " ") + RACEDEMO_PROGRAM + " " + args + " 2>&1";
  FILE* p = popen(command.c_str(), "r");
  Outcome o;
  if (!p) return o;
  std::array<char, 4096> buf;
  while (std::fgets(buf.data(), static_cast<int>(buf.size()), p)) o.out += buf.data();
  // pclose waits for the command and returns a wait status, not an exit code: the macros below
  // unpack it.
  const int raw = pclose(p);
  o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return o;
}

// Writes a complete, valid set of data files into an empty folder, which the caller damages and
// later removes. The process id keeps test programs running side by side apart; within one process
// the same tag gives the same folder, emptied first.
std::filesystem::path DataFolder(const std::string& tag) {
  auto dir = std::filesystem::temp_directory_path() / ("racedemo-program-" + tag + "-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  gd::WriteAll(dir);
  return dir;
}

// The temporary stream closes at the end of the statement, so the bytes are on file before the
// program is started.
void Overwrite(const std::filesystem::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace

TEST(Program, HelpAndWrongCommandLines) {
  const Outcome help = RunProgram("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--autopilot"), std::string::npos);
  const Outcome wrong = RunProgram("--frames ten");
  EXPECT_EQ(wrong.status, 2);
  EXPECT_NE(wrong.out.find("--frames"), std::string::npos) << wrong.out;
}

TEST(Program, RunsHeadlessForGivenFramesAndPrintsDigests) {
  const Outcome o = RunProgram("--headless --frames 5 --seed 9 --digest --fps");
  ASSERT_EQ(o.status, 0) << o.out;
  // Standard error is in here too, so a stray message ahead of the digests fails the length check.
  std::istringstream lines(o.out);
  std::string line;
  int cycle = 0;
  // rfind with position 0 tests only the start of the line; the --fps summary ends the digests.
  while (std::getline(lines, line) && line.rfind("frames per second", 0) != 0) {
    ++cycle;
    // Cycle number, one space, 16 hex digits: cycle 5 gives 1 + 1 + 16 = 18 characters.
    ASSERT_EQ(line.size(), std::to_string(cycle).size() + 1 + 16) << line;
    EXPECT_EQ(line.substr(0, line.find(' ')), std::to_string(cycle));
    EXPECT_EQ(line.substr(line.find(' ') + 1).find_first_not_of("0123456789abcdef"), std::string::npos) << line;
  }
  EXPECT_EQ(cycle, 5);
  EXPECT_NE(o.out.find("frames per second: "), std::string::npos);
}

// Uses fork and exec instead of RunProgram because the signal needs the game's own process id,
// with no shell in between.
TEST(Program, SigintAndSigtermEndTheGameWithStatusZero) {
  for (const int sig : {SIGINT, SIGTERM}) {
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::dup2(out[1], 1);
      ::close(out[0]);
      ::close(out[1]);
      ::execl(RACEDEMO_PROGRAM, RACEDEMO_PROGRAM, "--headless", "--digest", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(out[1]);
    // The first digest line: the game is running its loop, with no end of its own.
    FILE* lines = ::fdopen(out[0], "r");
    std::array<char, 256> line{};
    // Waiting for output keeps the signal from arriving while the program is still starting. The
    // parent has closed its write end, so a game that dies early gives end of file here instead of
    // a hang.
    const bool running = std::fgets(line.data(), static_cast<int>(line.size()), lines) != nullptr;
    ::kill(pid, sig);
    int raw = 0;
    pid_t done = 0;
    // 600 tries of 100 ms bound the wait to about a minute; waitpid with WNOHANG returns 0 while
    // the game still runs.
    for (int tries = 0; tries < 600 && done == 0; ++tries) {
      done = ::waitpid(pid, &raw, WNOHANG);
      if (done == 0) ::usleep(100000);
    }
    // The stuck game is killed and reaped so that it does not outlive the test; raw then records
    // SIGKILL, and the WIFEXITED check fails as well.
    if (done == 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &raw, 0);
      ADD_FAILURE() << "signal " << sig << ": the game did not end within a minute";
    }
    // Closed only after the game has ended: a digest written to a pipe without a reader would
    // raise SIGPIPE and spoil the status.
    std::fclose(lines);
    EXPECT_TRUE(running) << sig;
    EXPECT_TRUE(WIFEXITED(raw)) << "signal " << sig << " ended the game instead of the game ending itself";
    if (WIFEXITED(raw)) {
      EXPECT_EQ(WEXITSTATUS(raw), 0) << sig;
    }
  }
}

TEST(Program, MissingOrDamagedDataFilesAreNamedWithTheirFault) {
  struct Case {
    const char* file;
    const char* bytes;  // nullptr: the file is removed
    const char* fault;
  };
  // An empty string is not nullptr: Rock.Bmp stays in place with no bytes and counts as damaged,
  // not missing.
  const Case cases[] = {
      {"Map.Bmp", nullptr, "is missing"},
      {"Map.Bmp", "BM not really a bitmap", "not a picture"},
      {"Rock.Bmp", "", "not a picture"},
      {"Grass.Bmp", nullptr, "is missing"},
      {"Racecar.x", "xof 0303txt 0032\nMesh { 3; 0;0;0;, 1;1;1;;", "not a model"},
      {"Tree.x", "plain text", "not a model"},
      {"TankSound.Wav", "RIFF....WAVEfmt ", "not a sound"},
      {"TankSound.Wav", nullptr, "is missing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + (c.bytes ? " damaged" : " missing"));
    // A fresh set for each case, so exactly one file is at fault.
    const auto dir = DataFolder("damaged");
    if (c.bytes)
      Overwrite(dir / c.file, c.bytes);
    else
      std::filesystem::remove(dir / c.file);
    const Outcome o = RunProgram("--headless --frames 3 --data " + dir.string());
    EXPECT_EQ(o.status, 1) << o.out;
    EXPECT_NE(o.out.find(std::string(c.file) + ": "), std::string::npos) << o.out;
    EXPECT_NE(o.out.find(c.fault), std::string::npos) << o.out;
    std::filesystem::remove_all(dir);
  }
  // A map too small for the terrain.
  const auto dir = DataFolder("small-map");
  gd::Picture small{10, 10, std::vector<gd::Rgb>(100, gd::Rgb{5, 5, 5})};
  const auto bmp = gd::EncodeBmp(small);
  // Built from iterators because a bitmap holds zero bytes, at which a C string would stop.
  Overwrite(dir / "Map.Bmp", std::string(bmp.begin(), bmp.end()));
  const Outcome o = RunProgram("--headless --frames 3 --data " + dir.string());
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.out.find("Map.Bmp: is 10 x 10 pixels"), std::string::npos) << o.out;
  std::filesystem::remove_all(dir);
}

TEST(Program, ScreenshotIsTheLastFrameAsPng) {
  const auto path = std::filesystem::temp_directory_path() / ("racedemo-shot-" + std::to_string(::getpid()) + ".png");
  const Outcome o = RunProgram("--headless --frames 4 --seed 2 --screenshot " + path.string());
  ASSERT_EQ(o.status, 0) << o.out;
  std::ifstream in(path, std::ios::binary);
  const std::vector<std::uint8_t> png{std::istreambuf_iterator<char>(in), {}};
  const kvx::Picture shot = kvx::Picture::Decode(png);
  // No --resolution is given, so this also pins the default size of 320 x 200.
  EXPECT_EQ(shot.Width(), 320);
  EXPECT_EQ(shot.Height(), 200);
  // A rendered world, not a cleared buffer: many colours.
  std::set<std::uint32_t> colours;
  for (int y = 0; y < shot.Height(); ++y)
    for (int x = 0; x < shot.Width(); ++x) colours.insert(shot.At(x, y));
  EXPECT_GT(colours.size(), 50u);
  std::filesystem::remove(path);
}

TEST(Program, WhatCannotWorkIsRefusedBeforeTheGameStarts) {
  const auto tmp = std::filesystem::temp_directory_path();
  const std::string keys = (tmp / ("racedemo-program-" + std::to_string(::getpid()) + ".keys")).string();
  // Made first, with seed 3, so that the last case can contradict it with --seed 4.
  ASSERT_EQ(RunProgram("--headless --frames 20 --seed 3 --autopilot --record " + keys).status, 0);
  struct Case {
    std::string args;
    const char* says;
  };
  // 16384 x 16384 is 268435456 pixels, twice the limit the message names.
  const Case cases[] = {
      {"--screenshot " + (tmp / "no-such-folder-here" / "shot.png").string(), "does not exist"},
      {"--screenshot " + tmp.string(), "is a folder"},
      {"--record " + (tmp / "no-such-folder-here" / "k").string(), "does not exist"},
      {"--resolution 16384x16384", "at most 134217728"},
      {"--replay " + keys + " --seed 4", "recorded with seed 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const Outcome o = RunProgram("--headless --frames 5 --digest " + c.args);
    EXPECT_EQ(o.status, 2) << o.out;
    EXPECT_NE(o.out.find(c.says), std::string::npos) << o.out;
    EXPECT_EQ(o.out.find("\n1 "), std::string::npos) << "a cycle ran: " << o.out;
  }
  // The recording's own seed needs no --seed.
  const Outcome replay = RunProgram("--headless --digest --replay " + keys);
  EXPECT_EQ(replay.status, 0) << replay.out;
  // No --frames here: the 20 cycles come from the recording, and nothing but digest lines may be
  // printed.
  EXPECT_EQ(std::count(replay.out.begin(), replay.out.end(), '\n'), 20);
  std::filesystem::remove(keys);
}

TEST(Program, WithoutASoundCardOneLineSaysTheGameIsSilent) {
  // A window without a display (the headless window) and the real sound device: on a
  // machine without one the sound library's complaints give way to one line; with one the
  // game says nothing about sound.
  const Outcome o =
      RunProgram("--frames 3 --seed 1 --cycles-per-second 0", "KVX_WINDOW=headless SDL_VIDEODRIVER=dummy KVX_AUDIO=device");
  ASSERT_EQ(o.status, 0) << o.out;
  EXPECT_EQ(o.out.find("ALSA lib"), std::string::npos) << o.out;
  EXPECT_EQ(o.out.find("AL lib"), std::string::npos) << o.out;
  const auto silent = o.out.find("the game is silent");
  // Either kind of machine passes; the checks inside apply only where no sound device opened.
  if (silent != std::string::npos) {
    EXPECT_EQ(o.out.find("the game is silent", silent + 1), std::string::npos) << o.out;
    // Without --digest the game prints nothing else, so the notice must be the whole output.
    EXPECT_EQ(std::count(o.out.begin(), o.out.end(), '\n'), 1) << o.out;
  }
}

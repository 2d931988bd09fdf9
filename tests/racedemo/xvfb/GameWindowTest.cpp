// The game in a real window on an X server of its own (Xvfb), played as a player plays it,
// with keys sent through the server's test extension (xdotool finds the window and puts the
// pointer on it): the window opens titled "Environment" at 320 x 200; holding Up drives
// the car along its heading with the camera following; Left and Right turn it; Space makes
// it leave the ground and land; steering it into a tree makes it bounce off; Escape ends the
// game with status 0. What the car does is read from the game's --trace lines as they come.
// Skips when Xvfb, xdotool or ImageMagick's import is not installed.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <algorithm>
#include <map>
#include <mutex>
#include <numbers>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "racedemo/xvfb/FakeKeyboard.h"
#include "support/ChildProcess.h"
#include "support/XvfbServer.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::string Capture(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  return out;
}

using Child = kvx::test::ChildProcess;

struct CarState {
  long long cycle = 0;
  double x = 0, y = 0, z = 0, yaw = 0, pitch = 0, roll = 0, ground = 0, camX = 0, camY = 0, camZ = 0;
  long long collisions = 0;
  bool OnGround() const { return z == ground; }
};

// The game's trace, parsed on a thread of its own as the lines arrive.
class Trace {
 public:
  explicit Trace(Child& game) : game_(game), reader_([this] { read(); }) {}
  ~Trace() {
    stop_ = true;
    reader_.join();
  }
  CarState Latest() {
    std::lock_guard<std::mutex> lock(m_);
    return latest_;
  }
  std::vector<CarState> Since(long long cycle) {
    std::lock_guard<std::mutex> lock(m_);
    std::vector<CarState> out;
    for (const CarState& s : history_)
      if (s.cycle > cycle) out.push_back(s);
    return out;
  }
  std::map<int, std::pair<double, double>> Trees() {
    std::lock_guard<std::mutex> lock(m_);
    return trees_;
  }
  // Waits until the game has run `cycles` more cycles; false when it stops first.
  bool WaitCycles(long long cycles, std::chrono::seconds limit = 20s) {
    const long long target = Latest().cycle + cycles;
    const auto end = Clock::now() + limit;
    while (Clock::now() < end) {
      if (Latest().cycle >= target) return true;
      std::this_thread::sleep_for(5ms);
    }
    return false;
  }

 private:
  void read() {
    std::string pending;
    while (!stop_ && game_.Read(pending, 50ms)) {
      std::size_t nl;
      while ((nl = pending.find('\n')) != std::string::npos) {
        parse(pending.substr(0, nl));
        pending.erase(0, nl + 1);
      }
    }
  }
  void parse(const std::string& line) {
    std::istringstream in(line);
    std::string kind;
    in >> kind;
    std::lock_guard<std::mutex> lock(m_);
    if (kind == "tree") {
      int n;
      double x, y, z;
      if (in >> n >> x >> y >> z) trees_[n] = {x, y};
    } else if (kind == "trace") {
      CarState s;
      if (in >> s.cycle >> s.x >> s.y >> s.z >> s.yaw >> s.pitch >> s.roll >> s.ground >> s.camX >> s.camY >> s.camZ >>
          s.collisions) {
        latest_ = s;
        history_.push_back(s);
      }
    }
  }

  Child& game_;
  std::mutex m_;
  CarState latest_;
  std::vector<CarState> history_;
  std::map<int, std::pair<double, double>> trees_;
  std::atomic<bool> stop_{false};
  std::thread reader_;
};

double Wrap180(double a) {
  a = std::fmod(a + 540.0, 360.0) - 180.0;
  return a;
}

}  // namespace

// A game played in a window of an X server of the test's own, with the tools that drive it.
class PlayedInAWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    using kvx::test::findTool;
    xvfb = findTool("Xvfb"), xdotool = findTool("xdotool"), import = findTool("import");
    if (xvfb.empty() || xdotool.empty() || import.empty()) GTEST_SKIP() << "Xvfb, xdotool or import is not installed";
    ASSERT_TRUE(server.Start(xvfb)) << "Xvfb did not start";
    display = "DISPLAY=" + server.Display();
    x = display + " " + xdotool + " ";
  }
  // An xdotool command on the test's display; true when it succeeds.
  bool tool(const std::string& args) const { return std::system((x + args + " >/dev/null 2>&1").c_str()) == 0; }

  std::string xvfb, xdotool, import, display, x;
  kvx::test::XServer server;
};

using GameWindow = PlayedInAWindow;

TEST_F(GameWindow, PlayedWithTheKeyboard) {

  Child game;
  const std::string shots = RACEDEMO_OUTPUT_DIR;
  ASSERT_TRUE(game.Start({RACEDEMO_PROGRAM, "--seed", "4", "--trace", "--screenshot", shots + "/window-last.png"},
                         {display, "SDL_VIDEODRIVER=x11", "KVX_AUDIO=null", "KVX_WINDOW=sdl"}));
  Trace trace(game);

  // The window, by its title, at the game's size.
  std::string id;
  for (auto end = Clock::now() + 20s; id.empty() && Clock::now() < end; std::this_thread::sleep_for(100ms))
    id = Capture(x + "search --name '^Environment$' 2>/dev/null");
  ASSERT_FALSE(id.empty()) << "no window titled Environment";
  id = id.substr(0, id.find('\n'));
  // The title can be set before the window reaches its size; give it a moment.
  std::string geometry;
  for (auto end = Clock::now() + 5s; Clock::now() < end; std::this_thread::sleep_for(50ms)) {
    geometry = Capture(x + "getwindowgeometry " + id);
    if (geometry.find("Geometry: 320x200") != std::string::npos) break;
  }
  EXPECT_NE(geometry.find("Geometry: 320x200"), std::string::npos) << geometry;
  // Keys go to the window under the pointer (there is no window manager).
  ASSERT_TRUE(tool("mousemove --window " + id + " 160 100"));
  kvx::test::FakeKeyboard keyboard(server.Display());
  ASSERT_TRUE(keyboard.Connected()) << "no connection to " << server.Display() << " for the keys";
  ASSERT_TRUE(trace.WaitCycles(30));
  std::system((display + " " + import + " -window " + id + " png:" + shots + "/window-start.png").c_str());

  auto hold = [&](const std::string& keys, long long cycles) {
    ASSERT_TRUE(keyboard.Set(keys, true));
    EXPECT_TRUE(trace.WaitCycles(cycles));
    ASSERT_TRUE(keyboard.Set(keys, false));
    EXPECT_TRUE(trace.WaitCycles(3));
  };

  {
    SCOPED_TRACE("Up drives along the heading, the camera follows");
    const CarState before = trace.Latest();
    hold("Up", 25);
    const CarState after = trace.Latest();
    const double dx = after.x - before.x, dy = after.y - before.y, moved = std::hypot(dx, dy);
    EXPECT_GT(moved, 300);
    const double k = std::numbers::pi / 180;
    const double along = (dx * std::sin(before.yaw * k) - dy * std::cos(before.yaw * k)) / moved;
    EXPECT_GT(along, std::cos(15 * k)) << "moved " << dx << "," << dy << " heading " << before.yaw;
    EXPECT_LT(std::hypot(after.camX - after.x, after.camY - after.y), 400);
    EXPECT_GT(std::hypot(after.camX - before.camX, after.camY - before.camY), 200);
  }
  {
    SCOPED_TRACE("Left and Right turn it");
    // The turn over the cycles the key was held, summed a cycle at a time across north.
    auto turned = [&](long long from) {
      double sum = 0, yaw = -1;
      for (const CarState& s : trace.Since(from)) {
        if (yaw >= 0) sum += Wrap180(s.yaw - yaw);
        yaw = s.yaw;
      }
      return sum;
    };
    long long from = trace.Latest().cycle;
    hold("Up Left", 10);
    EXPECT_LT(turned(from), -10);
    from = trace.Latest().cycle;
    hold("Up Right", 10);
    EXPECT_GT(turned(from), 10);
  }
  {
    SCOPED_TRACE("Space jumps: off the ground and back");
    for (int i = 0; i < 60 && !trace.Latest().OnGround(); ++i) trace.WaitCycles(1);
    const long long from = trace.Latest().cycle;
    hold("space", 2);
    ASSERT_TRUE(trace.WaitCycles(120));
    bool left = false, landed = false;
    double highest = 0;
    for (const CarState& s : trace.Since(from)) {
      if (!s.OnGround()) left = true, highest = std::max(highest, s.z - s.ground);
      if (left && s.OnGround()) landed = true;
    }
    EXPECT_TRUE(left);
    EXPECT_GT(highest, 20);
    EXPECT_TRUE(landed);
  }
  {
    SCOPED_TRACE("Steered into a tree, the car bounces off");
    const auto trees = trace.Trees();
    ASSERT_EQ(trees.size(), 75u);
    const CarState start = trace.Latest();
    int target = 0;
    double best = 1e18;
    for (const auto& [n, at] : trees) {
      const double d = std::hypot(at.first - start.x, at.second - start.y);
      if (d < best) best = d, target = n;
    }
    const double tx = trees.at(target).first, ty = trees.at(target).second;
    const long long hitsBefore = start.collisions;
    std::string held;
    auto press = [&](const std::string& keys) {
      if (keys == held) return;
      if (!held.empty()) keyboard.Set(held, false);
      if (!keys.empty()) keyboard.Set(keys, true);
      held = keys;
    };
    CarState last = start;
    for (auto end = Clock::now() + 300s; Clock::now() < end && trace.Latest().collisions == hitsBefore;) {
      trace.WaitCycles(1);
      const CarState s = trace.Latest();
      const double speed = std::hypot(s.x - last.x, s.y - last.y) / std::max<long long>(1, s.cycle - last.cycle);
      last = s;
      const double bearing = std::atan2(tx - s.x, -(ty - s.y)) * 180 / std::numbers::pi;
      const double turn = Wrap180(bearing - s.yaw);
      // Slowly, so the boxes meet before the car rides up the canopy, and only while it
      // roughly faces the tree: the keys reach the game some cycles late on a busy machine,
      // and driving while still turning can settle into a circle round the tree.
      std::string keys = speed < 20 && std::abs(turn) < 25 ? "Up" : "";
      if (turn > 4) keys += keys.empty() ? "Right" : " Right";
      if (turn < -4) keys += keys.empty() ? "Left" : " Left";
      press(keys);
    }
    press("");
    // The picture of the drive's end: the car at the tree it ran into.
    std::system((display + " " + import + " -window " + id + " png:" + shots + "/window-after-drive.png").c_str());
    ASSERT_GT(trace.Latest().collisions, hitsBefore) << "the car never reached tree " << target;
    // The cycle of the bounce, and the tree the car touched then (another may have stood in
    // the way). The boxes are those the car and the tree had at the start of that cycle, so
    // the car may stand up to a box and a cycle's travel from the tree.
    CarState hit;
    for (const CarState& s : trace.Since(start.cycle))
      if (s.collisions > hitsBefore) {
        hit = s;
        break;
      }
    auto nearest = [&](const CarState& c, int& which) {
      double d = 1e18;
      for (const auto& [n, at] : trees)
        if (const double e = std::hypot(at.first - c.x, at.second - c.y); e < d) d = e, which = n;
      return d;
    };
    int touched = 0;
    EXPECT_LT(nearest(hit, touched), 200);
    const double hx = trees.at(touched).first, hy = trees.at(touched).second;
    ASSERT_TRUE(trace.WaitCycles(25));
    const CarState after = trace.Latest();
    EXPECT_GT(std::hypot(after.x - hx, after.y - hy), std::hypot(hit.x - hx, hit.y - hy) + 30);
  }
  ASSERT_TRUE(keyboard.Set("Escape", true));
  ASSERT_TRUE(keyboard.Set("Escape", false));
  EXPECT_EQ(game.Wait(30s), 0);
  EXPECT_TRUE(std::filesystem::exists(shots + "/window-last.png"));
}

TEST_F(GameWindow, ReplayGivesTheHeadlessDigestsInAWindow) {
  const std::string keys = std::string(RACEDEMO_OUTPUT_DIR) + "/window-replay.keys";
  auto run = [](const std::vector<std::string>& args, const std::vector<std::string>& env) {
    Child game;
    std::string out;
    if (!game.Start(args, env)) return std::make_pair(-1, out);
    while (game.Read(out, 1000ms)) {
    }
    return std::make_pair(game.Wait(60s), out);
  };
  const std::string program = RACEDEMO_PROGRAM;
  const auto headless =
      run({program, "--headless", "--autopilot", "--seed", "6", "--frames", "240", "--record", keys, "--digest"}, {});
  ASSERT_EQ(headless.first, 0);
  const auto window = run({program, "--seed", "6", "--replay", keys, "--digest"},
                          {"DISPLAY=" + server.Display(), "SDL_VIDEODRIVER=x11", "KVX_AUDIO=null", "KVX_WINDOW=sdl"});
  ASSERT_EQ(window.first, 0);
  EXPECT_EQ(std::count(window.second.begin(), window.second.end(), '\n'), 240);
  EXPECT_EQ(window.second, headless.second);
}

namespace {

// A window's picture, from ImageMagick's import as a binary PPM.
struct Shot {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
  bool Red(int x, int y) const {
    const unsigned char* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
    return p[0] > 140 && p[1] < 90 && p[2] < 90;
  }
};

Shot TakeShot(const std::string& display, const std::string& import, const std::string& id, const std::string& keep) {
  Shot shot;
  std::system((display + " " + import + " -window " + id + " png:" + keep + ".png").c_str());
  std::system((display + " " + import + " -window " + id + " -depth 8 ppm:" + keep + ".ppm").c_str());
  std::ifstream in(keep + ".ppm", std::ios::binary);
  std::string magic;
  int top = 0;
  if (!(in >> magic >> shot.width >> shot.height >> top) || magic != "P6" || top != 255) return {};
  in.get();
  shot.rgb.resize(static_cast<std::size_t>(shot.width) * shot.height * 3);
  in.read(reinterpret_cast<char*>(shot.rgb.data()), static_cast<std::streamsize>(shot.rgb.size()));
  return in ? shot : Shot{};
}

// The red of the cars' paint, as blobs of touching pixels: how many blobs of at least
// `least` pixels stand wholly above the largest one, with a gap (a car further off than the
// one the camera follows, which fills the bottom of the picture; the followed car's own
// wing strip stands just above its body).
int CarsBeyondTheNearest(const Shot& s, int least) {
  std::vector<int> blob(static_cast<std::size_t>(s.width) * s.height, -1);
  struct Box {
    int size = 0, top = 1 << 30, bottom = -1;
  };
  std::vector<Box> boxes;
  for (int y = 0; y < s.height; ++y)
    for (int x = 0; x < s.width; ++x) {
      if (!s.Red(x, y) || blob[static_cast<std::size_t>(y) * s.width + x] >= 0) continue;
      const int id = static_cast<int>(boxes.size());
      boxes.push_back({});
      std::vector<std::pair<int, int>> todo{{x, y}};
      blob[static_cast<std::size_t>(y) * s.width + x] = id;
      while (!todo.empty()) {
        const auto [cx, cy] = todo.back();
        todo.pop_back();
        Box& b = boxes[static_cast<std::size_t>(id)];
        ++b.size, b.top = std::min(b.top, cy), b.bottom = std::max(b.bottom, cy);
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            const int nx = cx + dx, ny = cy + dy;
            if (nx < 0 || ny < 0 || nx >= s.width || ny >= s.height) continue;
            int& mark = blob[static_cast<std::size_t>(ny) * s.width + nx];
            if (mark < 0 && s.Red(nx, ny)) mark = id, todo.push_back({nx, ny});
          }
      }
    }
  if (boxes.empty()) return 0;
  const Box nearest = *std::max_element(boxes.begin(), boxes.end(), [](const Box& a, const Box& b) { return a.size < b.size; });
  int beyond = 0;
  for (const Box& b : boxes) beyond += b.size >= least && b.bottom + 12 < nearest.top;
  return beyond;
}

}  // namespace

TEST_F(GameWindow, TwoPlayersEachSeeBothCars) {
  const std::vector<std::string> env{display, "SDL_VIDEODRIVER=x11", "KVX_AUDIO=null", "KVX_WINDOW=sdl"};
  const std::string out = RACEDEMO_OUTPUT_DIR;

  Child host, joiner;
  const std::string hostErr = out + "/two-windows-host.err";
  std::filesystem::remove(hostErr);  // the port is read from it: none of an earlier run's
  ASSERT_TRUE(host.Start({RACEDEMO_PROGRAM, "--host", "127.0.0.1:0", "--seed", "4", "--trace"}, env, hostErr));
  int port = 0;
  for (auto end = Clock::now() + 20s; port == 0 && Clock::now() < end; std::this_thread::sleep_for(50ms)) {
    std::ifstream in(hostErr);
    const std::string said{std::istreambuf_iterator<char>(in), {}};
    if (const auto at = said.find("on port "); at != std::string::npos && said.find('\n', at) != std::string::npos)
      port = std::atoi(said.c_str() + at + 8);
  }
  ASSERT_GT(port, 0) << "the host named no port";
  ASSERT_TRUE(joiner.Start({RACEDEMO_PROGRAM, "--join", "127.0.0.1:" + std::to_string(port), "--trace"}, env,
                           out + "/two-windows-join.err"));
  Trace hostTrace(host), joinTrace(joiner);
  ASSERT_TRUE(hostTrace.WaitCycles(20, 30s));
  ASSERT_TRUE(joinTrace.WaitCycles(20, 30s));

  // Both windows are titled Environment; without a window manager they open at the same
  // place, so the second goes beside the first. Keys go to the window with the focus, which
  // the test gives as a window manager would on a click (SDL takes it when a window maps).
  std::vector<std::string> ids;
  for (auto end = Clock::now() + 20s; ids.size() < 2 && Clock::now() < end; std::this_thread::sleep_for(100ms)) {
    std::istringstream found(Capture(x + "search --name '^Environment$' 2>/dev/null"));
    ids.clear();
    for (std::string id; std::getline(found, id);) ids.push_back(id);
  }
  ASSERT_EQ(ids.size(), 2u);
  ASSERT_TRUE(tool("windowmove " + ids[1] + " 400 0"));
  std::this_thread::sleep_for(200ms);
  // Which window is whose: the one whose picture moves when its player drives.
  kvx::test::FakeKeyboard keyboard(server.Display());
  ASSERT_TRUE(keyboard.Connected());
  auto focus = [&](const std::string& id) {
    ASSERT_TRUE(tool("mousemove --window " + id + " 160 100"));
    ASSERT_TRUE(tool("windowfocus --sync " + id));
  };
  auto drive = [&](const std::string& id, Trace& trace, const std::string& keys, long long cycles) {
    focus(id);
    std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(keyboard.Set(keys, true));
    EXPECT_TRUE(trace.WaitCycles(cycles));
    ASSERT_TRUE(keyboard.Set(keys, false));
    EXPECT_TRUE(trace.WaitCycles(10));
  };
  // Which window is whose: the one whose player's car moves when Up is held in it.
  std::string joinWindow = ids[0], hostWindow = ids[1];
  {
    const CarState host0 = hostTrace.Latest();
    drive(ids[0], hostTrace, "Up", 5);
    if (std::hypot(hostTrace.Latest().x - host0.x, hostTrace.Latest().y - host0.y) > 20) std::swap(joinWindow, hostWindow);
  }
  // The joiner's car drives on ahead of the host's (north, -Y), the host's staying where
  // it is: the host's camera sees it ahead. Then the host's car drives on past it, and the
  // joiner's camera sees that one ahead.
  const CarState hostBefore = hostTrace.Latest();
  for (int i = 0; i < 40 && joinTrace.Latest().y > hostTrace.Latest().y - 900; ++i) drive(joinWindow, joinTrace, "Up", 5);
  EXPECT_LT(joinTrace.Latest().y, hostTrace.Latest().y - 900) << "the joiner's car did not drive ahead";
  ASSERT_TRUE(hostTrace.WaitCycles(5));
  const CarState hostAfter = hostTrace.Latest();
  EXPECT_LT(std::hypot(hostAfter.x - hostBefore.x, hostAfter.y - hostBefore.y), 50) << "the joiner drove the host's car";
  const Shot hostShot = TakeShot(display, import, hostWindow, out + "/two-windows-host");
  for (int i = 0; i < 60 && hostTrace.Latest().y > joinTrace.Latest().y - 900; ++i) drive(hostWindow, hostTrace, "Up", 5);
  EXPECT_LT(hostTrace.Latest().y, joinTrace.Latest().y - 900) << "the host's car did not drive past";
  ASSERT_TRUE(joinTrace.WaitCycles(10));
  const Shot joinShot = TakeShot(display, import, joinWindow, out + "/two-windows-join");

  // Each picture: its own car in front of the camera and the other car further off.
  ASSERT_EQ(hostShot.width, 320);
  ASSERT_EQ(joinShot.width, 320);
  EXPECT_GE(CarsBeyondTheNearest(hostShot, 4), 1) << "the host's window does not show the joiner's car";
  EXPECT_GE(CarsBeyondTheNearest(joinShot, 4), 1) << "the joiner's window does not show the host's car";

  // Escape in one window ends that game; the other is told and drives on until its Escape.
  focus(joinWindow);
  std::this_thread::sleep_for(100ms);
  ASSERT_TRUE(keyboard.Set("Escape", true));
  ASSERT_TRUE(keyboard.Set("Escape", false));
  EXPECT_EQ(joiner.Wait(30s), 0);
  ASSERT_TRUE(hostTrace.WaitCycles(10));
  {
    std::ifstream in(hostErr);
    const std::string said{std::istreambuf_iterator<char>(in), {}};
    EXPECT_NE(said.find("the other player has left the game"), std::string::npos) << said;
  }
  focus(hostWindow);
  std::this_thread::sleep_for(100ms);
  ASSERT_TRUE(keyboard.Set("Escape", true));
  ASSERT_TRUE(keyboard.Set("Escape", false));
  EXPECT_EQ(host.Wait(30s), 0);
}

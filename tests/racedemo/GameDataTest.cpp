// The game's generated data: the same bytes on every run, read back by the engine's own
// readers, and shaped the way the game relies on (ground low enough for trees, peaks high
// enough for rock, textures that tile and never read as transparent, closed models facing
// outwards, a hum that loops without a click).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <numeric>
#include <tuple>

#include "data/GameData.h"
#include "platform/audio/WaveData.h"
#include "platform/scene/XFileReader.h"
#include "platform/surface/Color565.h"
#include "platform/surface/Picture.h"

namespace gd = racedemo::gamedata;

namespace {

std::vector<std::uint8_t> FileBytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

const gd::NamedFile& Find(const std::vector<gd::NamedFile>& files, const std::string& name) {
  auto it = std::find_if(files.begin(), files.end(), [&](const gd::NamedFile& f) { return f.name == name; });
  if (it == files.end()) throw std::runtime_error("no file " + name);
  return *it;
}

int Red(const kvx::Picture& p, int x, int y) { return static_cast<int>(p.At(x, y) & 0xFF); }

}  // namespace

TEST(GameData, EveryRunWritesTheSameSixFiles) {
  const auto dir = std::filesystem::temp_directory_path() / ("racedemo-data-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  gd::WriteAll(dir);
  std::map<std::string, std::vector<std::uint8_t>> first;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    first[e.path().filename().string()] = FileBytes(e.path());
  gd::WriteAll(dir);
  std::map<std::string, std::vector<std::uint8_t>> second;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    second[e.path().filename().string()] = FileBytes(e.path());
  std::filesystem::remove_all(dir);

  const std::vector<std::string> names{"Grass.Bmp", "Map.Bmp", "Racecar.x", "Rock.Bmp", "TankSound.Wav", "Tree.x"};
  std::vector<std::string> written;
  for (const auto& [name, bytes] : first) written.push_back(name);
  EXPECT_EQ(written, names);  // no half-written leftovers beside them
  EXPECT_EQ(first, second);
  for (const auto& [name, bytes] : first) EXPECT_GT(bytes.size(), 100u) << name;
}

TEST(GameData, BuildFolderHoldsTheGeneratedFiles) {
  for (const gd::NamedFile& f : gd::AllFiles())
    EXPECT_EQ(FileBytes(std::filesystem::path(RACEDEMO_DATA_DIR) / f.name), f.bytes) << f.name;
}

TEST(GameData, HeightMapHasBasinHillsAndRock) {
  const auto files = gd::AllFiles();
  const kvx::Picture map = kvx::Picture::Decode(Find(files, "Map.Bmp").bytes);
  ASSERT_EQ(map.Width(), gd::kMapSide);
  ASSERT_EQ(map.Height(), gd::kMapSide);
  int low = 0, rock = 0, lowest = 255, highest = 0;
  for (int y = 0; y < map.Height(); ++y)
    for (int x = 0; x < map.Width(); ++x) {
      const int h = Red(map, x, y) * 10;
      low += h < 200;
      rock += h > 500;
      lowest = std::min(lowest, h / 10);
      highest = std::max(highest, h / 10);
    }
  // Trees are placed by drawing random spots until one lies under 200: a fifth of the map or
  // more keeps that to a handful of draws per tree.
  EXPECT_GE(low, 441 / 5);
  EXPECT_GE(rock, 441 / 5);
  EXPECT_EQ(lowest, 0);
  EXPECT_EQ(highest, 255);
  // The car starts at the centre of the world: on low ground, with the basin around it wide
  // enough to drive in.
  for (int dy = -3; dy <= 3; ++dy)
    for (int dx = -3; dx <= 3; ++dx) EXPECT_LT(Red(map, 10 + dx, 10 + dy) * 10, 200) << dx << "," << dy;
}

TEST(GameData, TexturesTileAndHaveNoTransparentPixel) {
  const auto files = gd::AllFiles();
  for (const char* name : {"Rock.Bmp", "Grass.Bmp"}) {
    SCOPED_TRACE(name);
    const kvx::Picture t = kvx::Picture::Decode(Find(files, name).bytes);
    ASSERT_EQ(t.Width(), gd::kTextureSide);
    ASSERT_EQ(t.Height(), gd::kTextureSide);
    auto distance = [&](int x0, int y0, int x1, int y1) {
      const std::uint32_t a = t.At(x0, y0), b = t.At(x1, y1);
      int d = 0;
      for (int shift : {0, 8, 16})
        d += std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF));
      return d;
    };
    const int n = gd::kTextureSide;
    // Across the tile's edges neighbours differ no more than they do inside it, on average.
    double inside = 0, seam = 0;
    for (int i = 0; i < n; ++i) {
      seam += distance(n - 1, i, 0, i) + distance(i, n - 1, i, 0);
      for (int k = 0; k + 1 < n; ++k) inside += distance(k, i, k + 1, i) + distance(i, k, i, k + 1);
    }
    EXPECT_LE(seam / (2.0 * n), 1.5 * inside / (2.0 * n * (n - 1)));
    // Black is the transparent colour of textures: no texel may become it in 5-6-5.
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) {
        const std::uint32_t c = t.At(x, y);
        EXPECT_NE(kvx::Color565::FromPacked(static_cast<kvx::Long>(c)), 0) << x << "," << y;
      }
  }
}

namespace {

struct ModelShape {
  std::size_t faces = 0;
  kvx::scene::Vec3 lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
  std::size_t unpairedEdges = 0;     // directed edges whose reverse is not in the model exactly once
  std::vector<double> solidVolumes;  // signed volume of each group of faces joined by vertices
};

// Shape facts of an X file as the engine reads it. Front faces run counter-clockwise on the
// screen, i.e. (v1 - v0) x (v2 - v0) points into the solid; a solid whose faces all face
// outwards therefore has a negative signed volume by the usual formula.
ModelShape Shape(const std::vector<std::uint8_t>& bytes) {
  auto faces = kvx::scene::XFileReader(bytes).ReadFaces();
  ModelShape s;
  s.faces = faces.size();
  using Key = std::tuple<long, long, long>;
  auto key = [](kvx::scene::Vec3 v) {
    return Key{std::lround(v.x * 1e4), std::lround(v.y * 1e4), std::lround(v.z * 1e4)};
  };
  std::map<std::pair<Key, Key>, int> edges;
  std::map<Key, std::size_t> parent;
  std::function<std::size_t(std::size_t)> find;
  std::vector<std::size_t> link(faces.size());
  std::iota(link.begin(), link.end(), 0);
  find = [&](std::size_t i) { return link[i] == i ? i : link[i] = find(link[i]); };
  for (std::size_t f = 0; f < faces.size(); ++f) {
    const auto& p = faces[f].pos;
    for (std::size_t i = 0; i < p.size(); ++i) {
      s.lo = {std::min(s.lo.x, p[i].x), std::min(s.lo.y, p[i].y), std::min(s.lo.z, p[i].z)};
      s.hi = {std::max(s.hi.x, p[i].x), std::max(s.hi.y, p[i].y), std::max(s.hi.z, p[i].z)};
      ++edges[{key(p[i]), key(p[(i + 1) % p.size()])}];
      auto [it, fresh] = parent.emplace(key(p[i]), f);
      if (!fresh) link[find(f)] = find(it->second);
    }
  }
  for (const auto& [edge, count] : edges) {
    auto back = edges.find({edge.second, edge.first});
    if (count != 1 || back == edges.end() || back->second != 1) ++s.unpairedEdges;
  }
  std::map<std::size_t, double> volume;
  for (std::size_t f = 0; f < faces.size(); ++f) {
    const auto& p = faces[f].pos;
    for (std::size_t i = 1; i + 1 < p.size(); ++i) {
      const auto a = p[0], b = p[i], c = p[i + 1];
      volume[find(f)] +=
          (a.x * (b.y * c.z - b.z * c.y) - a.y * (b.x * c.z - b.z * c.x) + a.z * (b.x * c.y - b.y * c.x)) / 6.0;
    }
  }
  for (const auto& [root, v] : volume) s.solidVolumes.push_back(v);
  return s;
}

}  // namespace

TEST(GameData, ModelsAreClosedSolidsFacingOutwards) {
  const auto files = gd::AllFiles();
  struct Case {
    const char* file;
    std::size_t solids;
  };
  // The car: chassis, cabin, stripe, two struts, wing, two lamps, four wheels. The tree: trunk
  // and three tiers of needles.
  for (const Case& c : {Case{"Racecar.x", 12}, Case{"Tree.x", 4}}) {
    SCOPED_TRACE(c.file);
    const ModelShape s = Shape(Find(files, c.file).bytes);
    EXPECT_EQ(s.unpairedEdges, 0u);
    ASSERT_EQ(s.solidVolumes.size(), c.solids);
    for (double v : s.solidVolumes) EXPECT_LT(v, 0);
    // Models stand on y = 0, the ground the game snaps them to.
    EXPECT_NEAR(s.lo.y, 0, 1e-4);
  }
}

TEST(GameData, CarIsLongerThanWideAndFitsItsBodyBox) {
  const ModelShape car = Shape(Find(gd::AllFiles(), "Racecar.x").bytes);
  const double length = car.hi.z - car.lo.z, width = car.hi.x - car.lo.x, height = car.hi.y - car.lo.y;
  EXPECT_GT(length, 1.5 * width);
  EXPECT_GT(width, height);
  // Loaded at scale 25 into a body box of -40..40 on every axis.
  EXPECT_LE(std::max({length, width, height}) * 25 / 2, 41.0);
  // The nose points along +z, the way a body faces: the headlamps sit there.
  int lamps = 0;
  for (const auto& face : kvx::scene::XFileReader(Find(gd::AllFiles(), "Racecar.x").bytes).ReadFaces()) {
    if (face.color != 0xFFFFFFCCu) continue;
    ++lamps;
    for (const auto& p : face.pos) EXPECT_GT(p.z, 1.5f);
  }
  EXPECT_EQ(lamps, 12);

  const ModelShape tree = Shape(Find(gd::AllFiles(), "Tree.x").bytes);
  EXPECT_GT(tree.hi.y - tree.lo.y, 2 * (tree.hi.x - tree.lo.x));
}

TEST(GameData, EngineHumLoopsWithoutAClick) {
  const auto wav = Find(gd::AllFiles(), "TankSound.Wav").bytes;
  const kvx::WaveData data = kvx::WaveData::Parse(wav);
  EXPECT_TRUE(data.ChunksWalked());
  EXPECT_EQ(data.Format().formatTag, kvx::WaveFormat::kPcm);
  EXPECT_EQ(data.Format().channels, 1);
  EXPECT_EQ(data.Format().bitsPerSample, 16);
  EXPECT_EQ(data.Format().blockAlign, 2);
  EXPECT_EQ(data.Format().avgBytesPerSec, data.Format().samplesPerSec * 2);
  const auto& bytes = data.Samples();
  ASSERT_EQ(bytes.size() % 2, 0u);
  std::vector<int> s(bytes.size() / 2);
  for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<std::int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  ASSERT_GT(s.size(), 4000u);
  // Half a second or more, so the loop's period is not heard as a buzz of its own.
  EXPECT_GE(s.size(), data.Format().samplesPerSec / 2);

  // The step and the bend from the last sample into the first are no larger than any inside
  // the sound: the loop continues as if it had no ends.
  int step = 0, bend = 0;
  for (std::size_t i = 1; i + 1 < s.size(); ++i) {
    step = std::max(step, std::abs(s[i + 1] - s[i]));
    bend = std::max(bend, std::abs(s[i + 1] - 2 * s[i] + s[i - 1]));
  }
  const std::size_t n = s.size();
  EXPECT_LE(std::abs(s[0] - s[n - 1]), step);
  EXPECT_LE(std::abs(s[0] - 2 * s[n - 1] + s[n - 2]), bend);
  EXPECT_LE(std::abs(s[1] - 2 * s[0] + s[n - 1]), bend);

  // Audible and not clipped.
  double power = 0;
  int peak = 0;
  for (int v : s) power += double(v) * v, peak = std::max(peak, std::abs(v));
  EXPECT_GT(std::sqrt(power / static_cast<double>(n)), 1500.0);
  EXPECT_LT(peak, 32767);
}

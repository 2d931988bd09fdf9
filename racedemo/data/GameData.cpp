#include "data/GameData.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <stdexcept>

namespace racedemo::gamedata {

namespace {

constexpr double kPi = std::numbers::pi;

// A fixed integer hash (the finaliser of SplitMix64): the only source of "randomness" here,
// so the data never depends on a library's generator or on the run.
std::uint64_t Hash(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// A value in [0, 1) for a lattice point and a seed.
double Lattice(int x, int y, std::uint64_t seed) {
  const std::uint64_t key =
      (static_cast<std::uint64_t>(static_cast<std::uint32_t>(x)) << 32) | static_cast<std::uint32_t>(y);
  return static_cast<double>(Hash(key ^ Hash(seed)) >> 11) * 0x1.0p-53;
}

double Smooth(double t) { return t * t * (3 - 2 * t); }

double SmoothStep(double a, double b, double x) { return Smooth(std::clamp((x - a) / (b - a), 0.0, 1.0)); }

// Value noise on a lattice of `period` cells across a square of `side` pixels, wrapping at the
// square's edges so a texture made from it tiles without a seam.
double TiledNoise(int px, int py, int side, int period, std::uint64_t seed) {
  const double cell = static_cast<double>(side) / period;
  const double fx = px / cell, fy = py / cell;
  const int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
  const double tx = Smooth(fx - x0), ty = Smooth(fy - y0);
  auto at = [&](int x, int y) {
    return Lattice(((x % period) + period) % period, ((y % period) + period) % period, seed);
  };
  const double top = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * tx;
  const double bottom = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * tx;
  return top + (bottom - top) * ty;
}

// Octaves of tiled noise, in [0, 1).
double TiledFractal(int px, int py, int side, std::uint64_t seed) {
  double sum = 0, weight = 0, amplitude = 1;
  for (int period = 4; period <= side / 2; period *= 2) {
    sum += amplitude * TiledNoise(px, py, side, period, seed + static_cast<std::uint64_t>(period));
    weight += amplitude;
    amplitude *= 0.55;
  }
  return sum / weight;
}

std::uint8_t Channel(double v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v), 24l, 255l)); }

void Put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}
void PutTag(std::vector<std::uint8_t>& out, const char* tag) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(tag[i]));
}

}  // namespace

Picture HeightMap() {
  Picture map{kMapSide, kMapSide, {}};
  map.pixels.reserve(static_cast<std::size_t>(kMapSide) * kMapSide);
  const double centre = (kMapSide - 1) / 2.0;
  for (int r = 0; r < kMapSide; ++r) {
    for (int c = 0; c < kMapSide; ++c) {
      const double d = std::hypot(c - centre, r - centre);
      // A low basin in the middle where the car starts and the trees grow (red 0..8, under
      // height 100), rising to a ring of hills whose peaks stand above the rock line.
      const double basin = 4 + 4 * std::sin(c * 0.9 + 0.3) * std::cos(r * 0.7 - 0.2);
      double hills = 100 + 60 * std::sin(c * 0.75 + 1.0) * std::cos(r * 0.6 - 0.5) + 40 * std::sin((c + r) * 0.5 + 0.4);
      hills += 180 * std::exp(-((c - 3) * (c - 3) + (r - 4) * (r - 4)) / 4.0);
      hills += 230 * std::exp(-((c - 17) * (c - 17) + (r - 16) * (r - 16)) / 5.0);
      hills += 130 * std::exp(-((c - 16) * (c - 16) + (r - 3) * (r - 3)) / 3.0);
      // A valley leaving the basin to the east and one to the south-west.
      const double east = std::exp(-(r - centre) * (r - centre) / 2.5) * SmoothStep(centre - 1, centre + 2, c);
      const double southWest = std::exp(-((c - r + 10) * (c - r + 10)) / 4.0) * SmoothStep(centre + 1, centre - 2, c);
      hills *= 1 - 0.85 * std::max(east, southWest);
      const double rim = SmoothStep(5.0, 9.0, d);
      const double red = basin * (1 - rim) + hills * rim;
      const auto v = static_cast<std::uint8_t>(std::clamp(std::lround(red), 0l, 255l));
      // Green and blue make the map readable by eye; the game reads only red.
      map.pixels.push_back({v, static_cast<std::uint8_t>(v / 2), static_cast<std::uint8_t>(255 - v)});
    }
  }
  return map;
}

Picture RockTexture() {
  const int n = kTextureSide;
  Picture p{n, n, {}};
  p.pixels.reserve(static_cast<std::size_t>(n) * n);
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      const double grain = TiledFractal(x, y, n, 11);
      const double strata = TiledNoise(x, y, n, 8, 23);
      // Dark cracks where the coarse noise crosses its middle.
      const double crack = SmoothStep(0.0, 0.06, std::fabs(strata - 0.5));
      const double light = (0.55 + 0.6 * grain) * (0.55 + 0.45 * crack);
      const double warm = TiledNoise(x, y, n, 4, 37) * 18;
      p.pixels.push_back({Channel(128 * light + warm), Channel(118 * light + warm * 0.6), Channel(108 * light)});
    }
  }
  return p;
}

Picture GrassTexture() {
  const int n = kTextureSide;
  Picture p{n, n, {}};
  p.pixels.reserve(static_cast<std::size_t>(n) * n);
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      const double patch = TiledFractal(x, y, n, 51);
      // Short upright blades: a hash per column decides where each blade's light streak sits,
      // wrapped in y so the streaks continue across the tile's edge.
      const double phase = Lattice(x, 0, 61) * n;
      const double along = std::fmod(y + phase + n, 8.0) / 8.0;
      const double blade =
          (Lattice(x, static_cast<int>(std::floor((y + phase) / 8.0)) % (n / 8), 67) > 0.6) ? 0.25 * (1 - along) : 0.0;
      const double light = 0.6 + 0.5 * patch + blade;
      p.pixels.push_back({Channel(62 * light), Channel(150 * light), Channel(48 * light)});
    }
  }
  return p;
}

std::vector<std::uint8_t> EncodeBmp(const Picture& picture) {
  const std::uint32_t row = (static_cast<std::uint32_t>(picture.width) * 3 + 3) & ~3u;
  const std::uint32_t image = row * static_cast<std::uint32_t>(picture.height);
  std::vector<std::uint8_t> out;
  out.reserve(54 + image);
  out.push_back('B'), out.push_back('M');
  Put32(out, 54 + image);
  Put32(out, 0);
  Put32(out, 54);
  Put32(out, 40);
  Put32(out, static_cast<std::uint32_t>(picture.width));
  Put32(out, static_cast<std::uint32_t>(picture.height));
  Put16(out, 1);
  Put16(out, 24);
  Put32(out, 0);  // no compression
  Put32(out, image);
  Put32(out, 2835), Put32(out, 2835);  // 72 dots per inch
  Put32(out, 0), Put32(out, 0);
  for (int y = picture.height - 1; y >= 0; --y) {
    for (int x = 0; x < picture.width; ++x) {
      const Rgb c = picture.At(x, y);
      out.push_back(c.b), out.push_back(c.g), out.push_back(c.r);
    }
    for (std::uint32_t pad = static_cast<std::uint32_t>(picture.width) * 3; pad < row; ++pad) out.push_back(0);
  }
  return out;
}

namespace {

V3 Sub(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 Cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Builds convex solids face by face. The renderer shows a face when its vertices run
// counter-clockwise on the screen, i.e. when (v1 - v0) x (v2 - v0) points away from the
// viewer; each face is turned so that this holds seen from outside its solid, judged against
// a point inside the solid.
class MeshMaker {
 public:
  explicit MeshMaker(Mesh& mesh) : mesh_(mesh) {}

  std::uint32_t AddMaterial(Material m) {
    mesh_.materials.push_back(m);
    return static_cast<std::uint32_t>(mesh_.materials.size() - 1);
  }

  void AddFace(std::vector<V3> points, std::uint32_t material, V3 inside) {
    V3 centre{};
    for (const V3& p : points) centre = {centre.x + p.x, centre.y + p.y, centre.z + p.z};
    const double k = 1.0 / static_cast<double>(points.size());
    centre = {centre.x * k, centre.y * k, centre.z * k};
    const V3 outward = Sub(centre, inside);
    if (Dot(Cross(Sub(points[1], points[0]), Sub(points[2], points[0])), outward) > 0)
      std::reverse(points.begin(), points.end());
    Mesh::Face face;
    face.material = material;
    for (const V3& p : points) {
      face.index.push_back(static_cast<std::uint32_t>(mesh_.vertices.size()));
      mesh_.vertices.push_back(p);
    }
    mesh_.faces.push_back(std::move(face));
  }

  // A solid between two horizontal-ish outlines: bottom[i] joins top[i]; both convex.
  void AddPrism(const std::vector<V3>& bottom, const std::vector<V3>& top, std::uint32_t side, std::uint32_t cap) {
    V3 inside{};
    for (std::size_t i = 0; i < bottom.size(); ++i)
      inside = {inside.x + bottom[i].x + top[i].x, inside.y + bottom[i].y + top[i].y,
                inside.z + bottom[i].z + top[i].z};
    const double k = 1.0 / (2.0 * static_cast<double>(bottom.size()));
    inside = {inside.x * k, inside.y * k, inside.z * k};
    const std::size_t n = bottom.size();
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t j = (i + 1) % n;
      AddFace({bottom[i], bottom[j], top[j], top[i]}, side, inside);
    }
    AddFace(top, cap, inside);
    AddFace(bottom, cap, inside);
  }

  // An axis-aligned box from its lower and upper corners.
  void AddBox(V3 lo, V3 hi, std::uint32_t material) {
    AddPrism({{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, lo.y, hi.z}, {lo.x, lo.y, hi.z}},
             {{lo.x, hi.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}}, material, material);
  }

  // A wheel: an octagonal disc about the x axis.
  void AddWheel(V3 centre, double radius, double width, std::uint32_t tyre, std::uint32_t hub) {
    std::vector<V3> inner, outer;
    for (int i = 0; i < 8; ++i) {
      const double a = (i + 0.5) * kPi / 4;
      const double y = centre.y + radius * std::sin(a), z = centre.z + radius * std::cos(a);
      inner.push_back({centre.x - width / 2, y, z});
      outer.push_back({centre.x + width / 2, y, z});
    }
    AddPrism(inner, outer, tyre, hub);
  }

  // A cone or frustum about the y axis with `sides` sides.
  void AddFrustum(double y0, double r0, double y1, double r1, int sides, double turn, std::uint32_t side,
                  std::uint32_t cap) {
    std::vector<V3> bottom, top;
    for (int i = 0; i < sides; ++i) {
      const double a = turn + 2 * kPi * i / sides;
      bottom.push_back({r0 * std::cos(a), y0, r0 * std::sin(a)});
      top.push_back({r1 * std::cos(a), y1, r1 * std::sin(a)});
    }
    if (r1 > 0) {
      AddPrism(bottom, top, side, cap);
      return;
    }
    const V3 inside{0, y0 + (y1 - y0) / 4, 0};
    const V3 tip{0, y1, 0};
    for (int i = 0; i < sides; ++i) AddFace({bottom[i], bottom[(i + 1) % sides], tip}, side, inside);
    AddFace(bottom, cap, inside);
  }

 private:
  Mesh& mesh_;
};

}  // namespace

Mesh Racecar() {
  Mesh mesh;
  MeshMaker m(mesh);
  const auto paint = m.AddMaterial({0.85, 0.08, 0.06});
  const auto stripe = m.AddMaterial({0.95, 0.85, 0.15});
  const auto glass = m.AddMaterial({0.15, 0.2, 0.3});
  const auto tyre = m.AddMaterial({0.12, 0.12, 0.12});
  const auto hub = m.AddMaterial({0.6, 0.6, 0.62});
  const auto lamp = m.AddMaterial({1.0, 1.0, 0.8});
  // Chassis: a wedge, low and narrow at the nose (+z), full height at the tail.
  m.AddPrism({{-0.8, 0.2, -1.6}, {0.8, 0.2, -1.6}, {0.7, 0.2, 1.6}, {-0.7, 0.2, 1.6}},
             {{-0.8, 0.6, -1.6}, {0.8, 0.6, -1.6}, {0.7, 0.4, 1.6}, {-0.7, 0.4, 1.6}}, paint, paint);
  // Solids that sit on the chassis follow its sloping top, sunk a little into it so that no
  // gap shows at any angle.
  auto deck = [](double z) { return 0.6 - 0.2 * (z + 1.6) / 3.2; };
  // Cabin, set back from the middle, its windscreen leaning towards the nose.
  m.AddPrism({{-0.6, deck(-0.9) - 0.02, -0.9},
              {0.6, deck(-0.9) - 0.02, -0.9},
              {0.6, deck(0.5) - 0.02, 0.5},
              {-0.6, deck(0.5) - 0.02, 0.5}},
             {{-0.5, 1.0, -0.7}, {0.5, 1.0, -0.7}, {0.5, 1.0, -0.1}, {-0.5, 1.0, -0.1}}, glass, paint);
  // A stripe along the bonnet and a rear wing on two struts.
  m.AddPrism({{-0.15, deck(0.5) - 0.01, 0.5},
              {0.15, deck(0.5) - 0.01, 0.5},
              {0.15, deck(1.55) - 0.01, 1.55},
              {-0.15, deck(1.55) - 0.01, 1.55}},
             {{-0.15, deck(0.5) + 0.015, 0.5},
              {0.15, deck(0.5) + 0.015, 0.5},
              {0.15, deck(1.55) + 0.015, 1.55},
              {-0.15, deck(1.55) + 0.015, 1.55}},
             stripe, stripe);
  m.AddBox({-0.5, 0.55, -1.5}, {-0.4, 0.9, -1.4}, paint);
  m.AddBox({0.4, 0.55, -1.5}, {0.5, 0.9, -1.4}, paint);
  m.AddBox({-0.85, 0.9, -1.65}, {0.85, 0.98, -1.3}, stripe);
  // Headlamps at the nose.
  m.AddBox({-0.6, 0.25, 1.58}, {-0.35, 0.35, 1.62}, lamp);
  m.AddBox({0.35, 0.25, 1.58}, {0.6, 0.35, 1.62}, lamp);
  for (double x : {-0.9, 0.9})
    // The octagon's flat bottom side rests on the ground.
    for (double z : {-1.05, 1.05}) m.AddWheel({x, 0.3 * std::cos(kPi / 8), z}, 0.3, 0.25, tyre, hub);
  return mesh;
}

Mesh Tree() {
  Mesh mesh;
  MeshMaker m(mesh);
  const auto bark = m.AddMaterial({0.42, 0.28, 0.15});
  const auto needles = m.AddMaterial({0.12, 0.45, 0.16});
  const auto lighter = m.AddMaterial({0.2, 0.58, 0.2});
  m.AddFrustum(0, 1.6, 14, 1.1, 6, 0, bark, bark);
  m.AddFrustum(10, 10, 26, 0, 8, 0, needles, needles);
  m.AddFrustum(20, 8, 36, 0, 8, kPi / 8, lighter, lighter);
  m.AddFrustum(30, 5.5, 46, 0, 8, 0, needles, needles);
  return mesh;
}

std::string EncodeXText(const Mesh& mesh, const std::string& name) {
  std::string x = "xof 0303txt 0032\n\nHeader {\n 1;\n 0;\n 1;\n}\n\n";
  auto num = [](double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.6f", v);
    return std::string(buf);
  };
  x += "Mesh " + name + " {\n " + std::to_string(mesh.vertices.size()) + ";\n";
  for (std::size_t i = 0; i < mesh.vertices.size(); ++i) {
    const V3& v = mesh.vertices[i];
    x += " " + num(v.x) + ";" + num(v.y) + ";" + num(v.z) + ";" + (i + 1 < mesh.vertices.size() ? ",\n" : ";\n");
  }
  x += " " + std::to_string(mesh.faces.size()) + ";\n";
  for (std::size_t i = 0; i < mesh.faces.size(); ++i) {
    const auto& f = mesh.faces[i];
    x += " " + std::to_string(f.index.size()) + ";";
    for (std::size_t k = 0; k < f.index.size(); ++k) x += (k ? "," : "") + std::to_string(f.index[k]);
    x += std::string(";") + (i + 1 < mesh.faces.size() ? ",\n" : ";\n");
  }
  x += "\n MeshMaterialList {\n  " + std::to_string(mesh.materials.size()) + ";\n  " +
       std::to_string(mesh.faces.size()) + ";\n";
  for (std::size_t i = 0; i < mesh.faces.size(); ++i)
    x += "  " + std::to_string(mesh.faces[i].material) + (i + 1 < mesh.faces.size() ? ",\n" : ";;\n");
  for (const Material& mat : mesh.materials) {
    x += "  Material {\n   " + num(mat.r) + ";" + num(mat.g) + ";" + num(mat.b) + ";1.000000;;\n   8.000000;\n";
    x += "   0.200000;0.200000;0.200000;;\n   0.000000;0.000000;0.000000;;\n  }\n";
  }
  x += " }\n}\n";
  return x;
}

Sound EngineHum() {
  // One second at 8000 samples per second. Every partial makes a whole number of cycles in
  // the loop, so the sound continues across the loop's end exactly as it does anywhere else.
  // The game plays it at 6000 samples per second at rest (a slower, deeper rumble) and faster
  // as the car speeds up.
  constexpr int kRate = 8000;
  constexpr int kLength = kRate;
  constexpr int kFiring = 48;  // cycles per loop of the engine's firing note
  Sound s{kRate, {}};
  s.samples.reserve(kLength);
  std::array<double, 24> phase{};
  for (std::size_t k = 0; k < phase.size(); ++k) phase[k] = 2 * kPi * Lattice(static_cast<int>(k), 0, 71);
  std::array<double, 64> grit{};
  for (std::size_t k = 0; k < grit.size(); ++k) grit[k] = 2 * kPi * Lattice(static_cast<int>(k), 1, 73);
  for (int i = 0; i < kLength; ++i) {
    const double t = static_cast<double>(i) / kLength;  // position in the loop, 0..1
    double v = 0;
    // The firing note and its harmonics, odd ones stronger like a big-bore engine.
    for (std::size_t k = 0; k < phase.size(); ++k) {
      const double h = static_cast<double>(k + 1);
      const double amplitude = (k % 2 == 0 ? 1.0 : 0.55) / std::pow(h, 0.9);
      v += amplitude * std::sin(2 * kPi * kFiring * h * t + phase[k]);
    }
    // Mechanical grit: a band of partials between the harmonics.
    for (std::size_t k = 0; k < grit.size(); ++k)
      v += 0.05 * std::sin(2 * kPi * (600.0 + 11.0 * static_cast<double>(k)) * t + grit[k]);
    // A slow throb, four times per loop.
    v *= 0.8 + 0.2 * std::sin(2 * kPi * 4 * t);
    s.samples.push_back(static_cast<std::int16_t>(std::lround(std::clamp(v * 6000.0, -32767.0, 32767.0))));
  }
  return s;
}

std::vector<std::uint8_t> EncodeWav(const Sound& sound) {
  const auto bytes = static_cast<std::uint32_t>(sound.samples.size() * 2);
  std::vector<std::uint8_t> out;
  out.reserve(44 + bytes);
  PutTag(out, "RIFF");
  Put32(out, 36 + bytes);
  PutTag(out, "WAVE");
  PutTag(out, "fmt ");
  Put32(out, 16);
  Put16(out, 1);  // PCM
  Put16(out, 1);  // mono
  Put32(out, static_cast<std::uint32_t>(sound.rate));
  Put32(out, static_cast<std::uint32_t>(sound.rate) * 2);
  Put16(out, 2);
  Put16(out, 16);
  PutTag(out, "data");
  Put32(out, bytes);
  for (std::int16_t v : sound.samples) Put16(out, static_cast<std::uint16_t>(v));
  return out;
}

std::vector<NamedFile> AllFiles() {
  auto text = [](const std::string& s) { return std::vector<std::uint8_t>(s.begin(), s.end()); };
  return {
      {"Map.Bmp", EncodeBmp(HeightMap())},           {"Rock.Bmp", EncodeBmp(RockTexture())},
      {"Grass.Bmp", EncodeBmp(GrassTexture())},      {"Racecar.x", text(EncodeXText(Racecar(), "Racecar"))},
      {"Tree.x", text(EncodeXText(Tree(), "Tree"))}, {"TankSound.Wav", EncodeWav(EngineHum())},
  };
}

void WriteAll(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  for (const NamedFile& f : AllFiles()) {
    const auto path = folder / f.name;
    // Written beside the target and renamed over it, so an interrupted build never leaves a
    // half-written file that a later build would take as current.
    const auto temp = folder / (f.name + ".part");
    {
      std::ofstream out(temp, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(f.bytes.data()), static_cast<std::streamsize>(f.bytes.size()));
      if (!out) throw std::runtime_error("cannot write " + temp.string());
    }
    std::filesystem::rename(temp, path);
  }
}

}  // namespace racedemo::gamedata

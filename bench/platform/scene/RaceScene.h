// The sample game's scene as the renderer benchmark draws it, generated deterministically so the
// same triangles, colours, textures and camera path can be drawn by any renderer we compare
// with: a height-field terrain with two 64 x 64 textures, a car and four tree variants placed
// 76 * k times, and the car's circular path. Coordinates: y up, terrain in x/z from 0 to 40000.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace racescene {

struct V3 {
  float x, y, z;
};
inline V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline V3 unit(V3 a) {
  float l = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
  return l > 0 ? V3{a.x / l, a.y / l, a.z / l} : V3{0, 1, 0};
}

// xorshift32; the seeds below fix the scene.
struct Xorshift {
  std::uint32_t s;
  explicit Xorshift(std::uint32_t seed) : s(seed ? seed : 1u) {}
  std::uint32_t next() {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
  }
  float unit() { return static_cast<float>(next() >> 8) * (1.0f / 16777216.0f); }
  float between(float a, float b) { return a + (b - a) * unit(); }
};

struct Vertex {
  V3 p, n;
  float u, v;
  std::uint8_t r, g, b;
};

constexpr float kCell = 2000.0f;
constexpr int kCells = 20;
constexpr float kSide = kCell * kCells;

// Heights 0..2550 in steps of 10, like a byte height map times ten.
inline float height(float x, float z) {
  const float tau = 6.2831853f;
  float fx = x / kSide, fz = z / kSide;
  float h = 0.45f * std::sin(fx * tau * 1.3f + 0.7f) * std::cos(fz * tau * 1.1f - 0.4f) +
            0.30f * std::sin((fx + fz) * tau * 2.1f + 1.9f) + 0.15f * std::cos((fx - 1.7f * fz) * tau * 3.3f);
  h = std::clamp(0.5f + 0.55f * h, 0.0f, 1.0f);
  return std::floor(h * 255.0f + 0.5f) * 10.0f;
}

inline V3 heightNormal(float x, float z) {
  const float e = 250.0f;
  float hx = height(x + e, z) - height(x - e, z), hz = height(x, z + e) - height(x, z - e);
  return unit({-hx, 2 * e, -hz});
}

// Triangles of the terrain, each with the texture (0 grass, 1 rock) its mean height picks.
struct TerrainTri {
  Vertex v[3];
  int texture;
};

inline std::vector<TerrainTri> terrain(int cells) {
  const int n = cells + 1;
  const float step = kSide / static_cast<float>(cells);
  std::vector<Vertex> grid(static_cast<std::size_t>(n) * n);
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      float x = static_cast<float>(i) * step, z = static_cast<float>(j) * step;
      grid[static_cast<std::size_t>(j) * n + i] = {
          {x, height(x, z), z}, heightNormal(x, z), x / kCell, z / kCell, 255, 255, 255};
    }
  // Two triangles per cell, in the order of the grid rows, grass triangles first (the order
  // of the two texture batches).
  std::vector<TerrainTri> byTex[2];
  for (int j = 0; j < cells; ++j)
    for (int i = 0; i < cells; ++i) {
      int a = j * n + i, b = a + 1, c = a + n, d = c + 1;
      const int tri[2][3] = {{a, c, b}, {b, c, d}};
      for (const auto& t : tri) {
        TerrainTri tt{{grid[t[0]], grid[t[1]], grid[t[2]]}, 0};
        float mean = (tt.v[0].p.y + tt.v[1].p.y + tt.v[2].p.y) / 3.0f;
        tt.texture = mean > 1500.0f ? 1 : 0;
        byTex[tt.texture].push_back(tt);
      }
    }
  byTex[0].insert(byTex[0].end(), byTex[1].begin(), byTex[1].end());
  return byTex[0];
}

using Mesh = std::vector<Vertex>;  // three vertices per triangle

inline void triangle(Mesh& m, V3 p0, V3 p1, V3 p2, V3 n0, V3 n1, V3 n2, std::uint8_t r, std::uint8_t g,
                     std::uint8_t b) {
  m.push_back({p0, n0, 0, 0, r, g, b});
  m.push_back({p1, n1, 0, 0, r, g, b});
  m.push_back({p2, n2, 0, 0, r, g, b});
}

// A trunk of 20 triangles, a foliage ball of 168 and a cone tip of 12.
inline Mesh tree(std::uint32_t seed) {
  Mesh m;
  Xorshift rng(seed);
  const float pi = 3.14159265f;
  const int segments = 10;
  const float radius = 70, tall = 700;
  for (int s = 0; s < segments; ++s) {
    float a0 = 2 * pi * s / segments, a1 = 2 * pi * (s + 1) / segments;
    V3 n0{std::cos(a0), 0, std::sin(a0)}, n1{std::cos(a1), 0, std::sin(a1)};
    V3 b0{radius * n0.x, 0, radius * n0.z}, b1{radius * n1.x, 0, radius * n1.z};
    V3 t0{b0.x, tall, b0.z}, t1{b1.x, tall, b1.z};
    auto bark = static_cast<std::uint8_t>(100 + rng.between(-15, 15));
    auto g = static_cast<std::uint8_t>(bark * 0.65f), b = static_cast<std::uint8_t>(bark * 0.35f);
    triangle(m, b0, t0, b1, n0, n0, n1, bark, g, b);
    triangle(m, b1, t0, t1, n1, n0, n1, bark, g, b);
  }
  const int slices = 12, stacks = 8;
  const float ball = 380, centre = tall + 250;
  auto at = [&](int i, int j, V3& p, V3& n) {
    float th = pi * j / stacks, ph = 2 * pi * i / slices;
    n = {std::sin(th) * std::cos(ph), std::cos(th), std::sin(th) * std::sin(ph)};
    p = {ball * n.x, centre + ball * n.y, ball * n.z};
  };
  for (int j = 0; j < stacks; ++j)
    for (int i = 0; i < slices; ++i) {
      V3 p00, p10, p01, p11, n00, n10, n01, n11;
      at(i, j, p00, n00);
      at(i + 1, j, p10, n10);
      at(i, j + 1, p01, n01);
      at(i + 1, j + 1, p11, n11);
      auto g = static_cast<std::uint8_t>(rng.between(90, 170));
      auto r = static_cast<std::uint8_t>(g * rng.between(0.2f, 0.45f)), b = static_cast<std::uint8_t>(g * 0.25f);
      if (j != 0) triangle(m, p00, p10, p01, n00, n10, n01, r, g, b);
      if (j != stacks - 1) triangle(m, p10, p11, p01, n10, n11, n01, r, g, b);
    }
  const float top = centre + ball + 350, base = centre + ball * 0.7f, cone = ball * 0.6f;
  for (int i = 0; i < slices; ++i) {
    float a0 = 2 * pi * i / slices, a1 = 2 * pi * (i + 1) / slices;
    V3 p0{cone * std::cos(a0), base, cone * std::sin(a0)}, p1{cone * std::cos(a1), base, cone * std::sin(a1)};
    V3 n0 = unit({std::cos(a0), 0.6f, std::sin(a0)}), n1 = unit({std::cos(a1), 0.6f, std::sin(a1)});
    auto g = static_cast<std::uint8_t>(rng.between(100, 160));
    triangle(m, p0, {0, top, 0}, p1, n0, {0, 1, 0}, n1, static_cast<std::uint8_t>(g * 0.3f), g,
             static_cast<std::uint8_t>(g * 0.2f));
  }
  return m;
}

// A box from lo to hi, each side cut into s x s quads with slightly varied colours.
inline void box(Mesh& m, V3 lo, V3 hi, int s, std::uint8_t r, std::uint8_t g, std::uint8_t b, Xorshift& rng) {
  V3 d = hi - lo;
  struct Side {
    V3 o, e1, e2, n;
  } sides[6] = {
      {{lo.x, lo.y, hi.z}, {d.x, 0, 0}, {0, d.y, 0}, {0, 0, 1}},
      {{hi.x, lo.y, lo.z}, {-d.x, 0, 0}, {0, d.y, 0}, {0, 0, -1}},
      {{hi.x, lo.y, hi.z}, {0, 0, -d.z}, {0, d.y, 0}, {1, 0, 0}},
      {{lo.x, lo.y, lo.z}, {0, 0, d.z}, {0, d.y, 0}, {-1, 0, 0}},
      {{lo.x, hi.y, hi.z}, {d.x, 0, 0}, {0, 0, -d.z}, {0, 1, 0}},
      {{lo.x, lo.y, lo.z}, {d.x, 0, 0}, {0, 0, d.z}, {0, -1, 0}},
  };
  for (const Side& f : sides)
    for (int j = 0; j < s; ++j)
      for (int i = 0; i < s; ++i) {
        auto P = [&](int a, int c) {
          float u = static_cast<float>(a) / s, v = static_cast<float>(c) / s;
          return V3{f.o.x + f.e1.x * u + f.e2.x * v, f.o.y + f.e1.y * u + f.e2.y * v, f.o.z + f.e1.z * u + f.e2.z * v};
        };
        float k = rng.between(0.85f, 1.0f);
        auto rr = static_cast<std::uint8_t>(r * k), gg = static_cast<std::uint8_t>(g * k),
             bb = static_cast<std::uint8_t>(b * k);
        V3 p00 = P(i, j), p10 = P(i + 1, j), p01 = P(i, j + 1), p11 = P(i + 1, j + 1);
        triangle(m, p00, p10, p11, f.n, f.n, f.n, rr, gg, bb);
        triangle(m, p00, p11, p01, f.n, f.n, f.n, rr, gg, bb);
      }
}

// Body, cabin and four wheels: 204 triangles, facing +z.
inline Mesh car() {
  Mesh m;
  Xorshift rng(12345);
  box(m, {-220, 80, -450}, {220, 260, 450}, 3, 200, 30, 30, rng);
  box(m, {-190, 260, -250}, {190, 420, 150}, 2, 170, 190, 210, rng);
  for (float x : {-250.0f, 190.0f})
    for (float z : {-380.0f, 230.0f}) box(m, {x, 0, z}, {x + 60, 150, z + 150}, 1, 25, 25, 25, rng);
  return m;
}

// 64 x 64 RGB texels: 0 grass, 1 rock. No texel is black, so none is transparent.
inline std::vector<std::uint8_t> texture(int kind) {
  const int n = 64;
  std::vector<std::uint8_t> t(n * n * 3);
  Xorshift rng(kind ? 777 : 4242);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      float r, g, b;
      if (kind == 0) {
        float noise = rng.between(-1, 1);
        float streak = ((x * 7 + y * 3) % 11 == 0) ? 30.0f : 0.0f;
        r = 55 + 20 * noise + streak * 0.5f;
        g = 130 + 35 * noise + streak;
        b = 35 + 12 * noise;
      } else {
        int bx = (x + ((y / 16) % 2) * 8) % 16, by = y % 16;
        float noise = rng.between(-1, 1);
        float base = (bx == 0 || by == 0) ? 70.0f : 140.0f + 20.0f * noise;
        r = base * 1.05f, g = base * 0.95f, b = base * 0.85f;
      }
      std::uint8_t* p = &t[(y * n + x) * 3];
      p[0] = static_cast<std::uint8_t>(std::clamp(r, 1.0f, 255.0f));
      p[1] = static_cast<std::uint8_t>(std::clamp(g, 1.0f, 255.0f));
      p[2] = static_cast<std::uint8_t>(std::clamp(b, 1.0f, 255.0f));
    }
  return t;
}

struct Placement {
  int mesh;  // 0 car, 1..4 trees
  float x, y, z, yaw, scale;
};

inline int cellsFor(double k) { return std::max(1, static_cast<int>(std::lround(kCells * std::sqrt(k)))); }
inline int meshesFor(double k) { return std::max(1, static_cast<int>(std::lround(76 * k))); }

inline std::vector<Mesh> meshes() {
  std::vector<Mesh> m{car()};
  for (std::uint32_t i = 0; i < 4; ++i) m.push_back(tree(1000 + i));
  return m;
}

// Placement 0 is the car (moved every frame); the rest are trees.
inline std::vector<Placement> placements(int count) {
  std::vector<Placement> out{{0, 0, 0, 0, 0, 1}};
  Xorshift rng(2024);
  for (int i = 1; i < count; ++i) {
    float x = rng.between(0.03f, 0.97f) * kSide, z = rng.between(0.03f, 0.97f) * kSide;
    int mesh = 1 + static_cast<int>(rng.next() % 4);
    float yaw = rng.between(0, 360), scale = rng.between(0.8f, 1.3f);
    out.push_back({mesh, x, height(x, z), z, yaw, scale});
  }
  return out;
}

// The car on a circle of radius 11000 about the centre; t in radians.
struct CarPose {
  float x, y, z, yaw;
  V3 forward;
};
inline CarPose carPose(double t) {
  const double pi = 3.14159265358979;
  float cx = static_cast<float>(kSide * 0.5 + 11000 * std::cos(t)),
        cz = static_cast<float>(kSide * 0.5 + 11000 * std::sin(t));
  V3 f = unit({static_cast<float>(-std::sin(t)), 0, static_cast<float>(std::cos(t))});
  return {cx, height(cx, cz), cz, static_cast<float>(std::atan2(f.x, f.z) * 180.0 / pi), f};
}

// The chase camera, as the reference places it: 3200 behind the car, 600 above the ground
// and at least 1400 above the car, looking at a point 300 above the car.
struct Chase {
  V3 eye, at;
};
inline Chase chaseCamera(const CarPose& pose) {
  V3 eye{pose.x - pose.forward.x * 3200, 0, pose.z - pose.forward.z * 3200};
  eye.y = std::max(height(eye.x, eye.z) + 600.0f, pose.y + 1400.0f);
  return {eye, {pose.x, pose.y + 300, pose.z}};
}

}  // namespace racescene

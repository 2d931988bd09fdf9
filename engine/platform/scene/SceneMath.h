// Small value types of the scene graph: 3- and 4-component vectors and the affine transform of
// a frame. Row-vector convention, as the scene graph's frames use it: a point p of a frame maps
// to its parent as p' = p.x * row[0] + p.y * row[1] + p.z * row[2] + origin, so row[0..2] are
// the frame's x (right), y (up) and z (forward) axes seen from the parent.
#pragma once

#include <cmath>
#include <cstdint>

namespace kvx::scene {

struct Vec3 {
  float x = 0, y = 0, z = 0;
  constexpr Vec3() = default;
  constexpr Vec3(float ax, float ay, float az) : x(ax), y(ay), z(az) {}
  constexpr Vec3 operator+(Vec3 o) const { return {x + o.x, y + o.y, z + o.z}; }
  constexpr Vec3 operator-(Vec3 o) const { return {x - o.x, y - o.y, z - o.z}; }
  constexpr Vec3 operator-() const { return {-x, -y, -z}; }
  constexpr Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
  constexpr Vec3& operator+=(Vec3 o) {
    x += o.x, y += o.y, z += o.z;
    return *this;
  }
  constexpr bool operator==(const Vec3&) const = default;
  constexpr float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
};

constexpr float Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
constexpr Vec3 Cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline float Length(Vec3 a) { return std::sqrt(Dot(a, a)); }
inline bool Finite(Vec3 a) { return std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.z); }

// Conversions of screen positions and fixed-point values to integers. A sliver's edge slopes,
// a vertex at depth near 0 or a huge model give values far outside an int, or NaN, and a
// plain conversion of those is undefined; these saturate instead (NaN goes to the low bound)
// and are exact for every value inside the range, so no real picture changes.
// Plain comparisons rather than fmin/fmax, which without -ffast-math become library calls
// in the raster loops; a NaN fails the first comparison and takes the low bound.
inline float SaturateForInt(float f, float bound) {
  f = f > -bound ? f : -bound;
  return f < bound ? f : bound;
}
inline int CeilToInt(float f) {
  f = SaturateForInt(f, 1073741824.0f);
  const int i = static_cast<int>(f);
  return i + (f > static_cast<float>(i));
}
inline int FloorToInt(float f) {
  f = SaturateForInt(f, 1073741824.0f);
  const int i = static_cast<int>(f);
  return i - (f < static_cast<float>(i));
}
// The largest float below 2^31 bounds both.
inline int ToInt(float f) { return static_cast<int>(SaturateForInt(f, 2147483520.0f)); }
inline std::int32_t ToFixed16(float f) { return static_cast<std::int32_t>(SaturateForInt(f * 65536.0f, 2147483520.0f)); }
// The unit vector along a; the zero vector stays zero so callers can detect it.
inline Vec3 Normalize(Vec3 a) {
  float l = Length(a);
  return l > 0 ? a * (1.0f / l) : Vec3{};
}
constexpr Vec3 Min(Vec3 a, Vec3 b) { return {a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y, a.z < b.z ? a.z : b.z}; }
constexpr Vec3 Max(Vec3 a, Vec3 b) { return {a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y, a.z > b.z ? a.z : b.z}; }

struct Vec4 {
  float x = 0, y = 0, z = 0, w = 0;
};

// An axis-aligned box; an empty box has min above max.
struct Box3 {
  Vec3 min{1e30f, 1e30f, 1e30f};
  Vec3 max{-1e30f, -1e30f, -1e30f};
  bool Empty() const { return min.x > max.x; }
  void Add(Vec3 p) {
    min = Min(min, p);
    max = Max(max, p);
  }
  void Add(const Box3& b) {
    if (!b.Empty()) Add(b.min), Add(b.max);
  }
};

// A rotation-and-translation (frames never scale, but the inverse is general so a transform
// built from arbitrary rows still inverts correctly).
struct Affine {
  Vec3 row[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  Vec3 origin{};

  Vec3 Apply(Vec3 p) const { return row[0] * p.x + row[1] * p.y + row[2] * p.z + origin; }
  Vec3 ApplyVector(Vec3 v) const { return row[0] * v.x + row[1] * v.y + row[2] * v.z; }

  // This transform followed by `then`: (a.Then(b)).Apply(p) == b.Apply(a.Apply(p)).
  Affine Then(const Affine& then) const {
    Affine r;
    for (int i = 0; i < 3; ++i) r.row[i] = then.ApplyVector(row[i]);
    r.origin = then.Apply(origin);
    return r;
  }

  Affine Inverse() const {
    const Vec3 a = row[0], b = row[1], c = row[2];
    Vec3 bc = Cross(b, c), ca = Cross(c, a), ab = Cross(a, b);
    float det = Dot(a, bc);
    float inv = det != 0 ? 1.0f / det : 0.0f;
    // The inverse of the row matrix [a; b; c] has the cofactor vectors as columns.
    Affine r;
    r.row[0] = Vec3{bc.x, ca.x, ab.x} * inv;
    r.row[1] = Vec3{bc.y, ca.y, ab.y} * inv;
    r.row[2] = Vec3{bc.z, ca.z, ab.z} * inv;
    r.origin = -r.ApplyVector(origin);
    return r;
  }
};

// Rotation by theta radians about a unit axis, as a transform with zero origin. Positive
// angles turn counter-clockwise when the axis points at the viewer (x towards y about z).
inline Affine RotationAbout(Vec3 axis, float theta) {
  Vec3 k = Normalize(axis);
  float c = std::cos(theta), s = std::sin(theta), t = 1 - c;
  Affine r;
  // Rodrigues' formula, written for row vectors (p' = p R).
  r.row[0] = {t * k.x * k.x + c, t * k.x * k.y + s * k.z, t * k.x * k.z - s * k.y};
  r.row[1] = {t * k.x * k.y - s * k.z, t * k.y * k.y + c, t * k.y * k.z + s * k.x};
  r.row[2] = {t * k.x * k.z + s * k.y, t * k.y * k.z - s * k.x, t * k.z * k.z + c};
  return r;
}

}  // namespace kvx::scene

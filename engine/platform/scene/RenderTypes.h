// Internal data of one rendered frame, passed from the viewport to the geometry stage (transform,
// light, clip, set up, bin) and from there to the raster stage (span fill). Plain data only: the
// worker threads read it without touching reference counts.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/scene/Light.h"
#include "platform/scene/MeshData.h"
#include "platform/scene/SceneMath.h"

namespace kvx::scene {

class Texture;

struct WorldLight {
  LightType type;
  Vec3 color;
  Vec3 position;             // world
  Vec3 direction;            // world, unit: where the light travels
  float cosInner, cosOuter;  // spot: cosines of the half umbra and half penumbra angles
  float range;
  Vec3 attenuation;
};

// A light in the coordinates of whatever is being lit (a mesh's own, or the camera's), with
// the diffuse term both lighting stages share.
struct ShadingLight {
  LightType type;
  Vec3 color, position, toLight, direction;  // toLight: for directional and parallel-point lights
  float cosInner, cosOuter, range;
  Vec3 attenuation;

  // Diffuse light arriving at point p of unit normal n.
  Vec3 Diffuse(Vec3 p, Vec3 n) const {
    if (type == LightType::Directional || type == LightType::ParallelPoint) {
      const float d = Dot(n, toLight);
      return d > 0 ? color * d : Vec3{};
    }
    Vec3 to = position - p;
    const float dist = Length(to);
    if (dist > range || dist <= 0) return {};
    to = to * (1.0f / dist);
    const float d = Dot(n, to);
    if (d <= 0) return {};
    const float att = attenuation.x + attenuation.y * dist + attenuation.z * dist * dist;
    float f = att > 0 ? d / att : d;
    if (type == LightType::Spot) {
      const float c = -Dot(to, direction);
      if (c <= cosOuter) return {};
      if (c < cosInner) f *= (c - cosOuter) / (cosInner - cosOuter);
    }
    return color * f;
  }
};

struct DrawItem {
  const MeshData* mesh;  // or
  const Texture* decal;  // exactly one is set
  Affine world;
};

// PerPixel lights parallel-point lights per vertex (their rays are parallel over an object
// anyway) and every other light per pixel.
enum class Shade { Flat, Gouraud, PerPixel };

struct RenderParams {
  Affine view;  // world to camera
  float front, back;
  float scale;  // pixels per unit of x/z at the projection plane
  float centerX, centerY;
  int clipX0, clipY0, clipX1, clipY1;  // pixel rectangle drawn into, end exclusive
  float guardX, guardY;                // camera-space slopes |x/z|, |y/z| beyond which triangles are clipped
  float cullX, cullY;                  // slopes of the viewport's own edges, for whole-mesh culling
  Shade shade;
  bool lighting;   // false: faces show their own colours
  bool wireframe;  // edges only
  Vec3 ambient;
  std::vector<WorldLight> lights;         // all but ambient ones
  std::vector<ShadingLight> pixelLights;  // PerPixel: those lit per pixel, in camera space
  int bandHeight;                         // rows per raster band
  int bands;
};

// Raster kinds: the bits select the specialised span loop.
namespace RasterKind {
inline constexpr std::uint8_t Textured = 1;
inline constexpr std::uint8_t Gouraud = 2;
inline constexpr std::uint8_t Perspective = 4;
inline constexpr std::uint8_t Pow2 = 8;
inline constexpr std::uint8_t Keyed = 16;
inline constexpr std::uint8_t Sprite = 32;     // a decal: screen-aligned rectangle
inline constexpr std::uint8_t Dither = 64;     // added by the raster stage, never stored
inline constexpr std::uint8_t PerPixel = 128;  // with Gouraud: lit per pixel, see PixelExtra
}  // namespace RasterKind

// A triangle ready to fill, vertices sorted top to bottom. Each attribute is a plane over the
// screen: value(x, y) = a[0] + a[1] * (x - x0) + a[2] * (y - y0).
struct ScreenTri {
  float x0, y0, x1, y1, x2, y2;
  std::int32_t yBegin, yEnd;  // pixel rows [yBegin, yEnd), inside the clip rectangle
  float iw[3];                // 1 / camera depth: the depth test value, larger is nearer
  float u[3], v[3];           // texel coordinates (divided by depth when perspective-correct)
  float r[3], g[3], b[3];     // colour, 0..256 per channel
  const std::uint16_t* texels;
  std::int32_t texW, texH;
  std::uint32_t extra;  // PerPixel: index of its PixelExtra
  std::uint16_t key;
  std::uint8_t kind;
};

// What a triangle lit per pixel needs besides its ScreenTri: planes of the camera-space normal
// divided by depth (perspective-correct once normalised) and the face colour, 0..256.
struct PixelExtra {
  float nx[3], ny[3], nz[3];
  Vec3 faceColor;
};

}  // namespace kvx::scene

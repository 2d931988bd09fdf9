// The vector span loops against the one-pixel loops: random triangles of every raster kind,
// over random depth and colour, must leave the same colour and depth buffers bit for bit,
// including spans that start and end off the eight-pixel grid, colours that overshoot 0..256
// at the edges, keyed texels, texture coordinates far outside the texture and depth ties.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "platform/scene/RasterStage.h"

namespace kvx::scene {
namespace {

constexpr int kW = 97, kH = 61;  // odd sizes, so spans rarely line up with vector widths

struct Buffers {
  std::vector<std::uint16_t> color;
  std::vector<float> depth;
};

ScreenTri randomTriangle(std::mt19937& rng, std::uint8_t kind, const std::vector<std::uint16_t>& texels, int texW,
                         int texH) {
  std::uniform_real_distribution<float> pos(-10.0f, kW + 10.0f), row(-5.0f, kH + 5.0f);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f), sym(-1.0f, 1.0f);
  ScreenTri t{};
  float xs[3], ys[3];
  for (int i = 0; i < 3; ++i) xs[i] = pos(rng), ys[i] = row(rng);
  // Vertices top to bottom, as the setup stage hands them over.
  for (int i = 0; i < 3; ++i)
    for (int j = i + 1; j < 3; ++j)
      if (ys[j] < ys[i]) std::swap(ys[i], ys[j]), std::swap(xs[i], xs[j]);
  t.x0 = xs[0], t.y0 = ys[0], t.x1 = xs[1], t.y1 = ys[1], t.x2 = xs[2], t.y2 = ys[2];
  t.yBegin = std::max(0, static_cast<int>(std::ceil(t.y0 - 0.5f)));
  t.yEnd = std::min(kH, static_cast<int>(std::ceil(t.y2 - 0.5f)));
  // Depth planes from a few values, some repeated so that ties with the buffer occur.
  const float depths[] = {0.25f, 0.5f, 0.125f};
  t.iw[0] = rng() % 4 ? unit(rng) : depths[rng() % 3];
  t.iw[1] = rng() % 3 ? sym(rng) * 0.01f : 0.0f;
  t.iw[2] = sym(rng) * 0.01f;
  const float uvScale = rng() % 5 ? 4.0f : 4000.0f;
  for (float* a : {t.u, t.v}) a[0] = sym(rng) * uvScale * 8, a[1] = sym(rng) * uvScale, a[2] = sym(rng) * uvScale;
  for (float* a : {t.r, t.g, t.b}) {
    // Mostly inside 0..256, sometimes overshooting at the edges to reach the clamps.
    a[0] = unit(rng) * 256.0f;
    a[1] = sym(rng) * (rng() % 4 ? 3.0f : 40.0f);
    a[2] = sym(rng) * 3.0f;
  }
  t.texels = texels.data();
  t.texW = texW, t.texH = texH;
  t.key = texels[rng() % texels.size()];
  t.kind = kind;
  return t;
}

void draw(const std::vector<ScreenTri>& tris, Buffers& b, bool dither, int clipX0, int clipX1) {
  std::vector<std::uint32_t> order(tris.size());
  for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  RasterTarget target{b.color.data(), kW, b.depth.data(), kW, clipX0, clipX1, dither, nullptr, 0, kW / 2.0f,
                      kH / 2.0f, 0.01f};
  RasterBand(tris.data(), nullptr, order.data(), order.size(), 0, kH, target);
}

TEST(RasterSpan, VectorLoopsMatchOnePixelLoops) {
  if (!SetRasterSimd(true)) GTEST_SKIP() << "no vector span loops on this processor";
  std::mt19937 rng(20261230);
  struct Tex {
    int w, h;
  };
  // Powers of two (the vector path) and one that is not (the one-pixel path in both runs).
  for (Tex tex : {Tex{8, 8}, Tex{64, 16}, Tex{1, 32}, Tex{12, 10}}) {
    std::vector<std::uint16_t> texels(static_cast<std::size_t>(tex.w * tex.h));
    for (auto& p : texels) p = static_cast<std::uint16_t>(rng() % 6 ? rng() : 0xFFFF);
    const bool pow2 = (tex.w & (tex.w - 1)) == 0 && (tex.h & (tex.h - 1)) == 0;
    for (unsigned kind = 0; kind < 32; ++kind) {
      if (((kind & RasterKind::Pow2) != 0) != pow2 && (kind & RasterKind::Textured)) continue;
      for (bool dither : {false, true}) {
        SCOPED_TRACE(testing::Message() << "texture " << tex.w << "x" << tex.h << ", kind " << kind << ", dither "
                                        << dither);
        std::vector<ScreenTri> tris;
        for (int i = 0; i < 24; ++i) tris.push_back(randomTriangle(rng, static_cast<std::uint8_t>(kind), texels,
                                                                   tex.w, tex.h));
        Buffers start;
        start.color.resize(kW * kH);
        start.depth.resize(kW * kH);
        for (auto& c : start.color) c = static_cast<std::uint16_t>(rng());
        for (auto& d : start.depth) d = rng() % 3 ? 0.0f : 0.25f;
        const int clipX0 = static_cast<int>(rng() % 9), clipX1 = kW - static_cast<int>(rng() % 9);
        Buffers scalar = start, vector = start;
        SetRasterSimd(false);
        draw(tris, scalar, dither, clipX0, clipX1);
        SetRasterSimd(true);
        draw(tris, vector, dither, clipX0, clipX1);
        ASSERT_NE(std::memcmp(scalar.color.data(), start.color.data(), sizeof(std::uint16_t) * start.color.size()),
                  0)
            << "the triangles drew nothing, so the comparison would prove nothing";
        for (int i = 0; i < kW * kH; ++i) {
          ASSERT_EQ(scalar.color[i], vector.color[i]) << "colour at " << i % kW << ", " << i / kW;
          ASSERT_EQ(std::memcmp(&scalar.depth[i], &vector.depth[i], sizeof(float)), 0)
              << "depth at " << i % kW << ", " << i / kW;
        }
      }
    }
  }
}

}  // namespace
}  // namespace kvx::scene

// The vector span loops, at each width, against the one-pixel loops: random triangles of every raster kind,
// over random depth and colour, must leave the same colour and depth buffers bit for bit,
// including spans that start and end off the eight-pixel grid, colours that overshoot 0..256
// at the edges, keyed texels, texture coordinates far outside the texture and depth ties.
// And the choice of loops a process starts with, from its environment.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/scene/RasterStage.h"
#include "support/RasterLoops.h"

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
  RasterTarget target{b.color.data(), kW, b.depth.data(), kW,        clipX0, clipX1, dither,
                      nullptr,        0,  kW / 2.0f,      kH / 2.0f, 0.01f};
  RasterBand(tris.data(), nullptr, order.data(), order.size(), 0, kH, target);
}

// Every vector loop width this processor runs, narrowest first.
std::vector<int> vectorWidths() {
  std::vector<int> widths;
  for (int w : {8, 16})
    if (SetRasterVectorWidth(w) == w) widths.push_back(w);
  return widths;
}

TEST(RasterSpan, VectorLoopsMatchOnePixelLoops) {
  const test::RasterLoops restore(true);
  if (!restore.Vector()) GTEST_SKIP() << "no vector span loops on this processor";
  const std::vector<int> widths = vectorWidths();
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
        for (int i = 0; i < 24; ++i)
          tris.push_back(randomTriangle(rng, static_cast<std::uint8_t>(kind), texels, tex.w, tex.h));
        Buffers start;
        start.color.resize(kW * kH);
        start.depth.resize(kW * kH);
        for (auto& c : start.color) c = static_cast<std::uint16_t>(rng());
        for (auto& d : start.depth) d = rng() % 3 ? 0.0f : 0.25f;
        const int clipX0 = static_cast<int>(rng() % 9), clipX1 = kW - static_cast<int>(rng() % 9);
        Buffers scalar = start;
        SetRasterSimd(false);
        draw(tris, scalar, dither, clipX0, clipX1);
        ASSERT_NE(std::memcmp(scalar.color.data(), start.color.data(), sizeof(std::uint16_t) * start.color.size()), 0)
            << "the triangles drew nothing, so the comparison would prove nothing";
        for (int width : widths) {
          SCOPED_TRACE(testing::Message() << width << " pixels a step");
          Buffers vector = start;
          ASSERT_EQ(SetRasterVectorWidth(width), width);
          draw(tris, vector, dither, clipX0, clipX1);
          for (int i = 0; i < kW * kH; ++i) {
            ASSERT_EQ(scalar.color[i], vector.color[i]) << "colour at " << i % kW << ", " << i / kW;
            ASSERT_EQ(std::memcmp(&scalar.depth[i], &vector.depth[i], sizeof(float)), 0)
                << "depth at " << i % kW << ", " << i / kW;
          }
        }
      }
    }
  }
}

// Depths along long spans stay within a few roundings of their plane, at any span length and
// in both loops: a running sum of per-pixel steps drifts further from the plane the longer the
// span (hundreds of float steps on a full-width row), which misorders nearly coplanar surfaces.
TEST(RasterSpan, DepthsFollowTheirPlaneAlongLongSpans) {
  constexpr int kWide = 2000, kRows = 6;
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> depth(50.0f, 90000.0f), unit(0.0f, 1.0f);
  std::vector<std::uint16_t> texels(64 * 64, 0x1234);
  const test::RasterLoops restore(true);
  const std::uint8_t kinds[] = {
      RasterKind::Gouraud, 0, RasterKind::Textured | RasterKind::Pow2,
      RasterKind::Textured | RasterKind::Gouraud | RasterKind::Perspective | RasterKind::Pow2 | RasterKind::Keyed};
  std::vector<int> widths = vectorWidths();
  widths.push_back(0);
  for (int width : widths) {
    ASSERT_EQ(SetRasterVectorWidth(width), width);
    for (std::uint8_t kind : kinds) {
      SCOPED_TRACE(testing::Message() << "kind " << int(kind) << ", " << width << " pixels a step");
      for (int trial = 0; trial < 20; ++trial) {
        // A sliver across the whole width: every row a long span.
        ScreenTri t{};
        t.x0 = -3.0f + unit(rng), t.y0 = -1.0f;
        t.x1 = kWide + 3.0f, t.y1 = kRows * unit(rng);
        t.x2 = -2.0f, t.y2 = kRows + 1.0f;
        const float w0 = 1 / depth(rng), w1 = 1 / depth(rng), w2 = 1 / depth(rng);
        const float e1x = t.x1 - t.x0, e1y = t.y1 - t.y0, e2x = t.x2 - t.x0, e2y = t.y2 - t.y0;
        const float inv = 1.0f / (e1x * e2y - e2x * e1y);
        t.iw[0] = w0;
        t.iw[1] = ((w1 - w0) * e2y - (w2 - w0) * e1y) * inv;
        t.iw[2] = ((w2 - w0) * e1x - (w1 - w0) * e2x) * inv;
        for (float* a : {t.r, t.g, t.b}) a[0] = 128.0f;
        t.texels = texels.data(), t.texW = 64, t.texH = 64, t.key = 0;
        t.yBegin = 0, t.yEnd = kRows, t.kind = kind;
        Buffers b{std::vector<std::uint16_t>(kWide * kRows), std::vector<float>(kWide * kRows, 0.0f)};
        RasterTarget target{b.color.data(), kWide, b.depth.data(), kWide, 0, kWide, false, nullptr, 0, 0, 0, 1};
        const std::uint32_t only = 0;
        RasterBand(&t, nullptr, &only, 1, 0, kRows, target);
        int longest = 0;
        for (int y = 0; y < kRows; ++y) {
          int filled = 0;
          for (int x = 0; x < kWide; ++x) {
            const float got = b.depth[static_cast<std::size_t>(y) * kWide + x];
            if (got == 0) continue;
            ++filled;
            const double fx = x + 0.5 - t.x0, fy = y + 0.5 - t.y0;
            const double exact = double(t.iw[0]) + double(t.iw[1]) * fx + double(t.iw[2]) * fy;
            // A few roundings of the terms' own size.
            const double size = std::fabs(t.iw[0]) + std::fabs(t.iw[1] * fx) + std::fabs(t.iw[2] * fy);
            ASSERT_LE(std::fabs(got - exact), 4 * 0x1p-24 * size) << x << ", " << y;
          }
          longest = std::max(longest, filled);
        }
        ASSERT_GT(longest, kWide / 2) << "the sliver should cross most of the target";
      }
    }
  }
}

// KVX_RASTER is read as the library loads: "scalar", in any case, puts the whole process on
// the one-pixel loops, and anything else leaves the vector loops on. Each case starts the
// test program again with the variable set (the thread-safe death-test style executes it
// anew rather than forking this process, whose choice is already made).
TEST(RasterSpanDeathTest, EnvironmentChoosesTheLoopsOfTheWholeProcess) {
  if (!test::RasterLoops(true).Vector()) GTEST_SKIP() << "no vector span loops on this processor";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const char* found = std::getenv("KVX_RASTER");
  const std::optional<std::string> before = found ? std::optional<std::string>(found) : std::nullopt;
  struct Case {
    const char* value;  // nullptr: not set
    bool vector;
  };
  const Case cases[] = {{"scalar", false}, {"SCALAR", false}, {nullptr, true},
                        {"", true},        {"vector", true},  {"scalar-ish", true}};
  constexpr int kVector = 3, kOnePixel = 4;
  for (const Case& c : cases) {
    if (c.value)
      setenv("KVX_RASTER", c.value, 1);
    else
      unsetenv("KVX_RASTER");
    EXPECT_EXIT(std::exit(RasterSimdInUse() ? kVector : kOnePixel),
                testing::ExitedWithCode(c.vector ? kVector : kOnePixel), "")
        << "KVX_RASTER=" << (c.value ? c.value : "(not set)");
  }
  if (before)
    setenv("KVX_RASTER", before->c_str(), 1);
  else
    unsetenv("KVX_RASTER");
}

}  // namespace
}  // namespace kvx::scene

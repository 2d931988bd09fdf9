#include "platform/scene/RasterStage.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <utility>

#include <strings.h>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define KVX_SPAN_AVX2 1
#endif

namespace kvx::scene {

namespace {

using RasterFn = void (*)(const ScreenTri&, const PixelExtra*, int, int, const RasterTarget&);

// 4 x 4 ordered-dither thresholds, 0..15.
constexpr int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

inline int wrap(int i, int n) {
  int m = i % n;
  return m < 0 ? m + n : m;
}

// A texel channel times a light in 16.16 (256.0 is full strength), rounded to the nearest step.
inline int modulate(int texel, std::int32_t light) {
  return static_cast<int>((static_cast<std::int64_t>(texel) * light + (1 << 23)) >> 24);
}

// 8-bit components to 5-6-5, dithered by the pixel's threshold when asked.
template <bool Dither>
inline std::uint16_t pack(int r, int g, int b, int x, int y) {
  if constexpr (Dither) {
    int d = kBayer[y & 3][x & 3];
    r = std::min(255, r + (d >> 1));
    g = std::min(255, g + (d >> 2));
    b = std::min(255, b + (d >> 1));
  }
  return static_cast<std::uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}

// The light reaching pixel (x, y) at depth 1 / iw with interpolated normal n (any length).
Vec3 pixelLight(const RasterTarget& tg, int x, int y, float iw, Vec3 n) {
  const float z = 1.0f / iw;
  const Vec3 p{(static_cast<float>(x) + 0.5f - tg.centerX) * z * tg.invScale,
               -(static_cast<float>(y) + 0.5f - tg.centerY) * z * tg.invScale, z};
  const Vec3 unit = Normalize(n);
  Vec3 sum{};
  for (int i = 0; i < tg.lightCount; ++i) sum += tg.lights[i].Diffuse(p, unit);
  return sum;
}

// Texture coordinates are exact at every kChunk-th pixel of a span and linear between, in
// 16.16 fixed point; the chunks start at the span's first pixel, not at a band edge.
constexpr int kChunk = 16;

// One row of a triangle: pixels [ix0, ix1), and the offsets of the first pixel's centre from
// the triangle's first vertex, where its attribute planes are anchored.
struct RowSpan {
  int ix0, ix1;
  float fx, fy;
};

// The slopes of a triangle's three edges, in columns per row.
struct Edges {
  float s02, s01, s12;
  explicit Edges(const ScreenTri& t) {
    const float dy02 = t.y2 - t.y0, dy01 = t.y1 - t.y0, dy12 = t.y2 - t.y1;
    s02 = dy02 != 0 ? (t.x2 - t.x0) / dy02 : 0.0f;
    s01 = dy01 != 0 ? (t.x1 - t.x0) / dy01 : 0.0f;
    s12 = dy12 != 0 ? (t.x2 - t.x1) / dy12 : 0.0f;
  }
  // Whether row y has pixels between the clip columns, and which.
  bool Row(const ScreenTri& t, int y, int clipX0, int clipX1, RowSpan& s) const {
    const float yc = static_cast<float>(y) + 0.5f;
    const float xa = t.x0 + (yc - t.y0) * s02;
    const float xb = yc < t.y1 ? t.x0 + (yc - t.y0) * s01 : t.x1 + (yc - t.y1) * s12;
    const float xl = std::min(xa, xb), xr = std::max(xa, xb);
    s.ix0 = std::max(clipX0, CeilToInt(xl - 0.5f));
    s.ix1 = std::min(clipX1, CeilToInt(xr - 0.5f));
    if (s.ix0 >= s.ix1) return false;
    s.fx = static_cast<float>(s.ix0) + 0.5f - t.x0;
    s.fy = yc - t.y0;
    return true;
  }
};

inline float planeAt(const float* a, const RowSpan& s) { return a[0] + a[1] * s.fx + a[2] * s.fy; }

// The depth of the k-th pixel of a span whose first pixel has depth iw. Each pixel's depth is
// one product and one sum away from the span's start, never a running sum: the sum's rounding
// errors grew along the span, and its chain of additions held the vector loops to one group
// per chain's latency.
inline float depthAt(float iw, float diw, int k) { return iw + diw * static_cast<float>(k); }

// A colour channel of a span's first pixel in 16.16 fixed point: exact enough for 8-bit output,
// and the steps along the span are integers.
inline std::int32_t fixedAt(const float* a, const RowSpan& s) {
  return ToFixed16(planeAt(a, s));
}

// Texel coordinates in 16.16 at the first pixel of a chunk and their step per pixel.
struct ChunkTexels {
  std::int64_t iu, iv, diu, div;
};

// The chunk of n pixels starting k pixels into a span whose first pixel has texture
// coordinates (u, v) (divided by depth when perspective-correct) and depth iw.
template <bool Persp>
inline ChunkTexels chunkTexels(const ScreenTri& t, float u, float v, float iw, int k, int n) {
  const float fa = static_cast<float>(k), fb = static_cast<float>(k + n);
  float tu0 = u + t.u[1] * fa, tv0 = v + t.v[1] * fa, tu1 = u + t.u[1] * fb, tv1 = v + t.v[1] * fb;
  if constexpr (Persp) {
    const float w0 = 1.0f / depthAt(iw, t.iw[1], k), w1 = 1.0f / depthAt(iw, t.iw[1], k + n);
    tu0 *= w0, tv0 *= w0, tu1 *= w1, tv1 *= w1;
  }
  // Far beyond any real texture repeat, and inside what 16.16 in 64 bits holds; a NaN (a pixel
  // at depth 0 of a degenerate triangle) becomes a bound too, since its conversion to an
  // integer would be undefined.
  constexpr float kLimit = 1e12f;
  const auto bound = [](float c) { return SaturateForInt(c, kLimit); };
  tu0 = bound(tu0), tv0 = bound(tv0), tu1 = bound(tu1), tv1 = bound(tv1);
  const float inv = 65536.0f / static_cast<float>(n);
  return {static_cast<std::int64_t>(tu0 * 65536.0f), static_cast<std::int64_t>(tv0 * 65536.0f),
          static_cast<std::int64_t>((tu1 - tu0) * inv), static_cast<std::int64_t>((tv1 - tv0) * inv)};
}

// Whether a Gouraud span's colours can leave 0..256 (only by rounding, at the triangle's
// edges): they are linear along it, so its ends tell.
inline bool colourLeaves(std::int32_t c, std::int32_t d, int pixels) {
  const std::int64_t e = c + static_cast<std::int64_t>(d) * (pixels - 1);
  return c < 0 || c > (256 << 16) || e < 0 || e > (256 << 16);
}

// A triangle's light in 16.16, 0 .. 256.0, for texels under a flat colour.
inline std::int32_t fixedLight(float c) {
  constexpr std::int32_t kFull = 256 << 16;
  const float f = std::nearbyint(c * 65536.0f);
  return static_cast<std::int32_t>(f > 0.0f ? (f < static_cast<float>(kFull) ? f : static_cast<float>(kFull)) : 0.0f);
}

#if KVX_SPAN_AVX2
bool cpuHasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}
const bool kHasAvx2 = cpuHasAvx2();
// Read once, as the library loads, so a process draws every frame the same way.
bool scalarRequested() {
  const char* v = std::getenv("KVX_RASTER");
  return v && strcasecmp(v, "scalar") == 0;
}
std::atomic<bool> gSimd{!scalarRequested()};

// A whole triangle eight pixels at a time, for lit spans without dither, giving exactly the
// one-pixel loop's pixels: depths come from the same product and sum, and the fixed-point
// steps are integers, where a multiple is the same as repeated adds. Texture repeats are
// powers of two no wider than 16 bits, so the low 32 bits of the 16.16 coordinates are
// enough to find the texel. The span's last group may be short.
template <bool Tex, bool Gouraud, bool Persp, bool Keyed>
__attribute__((target("avx2"))) void fillAvx2(const ScreenTri& t, int yLo, int yHi, const RasterTarget& tg) {
  const Edges edges(t);
  const int y0 = std::max(t.yBegin, yLo), y1 = std::min(t.yEnd, yHi);
  const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256 laneF = _mm256_cvtepi32_ps(lane);
  std::int32_t cr = 0, cg = 0, cb = 0, dr = 0, dg = 0, db = 0;
  if constexpr (Gouraud) {
    dr = ToFixed16(t.r[1]);
    dg = ToFixed16(t.g[1]);
    db = ToFixed16(t.b[1]);
  } else {
    cr = fixedLight(t.r[0]), cg = fixedLight(t.g[0]), cb = fixedLight(t.b[0]);
  }
  // Lane offsets and the step of a whole group, wrapping like the one-pixel loop's sums.
  auto steps = [](std::int32_t d) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(d) * 8u); };
  const __m256i laneR = _mm256_mullo_epi32(_mm256_set1_epi32(dr), lane), stepR = _mm256_set1_epi32(steps(dr));
  const __m256i laneG = _mm256_mullo_epi32(_mm256_set1_epi32(dg), lane), stepG = _mm256_set1_epi32(steps(dg));
  const __m256i laneB = _mm256_mullo_epi32(_mm256_set1_epi32(db), lane), stepB = _mm256_set1_epi32(steps(db));
  const __m256 diw = _mm256_set1_ps(t.iw[1]);
  const __m256i zero = _mm256_setzero_si256();
  const __m256i full = _mm256_set1_epi32(Tex ? (256 << 16) : 255);
  const int texW = t.texW;
  const __m256i maskU = _mm256_set1_epi32(t.texW - 1), maskV = _mm256_set1_epi32(t.texH - 1);
  const __m256i texWv = _mm256_set1_epi32(texW);
  const __m256i half = _mm256_set1_epi32(1 << 23);
  const __m256i key = _mm256_set1_epi32(t.key);
  const std::uint16_t* const texels = t.texels;
  // Texels are fetched as the 32-bit words holding two of them, which stay inside the texture
  // when it has an even number of texels (every power-of-two size but 1 x 1).
  const bool pairs = Tex && (static_cast<long>(t.texW) * t.texH) % 2 == 0;

  // The planes side by side, evaluated for a row's first pixel in one go with the same
  // product and sums, in the same order, as planeAt and fixedAt.
  const __m256 plane0 = _mm256_setr_ps(t.iw[0], t.u[0], t.v[0], t.r[0], t.g[0], t.b[0], 0, 0);
  const __m256 plane1 = _mm256_setr_ps(t.iw[1], t.u[1], t.v[1], t.r[1], t.g[1], t.b[1], 0, 0);
  const __m256 plane2 = _mm256_setr_ps(t.iw[2], t.u[2], t.v[2], t.r[2], t.g[2], t.b[2], 0, 0);
  const __m256 toFixed = _mm256_set1_ps(65536.0f);

  for (int y = y0; y < y1; ++y) {
    RowSpan s;
    if (!edges.Row(t, y, tg.clipX0, tg.clipX1, s)) continue;
    const __m256 first = _mm256_add_ps(_mm256_add_ps(plane0, _mm256_mul_ps(plane1, _mm256_set1_ps(s.fx))),
                                       _mm256_mul_ps(plane2, _mm256_set1_ps(s.fy)));
    const float iw = _mm256_cvtss_f32(first);
    const __m256 iwv = _mm256_permutevar8x32_ps(first, _mm256_setzero_si256());
    float u = 0, v = 0;
    if constexpr (Tex) {
      alignas(32) float starts[8];
      _mm256_store_ps(starts, first);
      u = starts[1], v = starts[2];
    }
    __m256i r, g, b;
    if constexpr (Gouraud) {
      const __m256i c = _mm256_cvttps_epi32(_mm256_mul_ps(first, toFixed));
      r = _mm256_add_epi32(_mm256_permutevar8x32_epi32(c, _mm256_set1_epi32(3)), laneR);
      g = _mm256_add_epi32(_mm256_permutevar8x32_epi32(c, _mm256_set1_epi32(4)), laneG);
      b = _mm256_add_epi32(_mm256_permutevar8x32_epi32(c, _mm256_set1_epi32(5)), laneB);
    } else {
      r = _mm256_set1_epi32(cr), g = _mm256_set1_epi32(cg), b = _mm256_set1_epi32(cb);
    }
    std::uint16_t* cp = tg.color + static_cast<long>(y) * tg.colorPitch;
    float* zp = tg.depth + static_cast<long>(y) * tg.depthPitch;
    for (int x = s.ix0; x < s.ix1;) {
      const int xe = Tex ? std::min(s.ix1, x + kChunk) : s.ix1;
      __m256i tu = zero, tv = zero, stepU = zero, stepV = zero;
      if constexpr (Tex) {
        const ChunkTexels c = chunkTexels<Persp>(t, u, v, iw, x - s.ix0, xe - x);
        const __m256i du = _mm256_set1_epi32(static_cast<std::int32_t>(c.diu));
        const __m256i dv = _mm256_set1_epi32(static_cast<std::int32_t>(c.div));
        tu = _mm256_add_epi32(_mm256_set1_epi32(static_cast<std::int32_t>(c.iu)), _mm256_mullo_epi32(du, lane));
        tv = _mm256_add_epi32(_mm256_set1_epi32(static_cast<std::int32_t>(c.iv)), _mm256_mullo_epi32(dv, lane));
        stepU = _mm256_slli_epi32(du, 3), stepV = _mm256_slli_epi32(dv, 3);
      }
      for (; x < xe; x += 8) {
        const __m256 k = _mm256_add_ps(_mm256_cvtepi32_ps(_mm256_set1_epi32(x - s.ix0)), laneF);
        const __m256 z = _mm256_add_ps(iwv, _mm256_mul_ps(diw, k));
        // The last group of a span may be short: its missing lanes neither read nor write.
        const int left = std::min(8, xe - x);
        const __m256i valid = _mm256_cmpgt_epi32(_mm256_set1_epi32(left), lane);
        __m256i draw = _mm256_and_si256(
            valid, _mm256_castps_si256(_mm256_cmp_ps(z, _mm256_maskload_ps(zp + x, valid), _CMP_GT_OQ)));
        if (!_mm256_testz_si256(draw, draw)) {
          __m256i px;
          if constexpr (Tex) {
            const __m256i lr = _mm256_min_epi32(_mm256_max_epi32(r, zero), full);
            const __m256i lg = _mm256_min_epi32(_mm256_max_epi32(g, zero), full);
            const __m256i lb = _mm256_min_epi32(_mm256_max_epi32(b, zero), full);
            const __m256i iu = _mm256_and_si256(_mm256_srli_epi32(tu, 16), maskU);
            const __m256i iv = _mm256_and_si256(_mm256_srli_epi32(tv, 16), maskV);
            const __m256i idx = _mm256_add_epi32(_mm256_mullo_epi32(iv, texWv), iu);
            __m256i texel;
            if (pairs) {
              const __m256i words =
                  _mm256_i32gather_epi32(reinterpret_cast<const int*>(texels), _mm256_srli_epi32(idx, 1), 4);
              const __m256i shift = _mm256_slli_epi32(_mm256_and_si256(idx, _mm256_set1_epi32(1)), 4);
              texel = _mm256_and_si256(_mm256_srlv_epi32(words, shift), _mm256_set1_epi32(0xFFFF));
            } else {
              alignas(32) std::int32_t at[8];
              _mm256_store_si256(reinterpret_cast<__m256i*>(at), idx);
              texel = _mm256_setr_epi32(texels[at[0]], texels[at[1]], texels[at[2]], texels[at[3]], texels[at[4]],
                                        texels[at[5]], texels[at[6]], texels[at[7]]);
            }
            if constexpr (Keyed) draw = _mm256_andnot_si256(_mm256_cmpeq_epi32(texel, key), draw);
            const __m256i txr = _mm256_srli_epi32(texel, 11);
            const __m256i txg = _mm256_and_si256(_mm256_srli_epi32(texel, 5), _mm256_set1_epi32(63));
            const __m256i txb = _mm256_and_si256(texel, _mm256_set1_epi32(31));
            const __m256i mr = _mm256_srli_epi32(_mm256_add_epi32(_mm256_mullo_epi32(txr, lr), half), 24);
            const __m256i mg = _mm256_srli_epi32(_mm256_add_epi32(_mm256_mullo_epi32(txg, lg), half), 24);
            const __m256i mb = _mm256_srli_epi32(_mm256_add_epi32(_mm256_mullo_epi32(txb, lb), half), 24);
            px = _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi32(mr, 11), _mm256_slli_epi32(mg, 5)), mb);
          } else {
            const __m256i pr = _mm256_min_epi32(_mm256_max_epi32(_mm256_srai_epi32(r, 16), zero), full);
            const __m256i pg = _mm256_min_epi32(_mm256_max_epi32(_mm256_srai_epi32(g, 16), zero), full);
            const __m256i pb = _mm256_min_epi32(_mm256_max_epi32(_mm256_srai_epi32(b, 16), zero), full);
            px = _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi32(_mm256_srli_epi32(pr, 3), 11),
                                                 _mm256_slli_epi32(_mm256_srli_epi32(pg, 2), 5)),
                                 _mm256_srli_epi32(pb, 3));
          }
          _mm256_maskstore_ps(zp + x, draw, z);
          const __m128i m16 = _mm_packs_epi32(_mm256_castsi256_si128(draw), _mm256_extracti128_si256(draw, 1));
          const __m128i p16 = _mm_packus_epi32(_mm256_castsi256_si128(px), _mm256_extracti128_si256(px, 1));
          if (left == 8) {
            // A group drawn whole does not read the old colours: waiting for rows that the
            // clear pushed out of the cache held the loop back.
            __m128i* dst = reinterpret_cast<__m128i*>(cp + x);
            if (_mm256_movemask_ps(_mm256_castsi256_ps(draw)) == 0xFF)
              _mm_storeu_si128(dst, p16);
            else
              _mm_storeu_si128(dst, _mm_blendv_epi8(_mm_loadu_si128(dst), p16, m16));
          } else {
            // Pixels past the span may belong to the next row or lie beyond the buffer.
            alignas(16) std::uint16_t out[8];
            _mm_store_si128(reinterpret_cast<__m128i*>(out), p16);
            const unsigned bits = static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(draw)));
            for (int i = 0; i < left; ++i)
              if (bits >> i & 1u) cp[x + i] = out[i];
          }
        }
        if constexpr (Gouraud) {
          r = _mm256_add_epi32(r, stepR);
          g = _mm256_add_epi32(g, stepG);
          b = _mm256_add_epi32(b, stepB);
        }
        if constexpr (Tex) tu = _mm256_add_epi32(tu, stepU), tv = _mm256_add_epi32(tv, stepV);
      }
      x = xe;
    }
  }
}
#endif

template <unsigned Kind>
void fillTriangle(const ScreenTri& t, const PixelExtra* extras, int yLo, int yHi, const RasterTarget& tg) {
  constexpr bool kTex = Kind & RasterKind::Textured;
  constexpr bool kGouraud = Kind & RasterKind::Gouraud;
  constexpr bool kPersp = Kind & RasterKind::Perspective;
  constexpr bool kPow2 = Kind & RasterKind::Pow2;
  constexpr bool kKeyed = Kind & RasterKind::Keyed;
  constexpr bool kDither = Kind & RasterKind::Dither;
  constexpr bool kPerPixel = (Kind & RasterKind::PerPixel) && kGouraud;
  const PixelExtra* ex = kPerPixel ? extras + t.extra : nullptr;

  // Locals, not fields: stores through the colour and depth pointers could otherwise alias
  // the triangle and force reloads in the inner loop.
  const int maskU = t.texW - 1, maskV = t.texH - 1, texW = t.texW, texH = t.texH;
#if KVX_SPAN_AVX2
  constexpr bool kSimd = !kDither && !kPerPixel && ((kTex && kPow2) || (!kTex && kGouraud));
  if constexpr (kSimd) {
    if (RasterSimdInUse() && maskU <= 0xFFFF && maskV <= 0xFFFF) {
      fillAvx2<kTex, kGouraud, kPersp, kKeyed && kTex>(t, yLo, yHi, tg);
      return;
    }
  }
#endif
  const Edges edges(t);
  const int y0 = std::max(t.yBegin, yLo), y1 = std::min(t.yEnd, yHi);
  const std::uint16_t* const texels = t.texels;
  const std::uint16_t key = t.key;
  const float diw = t.iw[1];
  // Flat colour, packed once when nothing varies across the triangle.
  // Channels run 0..256 so a full-strength colour leaves texels unchanged.
  const int fr = std::min(256, ToInt(t.r[0])), fg = std::min(256, ToInt(t.g[0])),
            fb = std::min(256, ToInt(t.b[0]));
  const std::uint16_t flat = pack<false>(std::min(255, fr), std::min(255, fg), std::min(255, fb), 0, 0);
  // Texels are modulated by the light in 16.16 fixed point and rounded once at the end:
  // truncating the light to whole steps and then the product as well left lit textures a
  // full 5-6-5 step dark in most pixels.
  constexpr std::int32_t kFull = 256 << 16;
  const std::int32_t flr = fixedLight(t.r[0]), flg = fixedLight(t.g[0]), flb = fixedLight(t.b[0]);

  for (int y = y0; y < y1; ++y) {
    RowSpan s;
    if (!edges.Row(t, y, tg.clipX0, tg.clipX1, s)) continue;
    const int ix0 = s.ix0, ix1 = s.ix1;
    const float iw0 = planeAt(t.iw, s);
    float u = 0, v = 0;
    if constexpr (kTex) u = planeAt(t.u, s), v = planeAt(t.v, s);
    std::int32_t r = 0, g = 0, b = 0, dr = 0, dg = 0, db = 0;
    bool clampColour = false;
    if constexpr (kGouraud) {
      r = fixedAt(t.r, s), g = fixedAt(t.g, s), b = fixedAt(t.b, s);
      dr = ToFixed16(t.r[1]);
      dg = ToFixed16(t.g[1]);
      db = ToFixed16(t.b[1]);
      clampColour = colourLeaves(r, dr, ix1 - ix0) || colourLeaves(g, dg, ix1 - ix0) || colourLeaves(b, db, ix1 - ix0);
    }
    float nx = 0, ny = 0, nz = 0;
    if constexpr (kPerPixel) {
      nx = planeAt(ex->nx, s);
      ny = planeAt(ex->ny, s);
      nz = planeAt(ex->nz, s);
    }
    std::uint16_t* cp = tg.color + static_cast<long>(y) * tg.colorPitch;
    float* zp = tg.depth + static_cast<long>(y) * tg.depthPitch;
    for (int x = ix0; x < ix1;) {
      const int xe = kTex ? std::min(ix1, x + kChunk) : ix1;
      std::int64_t iu = 0, iv = 0, diu = 0, div = 0;
      if constexpr (kTex) {
        const ChunkTexels c = chunkTexels<kPersp>(t, u, v, iw0, x - ix0, xe - x);
        iu = c.iu, iv = c.iv, diu = c.diu, div = c.div;
      }
      for (; x < xe; ++x) {
        const float iw = depthAt(iw0, diw, x - ix0);
        if (iw > zp[x]) {
          int cr = fr, cg = fg, cb = fb;
          [[maybe_unused]] std::int32_t lr = flr, lg = flg, lb = flb;  // the light on texels, 16.16
          if constexpr (kGouraud) {
            if constexpr (kTex) {
              lr = r, lg = g, lb = b;
              if (clampColour)
                lr = std::clamp(lr, 0, kFull), lg = std::clamp(lg, 0, kFull), lb = std::clamp(lb, 0, kFull);
            } else {
              cr = r >> 16, cg = g >> 16, cb = b >> 16;
              if (clampColour) cr = std::clamp(cr, 0, 256), cg = std::clamp(cg, 0, 256), cb = std::clamp(cb, 0, 256);
            }
          }
          if constexpr (kPerPixel) {
            const Vec3 lit = pixelLight(tg, x, y, iw, Vec3{nx, ny, nz});
            if constexpr (kTex) {
              lr = std::min(kFull, lr + ToFixed16(ex->faceColor.x * lit.x));
              lg = std::min(kFull, lg + ToFixed16(ex->faceColor.y * lit.y));
              lb = std::min(kFull, lb + ToFixed16(ex->faceColor.z * lit.z));
            } else {
              cr = std::min(256, cr + ToInt(ex->faceColor.x * lit.x));
              cg = std::min(256, cg + ToInt(ex->faceColor.y * lit.y));
              cb = std::min(256, cb + ToInt(ex->faceColor.z * lit.z));
            }
          }
          if constexpr (kTex) {
            int tu = static_cast<int>(iu >> 16), tv = static_cast<int>(iv >> 16);
            if constexpr (kPow2) {
              tu &= maskU;
              tv &= maskV;
            } else {
              tu = wrap(tu, texW);
              tv = wrap(tv, texH);
            }
            const std::uint16_t texel = texels[tv * texW + tu];
            bool draw = true;
            if constexpr (kKeyed) draw = texel != key;
            if (draw) {
              zp[x] = iw;
              const int tr = texel >> 11, tgc = (texel >> 5) & 63, tb = texel & 31;
              if constexpr (kDither) {
                cp[x] = pack<true>(modulate((tr << 3) | (tr >> 2), lr), modulate((tgc << 2) | (tgc >> 4), lg),
                                   modulate((tb << 3) | (tb >> 2), lb), x, y);
              } else {
                cp[x] =
                    static_cast<std::uint16_t>((modulate(tr, lr) << 11) | (modulate(tgc, lg) << 5) | modulate(tb, lb));
              }
            }
          } else {
            zp[x] = iw;
            if constexpr (kGouraud || kDither)
              cp[x] = pack<kDither>(std::min(255, cr), std::min(255, cg), std::min(255, cb), x, y);
            else
              cp[x] = flat;
          }
        }
        if constexpr (kPerPixel) {
          nx += ex->nx[1];
          ny += ex->ny[1];
          nz += ex->nz[1];
        }
        if constexpr (kTex) {
          iu += diu;
          iv += div;
        }
        if constexpr (kGouraud) {
          r += dr;
          g += dg;
          b += db;
        }
      }
    }
  }
}

template <unsigned Kind>
void fillSprite(const ScreenTri& t, int yLo, int yHi, const RasterTarget& tg) {
  constexpr bool kKeyed = Kind & RasterKind::Keyed;
  const int y0 = std::max(t.yBegin, yLo), y1 = std::min(t.yEnd, yHi);
  const int ix0 = std::max(tg.clipX0, CeilToInt(std::max(t.x0, static_cast<float>(tg.clipX0) - 1) - 0.5f));
  const int ix1 = std::min(tg.clipX1, CeilToInt(std::min(t.x1, static_cast<float>(tg.clipX1) + 1) - 0.5f));
  for (int y = y0; y < y1; ++y) {
    const int tv = std::clamp(FloorToInt((static_cast<float>(y) + 0.5f - t.y0) * t.v[1]), 0, t.texH - 1);
    const std::uint16_t* row = t.texels + static_cast<long>(tv) * t.texW;
    std::uint16_t* cp = tg.color + static_cast<long>(y) * tg.colorPitch;
    float* zp = tg.depth + static_cast<long>(y) * tg.depthPitch;
    for (int x = ix0; x < ix1; ++x) {
      const int tu = std::clamp(FloorToInt((static_cast<float>(x) + 0.5f - t.x0) * t.u[1]), 0, t.texW - 1);
      const std::uint16_t texel = row[tu];
      if (kKeyed && texel == t.key) continue;
      if (t.iw[0] > zp[x]) {
        zp[x] = t.iw[0];
        cp[x] = texel;
      }
    }
  }
}

// Index bits: the stored kind's low five bits, Dither as bit 5 and PerPixel as bit 6.
constexpr unsigned kTableSize = 128;

template <unsigned Index>
constexpr RasterFn entry() {
  constexpr unsigned kind =
      (Index & 31) | ((Index & 32) ? RasterKind::Dither : 0) | ((Index & 64) ? RasterKind::PerPixel : 0);
  return &fillTriangle<kind>;
}

template <std::size_t... I>
constexpr std::array<RasterFn, kTableSize> makeTable(std::index_sequence<I...>) {
  return {entry<I>()...};
}

constexpr std::array<RasterFn, kTableSize> kTriangleFns = makeTable(std::make_index_sequence<kTableSize>{});

}  // namespace

bool SetRasterSimd(bool enabled) {
#if KVX_SPAN_AVX2
  gSimd.store(enabled, std::memory_order_relaxed);
#else
  (void)enabled;
#endif
  return RasterSimdInUse();
}

bool RasterSimdInUse() {
#if KVX_SPAN_AVX2
  return kHasAvx2 && gSimd.load(std::memory_order_relaxed);
#else
  return false;
#endif
}

void RasterBand(const ScreenTri* tris, const PixelExtra* extras, const std::uint32_t* indexes, std::size_t count,
                int yLo, int yHi, const RasterTarget& target) {
  const unsigned dither = target.dither ? 32u : 0u;
  for (std::size_t i = 0; i < count; ++i) {
    const ScreenTri& t = tris[indexes[i]];
    if (t.kind & RasterKind::Sprite) {
      if (t.kind & RasterKind::Keyed)
        fillSprite<RasterKind::Keyed>(t, yLo, yHi, target);
      else
        fillSprite<0>(t, yLo, yHi, target);
    } else {
      const unsigned perPixel = (t.kind & RasterKind::PerPixel) ? 64u : 0u;
      kTriangleFns[(t.kind & 31u) | dither | perPixel](t, extras, yLo, yHi, target);
    }
  }
}

}  // namespace kvx::scene

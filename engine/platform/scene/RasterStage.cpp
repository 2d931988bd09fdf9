#include "platform/scene/RasterStage.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <utility>

#include <strings.h>

#if defined(__x86_64__) || defined(__i386__)
// GCC 12 reports its own AVX-512 intrinsics' deliberately undefined values as uninitialized
// wherever they are inlined; the report points into the header, so it is quietened there.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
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

// The texture coordinates of the k-th pixel of a span whose first pixel has coordinates
// (u, v) (divided by depth when perspective-correct) and depth iw. A chunk's last pixel is
// the next chunk's first, so each is found once.
struct TexelPoint {
  float u, v;
};
template <bool Persp>
inline TexelPoint texelAt(const ScreenTri& t, float u, float v, float iw, int k) {
  const float f = static_cast<float>(k);
  float tu = u + t.u[1] * f, tv = v + t.v[1] * f;
  if constexpr (Persp) {
    const float w = 1.0f / depthAt(iw, t.iw[1], k);
    tu *= w, tv *= w;
  }
  // Far beyond any real texture repeat, and inside what 16.16 in 64 bits holds; a NaN (a pixel
  // at depth 0 of a degenerate triangle) becomes a bound too, since its conversion to an
  // integer would be undefined.
  constexpr float kLimit = 1e12f;
  return {SaturateForInt(tu, kLimit), SaturateForInt(tv, kLimit)};
}

// The chunk of n pixels from a to b.
inline ChunkTexels chunkTexels(TexelPoint a, TexelPoint b, int n) {
  const float inv = 65536.0f / static_cast<float>(n);
  return {static_cast<std::int64_t>(a.u * 65536.0f), static_cast<std::int64_t>(a.v * 65536.0f),
          static_cast<std::int64_t>((b.u - a.u) * inv), static_cast<std::int64_t>((b.v - a.v) * inv)};
}

// Where the texels of a chunk of n pixels lie when they fit a block of `columns` x `rows`
// texels that does not wrap across the texture's right edge: the block's first column and row.
// The coordinates are linear along the chunk, so its first and last pixels bound them.
inline bool chunkBlock(const ChunkTexels& c, int n, int maskU, int maskV, int columns, int rows, int& column0,
                       int& row0) {
  const std::int64_t last = n - 1;
  const std::int64_t ua = c.iu >> 16, ub = (c.iu + last * c.diu) >> 16;
  const std::int64_t va = c.iv >> 16, vb = (c.iv + last * c.div) >> 16;
  const std::int64_t uLo = std::min(ua, ub), uSpan = std::max(ua, ub) - uLo;
  const std::int64_t vLo = std::min(va, vb);
  if (uSpan >= columns || std::max(va, vb) - vLo >= rows || (uLo & maskU) + uSpan > maskU) return false;
  column0 = static_cast<int>(uLo & maskU);
  row0 = static_cast<int>(vLo & maskV);
  return true;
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
// The widest vector loops this processor runs, in pixels a step: 16 with AVX-512 (its byte
// and word forms for the masked colour stores, its 256-bit forms for the row set-up), 8 with
// AVX2, 0 without.
int widestLoops() {
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl"))
    return 16;
  return __builtin_cpu_supports("avx2") ? 8 : 0;
}
const int kWidest = widestLoops();
// Read once, as the library loads, so a process draws every frame the same way.
bool scalarRequested() {
  const char* v = std::getenv("KVX_RASTER");
  return v && strcasecmp(v, "scalar") == 0;
}
std::atomic<int> gWidth{scalarRequested() ? 0 : kWidest};

// Eight rows of a triangle set up at once, each lane doing what Edges::Row and planeAt do for
// its row, operation for operation: one row at a time, the set-up was a chain of dependent
// conversions (a row's ends to integers and back) that held the loops for short spans.
struct RowBatch {
  static constexpr int kRows = 8;
  alignas(32) std::int32_t ix0[kRows], ix1[kRows];
  // The planes at each row's first pixel; colours in 16.16.
  alignas(32) float iw[kRows], u[kRows], v[kRows];
  alignas(32) std::int32_t r[kRows], g[kRows], b[kRows];

  // a < b ? b : a and b < a ? b : a, as std::max and std::min choose.
  __attribute__((target("avx2"), always_inline)) static __m256 max(__m256 a, __m256 b) {
    return _mm256_blendv_ps(a, b, _mm256_cmp_ps(a, b, _CMP_LT_OQ));
  }
  __attribute__((target("avx2"), always_inline)) static __m256 min(__m256 a, __m256 b) {
    return _mm256_blendv_ps(a, b, _mm256_cmp_ps(b, a, _CMP_LT_OQ));
  }
  // CeilToInt.
  __attribute__((target("avx2"), always_inline)) static __m256i ceilToInt(__m256 f) {
    const __m256 bound = _mm256_set1_ps(1073741824.0f), low = _mm256_set1_ps(-1073741824.0f);
    f = _mm256_blendv_ps(low, f, _mm256_cmp_ps(f, low, _CMP_GT_OQ));
    f = _mm256_blendv_ps(bound, f, _mm256_cmp_ps(f, bound, _CMP_LT_OQ));
    const __m256i i = _mm256_cvttps_epi32(f);
    // Minus a true comparison's all-ones adds one.
    return _mm256_sub_epi32(i, _mm256_castps_si256(_mm256_cmp_ps(f, _mm256_cvtepi32_ps(i), _CMP_GT_OQ)));
  }
  __attribute__((target("avx2"), always_inline)) static __m256 plane(const float* a, __m256 fx, __m256 fy) {
    return _mm256_add_ps(_mm256_add_ps(_mm256_set1_ps(a[0]), _mm256_mul_ps(_mm256_set1_ps(a[1]), fx)),
                         _mm256_mul_ps(_mm256_set1_ps(a[2]), fy));
  }
  template <bool Tex, bool Gouraud>
  __attribute__((target("avx2"), always_inline)) void Set(const ScreenTri& t, const Edges& e, int y, int clipX0,
                                                          int clipX1) {
    const __m256 yc = _mm256_add_ps(
        _mm256_cvtepi32_ps(_mm256_add_epi32(_mm256_set1_epi32(y), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7))),
        _mm256_set1_ps(0.5f));
    const __m256 x0 = _mm256_set1_ps(t.x0), y0 = _mm256_set1_ps(t.y0);
    const __m256 x1 = _mm256_set1_ps(t.x1), y1 = _mm256_set1_ps(t.y1);
    const __m256 fy = _mm256_sub_ps(yc, y0);
    const __m256 xa = _mm256_add_ps(x0, _mm256_mul_ps(fy, _mm256_set1_ps(e.s02)));
    const __m256 upper = _mm256_add_ps(x0, _mm256_mul_ps(fy, _mm256_set1_ps(e.s01)));
    const __m256 lower = _mm256_add_ps(x1, _mm256_mul_ps(_mm256_sub_ps(yc, y1), _mm256_set1_ps(e.s12)));
    const __m256 xb = _mm256_blendv_ps(lower, upper, _mm256_cmp_ps(yc, y1, _CMP_LT_OQ));
    const __m256 half = _mm256_set1_ps(0.5f);
    const __m256i left = _mm256_max_epi32(_mm256_set1_epi32(clipX0), ceilToInt(_mm256_sub_ps(min(xa, xb), half)));
    const __m256i right = _mm256_min_epi32(_mm256_set1_epi32(clipX1), ceilToInt(_mm256_sub_ps(max(xa, xb), half)));
    _mm256_store_si256(reinterpret_cast<__m256i*>(ix0), left);
    _mm256_store_si256(reinterpret_cast<__m256i*>(ix1), right);
    const __m256 fx = _mm256_sub_ps(_mm256_add_ps(_mm256_cvtepi32_ps(left), half), x0);
    _mm256_store_ps(iw, plane(t.iw, fx, fy));
    if constexpr (Tex) {
      _mm256_store_ps(u, plane(t.u, fx, fy));
      _mm256_store_ps(v, plane(t.v, fx, fy));
    }
    if constexpr (Gouraud) {
      const __m256 toFixed = _mm256_set1_ps(65536.0f);
      _mm256_store_si256(reinterpret_cast<__m256i*>(r), _mm256_cvttps_epi32(_mm256_mul_ps(plane(t.r, fx, fy), toFixed)));
      _mm256_store_si256(reinterpret_cast<__m256i*>(g), _mm256_cvttps_epi32(_mm256_mul_ps(plane(t.g, fx, fy), toFixed)));
      _mm256_store_si256(reinterpret_cast<__m256i*>(b), _mm256_cvttps_epi32(_mm256_mul_ps(plane(t.b, fx, fy), toFixed)));
    }
  }
};

// The lane types and the operations both widths spell alike, but for the prefix of their
// intrinsics (P: _mm256 or _mm512) and of their whole-register forms (W: si256 or si512).
#define KVX_LANE_OPS(P, W, Int, Float)                                          \
  using I = Int;                                                                \
  using F = Float;                                                              \
  KVX_LANE I Set(std::int32_t a) { return P##_set1_epi32(a); }                  \
  KVX_LANE F SetF(float a) { return P##_set1_ps(a); }                           \
  KVX_LANE F ToFloat(I a) { return P##_cvtepi32_ps(a); }                        \
  KVX_LANE I Add(I a, I b) { return P##_add_epi32(a, b); }                      \
  KVX_LANE I MulLo(I a, I b) { return P##_mullo_epi32(a, b); }                  \
  KVX_LANE I And(I a, I b) { return P##_and_##W(a, b); }                        \
  KVX_LANE I Or(I a, I b) { return P##_or_##W(a, b); }                          \
  KVX_LANE I Min(I a, I b) { return P##_min_epi32(a, b); }                      \
  KVX_LANE I Max(I a, I b) { return P##_max_epi32(a, b); }                      \
  template <int n>                                                              \
  KVX_LANE I ShiftLeft(I a) {                                                   \
    return P##_slli_epi32(a, n);                                                \
  }                                                                             \
  template <int n>                                                              \
  KVX_LANE I ShiftRight(I a) {                                                  \
    return P##_srli_epi32(a, n);                                                \
  }                                                                             \
  template <int n>                                                              \
  KVX_LANE I ShiftRightSigned(I a) {                                            \
    return P##_srai_epi32(a, n);                                                \
  }                                                                             \
  KVX_LANE I ShiftRightBy(I a, I n) { return P##_srlv_epi32(a, n); }            \
  KVX_LANE F AddF(F a, F b) { return P##_add_ps(a, b); }                        \
  KVX_LANE F MulF(F a, F b) { return P##_mul_ps(a, b); }

#define KVX_LANE __attribute__((target("avx2"), always_inline)) static
// Eight pixels a step; a lane mask is a vector of all-ones and zero lanes.
struct Avx2Lanes {
  KVX_LANE_OPS(_mm256, si256, __m256i, __m256)
  using M = __m256i;
  static constexpr int kLanes = 8;
  KVX_LANE I Lane() { return _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7); }
  KVX_LANE void Store(std::int32_t* p, I a) { _mm256_store_si256(reinterpret_cast<__m256i*>(p), a); }
  KVX_LANE I Load(const std::int32_t* p) { return _mm256_load_si256(reinterpret_cast<const __m256i*>(p)); }
  KVX_LANE I Gather(const int* base, I index) { return _mm256_i32gather_epi32(base, index, 4); }
  // Eight lanes hold no table of texels: every group gathers.
  struct Window {};
  KVX_LANE bool OpenWindow(Window&, const ScreenTri&, const ChunkTexels&, int) { return false; }
  KVX_LANE I FromWindow(const Window&, I, I) { return _mm256_setzero_si256(); }
  // The lanes below n.
  KVX_LANE M First(int n) { return _mm256_cmpgt_epi32(_mm256_set1_epi32(n), Lane()); }
  // The lanes of `among` whose depth z is nearer than the one stored; the others are not read.
  KVX_LANE M Nearer(F z, const float* stored, M among) {
    return _mm256_and_si256(among, _mm256_castps_si256(_mm256_cmp_ps(z, _mm256_maskload_ps(stored, among), _CMP_GT_OQ)));
  }
  KVX_LANE bool Any(M m) { return !_mm256_testz_si256(m, m); }
  KVX_LANE M UnlessEqual(M m, I a, I b) { return _mm256_andnot_si256(_mm256_cmpeq_epi32(a, b), m); }
  KVX_LANE void StoreDepths(float* p, M m, F z) { _mm256_maskstore_ps(p, m, z); }
  // The pixels of the lanes in m, of a group whose first `left` pixels lie in the span.
  KVX_LANE void StoreColours(std::uint16_t* p, I px, M m, int left) {
    const __m128i m16 = _mm_packs_epi32(_mm256_castsi256_si128(m), _mm256_extracti128_si256(m, 1));
    const __m128i p16 = _mm_packus_epi32(_mm256_castsi256_si128(px), _mm256_extracti128_si256(px, 1));
    if (left == kLanes) {
      // A group drawn whole does not read the old colours: waiting for rows that the
      // clear pushed out of the cache held the loop back.
      __m128i* dst = reinterpret_cast<__m128i*>(p);
      if (_mm256_movemask_ps(_mm256_castsi256_ps(m)) == 0xFF)
        _mm_storeu_si128(dst, p16);
      else
        _mm_storeu_si128(dst, _mm_blendv_epi8(_mm_loadu_si128(dst), p16, m16));
    } else {
      // Pixels past the span may belong to the next row or lie beyond the buffer.
      alignas(16) std::uint16_t out[8];
      _mm_store_si128(reinterpret_cast<__m128i*>(out), p16);
      const unsigned bits = static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(m)));
      for (int i = 0; i < left; ++i)
        if (bits >> i & 1u) p[i] = out[i];
    }
  }
};
#undef KVX_LANE

#define KVX_LANE __attribute__((target("avx2,avx512f,avx512bw,avx512vl"), always_inline)) static
// Sixteen pixels a step, a texture chunk at once; a lane mask is a mask register, so a short
// group loads and stores only its own pixels without a loop.
struct Avx512Lanes {
  KVX_LANE_OPS(_mm512, si512, __m512i, __m512)
  using M = __mmask16;
  static constexpr int kLanes = 16;
  KVX_LANE I Lane() { return _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15); }
  KVX_LANE void Store(std::int32_t* p, I a) { _mm512_store_si512(p, a); }
  KVX_LANE I Load(const std::int32_t* p) { return _mm512_load_si512(p); }
  KVX_LANE I Gather(const int* base, I index) { return _mm512_i32gather_epi32(index, base, 4); }
  // Two rows of 32 texels in two registers, from which a chunk's texels are picked by a word
  // permute instead of a gather, whose latency held the textured loop back: where a texture
  // is shown about as large as it is or larger, a chunk of 16 pixels reads one or two rows.
  struct Window {
    __m512i upper, lower;
    int column0, row0;
  };
  KVX_LANE bool OpenWindow(Window& w, const ScreenTri& t, const ChunkTexels& c, int n) {
    if (!chunkBlock(c, n, t.texW - 1, t.texH - 1, 32, 2, w.column0, w.row0)) return false;
    // Only the row's own texels are read: the row may be the texture's last.
    const int inRow = t.texW - w.column0;
    const __mmask32 m = inRow >= 32 ? ~__mmask32{0} : static_cast<__mmask32>((1u << inRow) - 1u);
    const int row1 = (w.row0 + 1) & (t.texH - 1);
    w.upper = _mm512_maskz_loadu_epi16(m, t.texels + static_cast<long>(w.row0) * t.texW + w.column0);
    w.lower = _mm512_maskz_loadu_epi16(m, t.texels + static_cast<long>(row1) * t.texW + w.column0);
    return true;
  }
  // The texels at columns iu and rows iv of lanes whose texels the window holds.
  KVX_LANE I FromWindow(const Window& w, I iu, I iv) {
    const I column = _mm512_sub_epi32(iu, _mm512_set1_epi32(w.column0));
    const __mmask16 lower = _mm512_cmpneq_epi32_mask(iv, _mm512_set1_epi32(w.row0));
    const I index = _mm512_mask_or_epi32(column, lower, column, _mm512_set1_epi32(32));
    return _mm512_and_si512(_mm512_permutex2var_epi16(w.upper, index, w.lower), _mm512_set1_epi32(0xFFFF));
  }
  KVX_LANE M First(int n) { return static_cast<M>(n >= kLanes ? 0xFFFFu : (1u << n) - 1u); }
  KVX_LANE M Nearer(F z, const float* stored, M among) {
    return _mm512_mask_cmp_ps_mask(among, z, _mm512_maskz_loadu_ps(among, stored), _CMP_GT_OQ);
  }
  KVX_LANE bool Any(M m) { return m != 0; }
  KVX_LANE M UnlessEqual(M m, I a, I b) { return _mm512_mask_cmpneq_epi32_mask(m, a, b); }
  KVX_LANE void StoreDepths(float* p, M m, F z) { _mm512_mask_storeu_ps(p, m, z); }
  KVX_LANE void StoreColours(std::uint16_t* p, I px, M m, int) {
    _mm256_mask_storeu_epi16(p, m, _mm512_cvtepi32_epi16(px));
  }
};
#undef KVX_LANE

#undef KVX_LANE_OPS

#define KVX_FILL_NAME fillAvx2
#define KVX_FILL_TARGET "avx2"
#define KVX_FILL_LANES Avx2Lanes
#include "platform/scene/internal/VectorFill.inc"
#undef KVX_FILL_NAME
#undef KVX_FILL_TARGET
#undef KVX_FILL_LANES

#define KVX_FILL_NAME fillAvx512
#define KVX_FILL_TARGET "avx2,avx512f,avx512bw,avx512vl"
#define KVX_FILL_LANES Avx512Lanes
#include "platform/scene/internal/VectorFill.inc"
#undef KVX_FILL_NAME
#undef KVX_FILL_TARGET
#undef KVX_FILL_LANES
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
    const int width = RasterVectorWidth();
    if (width != 0 && maskU <= 0xFFFF && maskV <= 0xFFFF) {
      if (width == 16)
        fillAvx512<kTex, kGouraud, kPersp, kKeyed && kTex>(t, yLo, yHi, tg);
      else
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
    TexelPoint at{};
    if constexpr (kTex) u = planeAt(t.u, s), v = planeAt(t.v, s), at = texelAt<kPersp>(t, u, v, iw0, 0);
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
        const TexelPoint next = texelAt<kPersp>(t, u, v, iw0, xe - ix0);
        const ChunkTexels c = chunkTexels(at, next, xe - x);
        at = next;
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

bool SetRasterSimd(bool enabled) { return SetRasterVectorWidth(enabled ? 16 : 0) != 0; }

bool RasterSimdInUse() { return RasterVectorWidth() != 0; }

int SetRasterVectorWidth(int pixels) {
#if KVX_SPAN_AVX2
  gWidth.store(pixels <= 0 ? 0 : std::min(kWidest, pixels < 16 ? 8 : 16), std::memory_order_relaxed);
#else
  (void)pixels;
#endif
  return RasterVectorWidth();
}

int RasterVectorWidth() {
#if KVX_SPAN_AVX2
  return gWidth.load(std::memory_order_relaxed);
#else
  return 0;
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

// Four floats worked on at once, for the ray picker's box and triangle tests. Each lane does
// exactly the IEEE operation the scalar code would, so a four-wide test finds bit for bit what
// four scalar tests find. SSE where the compiler has it, plain loops elsewhere.
#pragma once

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define KVX_FLOAT4_SSE 1
#endif

namespace kvx::scene {

class Float4 {
 public:
#if KVX_FLOAT4_SSE
  __m128 v;
  Float4() : v(_mm_setzero_ps()) {}
  explicit Float4(__m128 x) : v(x) {}
  explicit Float4(float s) : v(_mm_set1_ps(s)) {}
  Float4(float a, float b, float c, float d) : v(_mm_setr_ps(a, b, c, d)) {}
  static Float4 Load(const float* p) { return Float4(_mm_loadu_ps(p)); }
  void Store(float* p) const { _mm_storeu_ps(p, v); }
  friend Float4 operator+(Float4 a, Float4 b) { return Float4(_mm_add_ps(a.v, b.v)); }
  friend Float4 operator-(Float4 a, Float4 b) { return Float4(_mm_sub_ps(a.v, b.v)); }
  friend Float4 operator*(Float4 a, Float4 b) { return Float4(_mm_mul_ps(a.v, b.v)); }
  friend Float4 operator/(Float4 a, Float4 b) { return Float4(_mm_div_ps(a.v, b.v)); }
  // a > b ? a : b and a < b ? a : b per lane: b where either is NaN.
  friend Float4 MaxOf(Float4 a, Float4 b) { return Float4(_mm_max_ps(a.v, b.v)); }
  friend Float4 MinOf(Float4 a, Float4 b) { return Float4(_mm_min_ps(a.v, b.v)); }
  // Lane masks as bits 0..3; ordered comparisons, false where either is NaN.
  friend int Less(Float4 a, Float4 b) { return _mm_movemask_ps(_mm_cmplt_ps(a.v, b.v)); }
  friend int LessEqual(Float4 a, Float4 b) { return _mm_movemask_ps(_mm_cmple_ps(a.v, b.v)); }
  friend int Equal(Float4 a, Float4 b) { return _mm_movemask_ps(_mm_cmpeq_ps(a.v, b.v)); }
  // a == b ? then : otherwise per lane (ordered: a NaN lane takes otherwise).
  friend Float4 IfEqual(Float4 a, Float4 b, Float4 then, Float4 otherwise) {
    const __m128 m = _mm_cmpeq_ps(a.v, b.v);
    return Float4(_mm_or_ps(_mm_and_ps(m, then.v), _mm_andnot_ps(m, otherwise.v)));
  }
  // Lane i in all four lanes.
  template <int i>
  Float4 Broadcast() const {
    return Float4(_mm_shuffle_ps(v, v, _MM_SHUFFLE(i, i, i, i)));
  }
#else
  float v[4];
  Float4() : v{0, 0, 0, 0} {}
  explicit Float4(float s) : v{s, s, s, s} {}
  Float4(float a, float b, float c, float d) : v{a, b, c, d} {}
  static Float4 Load(const float* p) {
    Float4 r;
    for (int i = 0; i < 4; ++i) r.v[i] = p[i];
    return r;
  }
  void Store(float* p) const {
    for (int i = 0; i < 4; ++i) p[i] = v[i];
  }
  template <class F>
  static Float4 Each(Float4 a, Float4 b, F f) {
    Float4 r;
    for (int i = 0; i < 4; ++i) r.v[i] = f(a.v[i], b.v[i]);
    return r;
  }
  template <class F>
  static int Mask(Float4 a, Float4 b, F f) {
    int m = 0;
    for (int i = 0; i < 4; ++i) m |= f(a.v[i], b.v[i]) ? 1 << i : 0;
    return m;
  }
  friend Float4 operator+(Float4 a, Float4 b) { return Each(a, b, [](float x, float y) { return x + y; }); }
  friend Float4 operator-(Float4 a, Float4 b) { return Each(a, b, [](float x, float y) { return x - y; }); }
  friend Float4 operator*(Float4 a, Float4 b) { return Each(a, b, [](float x, float y) { return x * y; }); }
  friend Float4 operator/(Float4 a, Float4 b) { return Each(a, b, [](float x, float y) { return x / y; }); }
  friend Float4 MaxOf(Float4 a, Float4 b) { return Each(a, b, [](float x, float y) { return x > y ? x : y; }); }
  friend Float4 MinOf(Float4 a, Float4 b) { return Each(a, b, [](float x, float y) { return x < y ? x : y; }); }
  friend int Less(Float4 a, Float4 b) { return Mask(a, b, [](float x, float y) { return x < y; }); }
  friend int LessEqual(Float4 a, Float4 b) { return Mask(a, b, [](float x, float y) { return x <= y; }); }
  friend int Equal(Float4 a, Float4 b) { return Mask(a, b, [](float x, float y) { return x == y; }); }
  friend Float4 IfEqual(Float4 a, Float4 b, Float4 then, Float4 otherwise) {
    Float4 r;
    for (int i = 0; i < 4; ++i) r.v[i] = a.v[i] == b.v[i] ? then.v[i] : otherwise.v[i];
    return r;
  }
  template <int i>
  Float4 Broadcast() const {
    return Float4(v[i]);
  }
#endif
};

}  // namespace kvx::scene

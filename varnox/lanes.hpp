// Four-lane single-precision arithmetic for the statistics loops, in the compiler's generic vector
// types: every lane rounds exactly as the scalar float operation would, so a loop may handle
// four values at a time and a leftover value alone with the same results. Totals are kept in
// double lanes whose order of addition is fixed by the code, never by the optimiser.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace varnox::lanes {

using f4 = float __attribute__((vector_size(16)));
using f2 = float __attribute__((vector_size(8)));
using i4 = std::int32_t __attribute__((vector_size(16)));
using d2 = double __attribute__((vector_size(16)));

inline constexpr int width = 4;

inline f4 load(const float* p) {
  f4 v;
  std::memcpy(&v, p, sizeof v);  // rows are not aligned to 16 bytes
  return v;
}
inline f4 splat(float x) { return f4{x, x, x, x}; }

// The same choices as std::min and std::max, lane by lane.
inline f4 min(f4 a, f4 b) { return b < a ? b : a; }
inline f4 max(f4 a, f4 b) { return a < b ? b : a; }
inline float min(float a, float b) { return std::min(a, b); }
inline float max(float a, float b) { return std::max(a, b); }

/// The largest, middle and smallest of three values.
template <class V>
struct ordered {
  V large, middle, small;
};
template <class V>
inline ordered<V> order(V a, V b, V c) {
  const V hi = max(a, b);
  const V lo = min(a, b);
  return {max(hi, c), max(lo, min(hi, c)), min(lo, c)};
}

/// Widens lanes 0, 1 and lanes 2, 3 to double.
#if defined(__SSE2__)
// The generic form of the high half compiles to four scalar conversions.
inline d2 low_half(f4 v) { return reinterpret_cast<d2>(_mm_cvtps_pd(reinterpret_cast<__m128>(v))); }
inline d2 high_half(f4 v) {
  const auto m = reinterpret_cast<__m128>(v);
  return reinterpret_cast<d2>(_mm_cvtps_pd(_mm_movehl_ps(m, m)));
}
#else
inline d2 low_half(f4 v) { return __builtin_convertvector(__builtin_shufflevector(v, v, 0, 1), d2); }
inline d2 high_half(f4 v) { return __builtin_convertvector(__builtin_shufflevector(v, v, 2, 3), d2); }
#endif

/// A sum of floats in double precision, in two double lanes: four values at a time (lane 0 takes
/// v0 + v2, lane 1 takes v1 + v3), or one value at a time into a third sum. sum() adds the parts
/// in one fixed order.
struct double_sum {
  d2 lanes{};
  double rest = 0.0;

  void add(f4 v) { lanes += low_half(v) + high_half(v); }
  void add(float v) { rest += static_cast<double>(v); }
  double sum() const { return (lanes[0] + lanes[1]) + rest; }
};

/// Adds the four lanes of `v` to the doubles at p[0..3].
inline void add_to(double* p, f4 v) {
  d2 a, b;
  std::memcpy(&a, p, sizeof a);
  std::memcpy(&b, p + 2, sizeof b);
  a += low_half(v);
  b += high_half(v);
  std::memcpy(p, &a, sizeof a);
  std::memcpy(p + 2, &b, sizeof b);
}

/// Adds `v` to the double at p[0].
inline void add_to(double* p, float v) { *p += static_cast<double>(v); }

/// Adds 1 to the counts at p[0..3] whose lane of `mask` is set (all bits).
inline void count_to(std::int32_t* p, i4 mask) {
  i4 c;
  std::memcpy(&c, p, sizeof c);
  c -= mask;
  std::memcpy(p, &c, sizeof c);
}

}  // namespace varnox::lanes

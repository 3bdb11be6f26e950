// Eight-lane single-precision arithmetic for the statistics loops, in the compiler's generic vector
// types: every lane rounds exactly as the scalar float operation would, so a loop may handle
// eight values at a time and a leftover value alone with the same results. Totals are kept in
// double lanes whose order of addition is fixed by the code, never by the optimiser.
//
// The same source serves every instruction set: compiled for AVX2 a step is one instruction per
// operation, compiled for the x86-64 baseline (SSE2) the compiler splits it into two halves. Either
// way each lane and each double sum sees the same operations in the same order, so the results
// agree to the bit.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace corvin::stats::lanes {

using f8 = float __attribute__((vector_size(32)));
using i8 = std::int32_t __attribute__((vector_size(32)));
using d4 = double __attribute__((vector_size(32)));

inline constexpr int width = 8;

// Eight lanes as two halves of four, for the baseline: the compiler would take most operations on
// a 32-byte generic vector apart lane by lane there. Lane m of the eight is lane m % 4 of lo or hi.
using f4 = float __attribute__((vector_size(16)));
using i4 = std::int32_t __attribute__((vector_size(16)));
struct f4x2 {
  f4 lo, hi;
};
struct i4x2 {
  i4 lo, hi;
  std::int32_t operator[](int m) const { return m < 4 ? lo[m] : hi[m - 4]; }
};
inline f4x2 operator+(f4x2 a, f4x2 b) { return {a.lo + b.lo, a.hi + b.hi}; }
inline f4x2 operator-(f4x2 a, f4x2 b) { return {a.lo - b.lo, a.hi - b.hi}; }
inline f4x2 operator*(f4x2 a, f4x2 b) { return {a.lo * b.lo, a.hi * b.hi}; }
inline f4x2 operator/(f4x2 a, f4x2 b) { return {a.lo / b.lo, a.hi / b.hi}; }
inline i4x2 operator<(f4x2 a, f4x2 b) { return {a.lo < b.lo, a.hi < b.hi}; }
inline i4x2 operator>(f4x2 a, f4x2 b) { return {a.lo > b.lo, a.hi > b.hi}; }
inline i4x2 operator==(f4x2 a, f4x2 b) { return {a.lo == b.lo, a.hi == b.hi}; }
inline i4x2 operator<=(f4x2 a, f4x2 b) { return {a.lo <= b.lo, a.hi <= b.hi}; }
inline i4x2 operator+(i4x2 a, std::int32_t b) { return {a.lo + b, a.hi + b}; }
inline i4x2 operator>=(i4x2 a, std::int32_t b) { return {a.lo >= b, a.hi >= b}; }
inline i4x2& operator&=(i4x2& a, i4x2 b) {
  a.lo &= b.lo;
  a.hi &= b.hi;
  return a;
}
inline i4x2& operator-=(i4x2& a, i4x2 b) {
  a.lo -= b.lo;
  a.hi -= b.hi;
  return a;
}

/// The mask type of a lane type.
template <class V>
using mask_of = decltype(V{} < V{});

/// Lane m of `a` where lane m of `mask` is set (all bits), else lane m of `b`; for a single value,
/// `a` where `mask` is true.
inline float select(bool mask, float a, float b) { return mask ? a : b; }
inline f8 select(i8 mask, f8 a, f8 b) { return mask ? a : b; }
inline f4x2 select(i4x2 mask, f4x2 a, f4x2 b) {
  return {mask.lo ? a.lo : b.lo, mask.hi ? a.hi : b.hi};
}

template <class V>
inline V load(const float* p) {
  V v;
  std::memcpy(&v, p, sizeof v);  // rows are not aligned to 32 bytes
  return v;
}
template <class V>
inline V splat(float x) {
  if constexpr (std::is_same_v<V, float>) {
    return x;
  } else if constexpr (std::is_same_v<V, f8>) {
    return f8{x, x, x, x, x, x, x, x};
  } else {
    return {f4{x, x, x, x}, f4{x, x, x, x}};
  }
}
template <class M>
inline M lane_index() {
  if constexpr (std::is_same_v<M, i8>) {
    return i8{0, 1, 2, 3, 4, 5, 6, 7};
  } else {
    return {i4{0, 1, 2, 3}, i4{4, 5, 6, 7}};
  }
}

// The same choices as std::min and std::max, lane by lane.
template <class V>
inline V min(V a, V b) {
  return select(b < a, b, a);
}
template <class V>
inline V max(V a, V b) {
  return select(a < b, b, a);
}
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

/// Four units in the last place of single precision at x >= 0, lane by lane: 2^(e - 21) for a
/// normal x of exponent e, 0 for zero and the subnormals; infinite for an infinite or NaN x.
inline float four_ulps(float x) {
  std::uint32_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  bits &= 0x7f800000u;
  float power;
  std::memcpy(&power, &bits, sizeof power);
  return power * 0x1p-21f;
}
template <class V>
inline V four_ulps(V x) {
  const auto lanes_of = [](auto v) {
    using F = decltype(v);
    using I = std::conditional_t<std::is_same_v<F, f8>, i8, i4>;
    return __builtin_bit_cast(F, __builtin_bit_cast(I, v) & 0x7f800000) * 0x1p-21f;
  };
  if constexpr (std::is_same_v<V, f8>) {
    return lanes_of(x);
  } else {
    return {lanes_of(x.lo), lanes_of(x.hi)};
  }
}

/// Whether d lies within `tolerance`: d - tolerance <= 0, which for finite values is
/// d <= tolerance, and is false for an infinite d beside an infinite tolerance (the difference is
/// NaN), so that a sum beyond single precision ties with nothing and its NaN reaches the totals.
template <class V>
inline auto within(V d, V tolerance) {
  return d - tolerance <= splat<V>(0.0f);
}

// Double lanes: four in one 32-byte vector (for AVX2, and for the baseline where a loop keeps its
// sums in memory anyway), or two halves of two (where the baseline keeps them in registers).
using d2 = double __attribute__((vector_size(16)));
struct d2x2 {
  d2 lo, hi;
  double operator[](int m) const { return m < 2 ? lo[m] : hi[m - 2]; }
};
inline d2x2 operator+(d2x2 a, d2x2 b) { return {a.lo + b.lo, a.hi + b.hi}; }
inline d2x2& operator+=(d2x2& a, d2x2 b) {
  a.lo += b.lo;
  a.hi += b.hi;
  return a;
}

/// The four single lanes at v[from..from+3] in double. Written lane by lane, this becomes one
/// conversion of four lanes for AVX2 and two of two for SSE2 (a __builtin_convertvector of the
/// half would be split in two even for AVX2).
template <class D, class W>
inline D widen(W v, int from) {
  const auto x = [&](int m) { return static_cast<double>(v[from + m]); };
  if constexpr (std::is_same_v<D, d4>) {
    return d4{x(0), x(1), x(2), x(3)};
  } else {
    return {d2{x(0), x(1)}, d2{x(2), x(3)}};
  }
}
/// Lanes 0..3 (half 0) or 4..7 (half 1) of `v` in double lanes of type D.
template <class D, int half>
inline D widen(f8 v) {
  return widen<D>(v, 4 * half);
}
template <class D, int half>
inline D widen(f4x2 v) {
  return widen<D>(half == 0 ? v.lo : v.hi, 0);
}

/// A sum of floats in double precision, in four double lanes of type D: eight values at a time
/// (lane 0 takes v0 + v4, lane 1 takes v1 + v5, ...), or one value at a time into a fifth sum.
/// sum() adds the parts in one fixed order.
template <class V, class D>
struct double_sum {
  D lanes{};
  double rest = 0.0;

  void add(V v) { lanes += widen<D, 0>(v) + widen<D, 1>(v); }
  void add(float v) { rest += static_cast<double>(v); }
  /// Eight values already in double, as the two halves of widen().
  void add(D lo, D hi) { lanes += lo + hi; }
  void add(double v) { rest += v; }
  double sum() const { return ((lanes[0] + lanes[1]) + (lanes[2] + lanes[3])) + rest; }
};

/// Adds the eight lanes of `v` to the doubles at p[0..7], in double lanes of type D; or a single
/// value `v` to p[0].
template <class D, class V>
inline void add_to(double* p, V v) {
  if constexpr (std::is_same_v<V, float>) {
    *p += static_cast<double>(v);
  } else {
    D a, b;
    std::memcpy(&a, p, sizeof a);
    std::memcpy(&b, p + 4, sizeof b);
    a += widen<D, 0>(v);
    b += widen<D, 1>(v);
    std::memcpy(p, &a, sizeof a);
    std::memcpy(p + 4, &b, sizeof b);
  }
}

/// Adds 1 to the counts at p[0..7] whose lane of `mask` is set (all bits); or to p[0] when a
/// single `flag` is true.
inline void count_to(std::int32_t* p, bool flag) { *p += flag; }
template <class M>
inline void count_to(std::int32_t* p, M mask) {
  M c;
  std::memcpy(&c, p, sizeof c);
  c -= mask;
  std::memcpy(p, &c, sizeof c);
}

/// Visits the columns from..n-1 of a row of n cells (from >= 1): step(at, active, masked) for each
/// stretch of eight columns at..at+7, with `masked` a std::bool_constant. Full stretches run from
/// `from` on (masked false, `active` meaningless); the last up to seven columns are taken with the
/// last eight cells of the row, and `active` sets the lanes of the columns not yet visited (masked
/// true): the step must make the other lanes add nothing. A row of fewer than eight cells goes
/// one column at a time through single(l).
template <class V, class Step, class Single>
inline void sweep(int from, int n, Step step, Single single) {
  using M = mask_of<V>;
  int l = from;
  for (; l + width <= n; l += width) step(l, M{}, std::false_type{});
  if (l < n && n >= width) {
    const int at = n - width;
    step(at, lane_index<M>() + at >= l, std::true_type{});
  } else {
    for (; l < n; ++l) single(l);
  }
}

}  // namespace corvin::stats::lanes

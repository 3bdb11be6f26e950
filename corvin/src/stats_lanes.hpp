// Eight-lane single-precision arithmetic for the statistics loops, in the compiler's generic vector
// types: every lane rounds exactly as the scalar float operation would, so a loop may handle
// eight or sixteen values at a time and a leftover value alone with the same results. Totals are
// kept in eight double lanes whose order of addition is fixed by the code, never by the optimiser
// or the instruction set (see sum_order).
//
// The same source serves every instruction set: compiled for AVX-512 a step of sixteen lanes is
// one instruction per operation; compiled for AVX2 a step of eight is one instruction, and for the
// x86-64 baseline (SSE2) the compiler splits it into two halves. Either way each lane and each
// double sum sees the same operations in the same order, so the results agree to the bit.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <type_traits>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace corvin::stats::lanes {

using f8 = float __attribute__((vector_size(32)));
using i8 = std::int32_t __attribute__((vector_size(32)));
using d4 = double __attribute__((vector_size(32)));

// Sixteen lanes, for AVX-512.
using f16 = float __attribute__((vector_size(64)));
using i16 = std::int32_t __attribute__((vector_size(64)));
using d8 = double __attribute__((vector_size(64)));

/// The double lanes of a total, and the width of a step in columns of the narrower types.
inline constexpr int width = 8;
/// The columns of one step of lane type V.
template <class V>
inline constexpr int width_of = std::is_same_v<V, f16> ? 16 : 8;
/// The most columns a step takes: per-column tables keep this much room past their last column.
inline constexpr int max_width = 16;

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
inline i4x2 operator!=(f4x2 a, f4x2 b) { return {a.lo != b.lo, a.hi != b.hi}; }
inline i4x2 operator<=(f4x2 a, f4x2 b) { return {a.lo <= b.lo, a.hi <= b.hi}; }
inline i4x2 operator<(i4x2 a, std::int32_t b) { return {a.lo < b, a.hi < b}; }
inline i4x2 operator|(i4x2 a, i4x2 b) { return {a.lo | b.lo, a.hi | b.hi}; }
inline i4x2 operator&(i4x2 a, i4x2 b) { return {a.lo & b.lo, a.hi & b.hi}; }
inline i4x2& operator+=(i4x2& a, i4x2 b) {
  a.lo += b.lo;
  a.hi += b.hi;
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

/// The lane type of a mask type.
template <class M>
using lane_type_of = std::conditional_t<std::is_same_v<M, i16>, f16,
                                        std::conditional_t<std::is_same_v<M, i8>, f8, f4x2>>;

/// The lanes of `v` as a vector of W: `v` itself, or the first eight of sixteen.
template <class W, class V>
inline W first_lanes(V v) {
  if constexpr (std::is_same_v<W, V>) {
    return v;
  } else {
    static_assert(std::is_same_v<W, f8> && std::is_same_v<V, f16>);
    return __builtin_shufflevector(v, v, 0, 1, 2, 3, 4, 5, 6, 7);
  }
}

/// Eight lanes as the first eight of sixteen, the others 0.
inline i16 widen_mask(i8 m) {
  return __builtin_shufflevector(m, i8{}, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
}

/// Lane m of `a` where lane m of `mask` is set (all bits), else lane m of `b`; for a single value,
/// `a` where `mask` is true.
inline float select(bool mask, float a, float b) { return mask ? a : b; }
inline f8 select(i8 mask, f8 a, f8 b) { return mask ? a : b; }
// A comparison written out, so that AVX-512 takes the mask into a mask register rather than lane
// by lane.
inline f16 select(i16 mask, f16 a, f16 b) { return mask != 0 ? a : b; }
inline f4x2 select(i4x2 mask, f4x2 a, f4x2 b) {
  return {mask.lo ? a.lo : b.lo, mask.hi ? a.hi : b.hi};
}

template <class V>
inline V load(const float* p) {
  V v;
  std::memcpy(&v, p, sizeof v);  // rows are not aligned to the vector size
  return v;
}
#if defined(__x86_64__) || defined(__i386__)
// The broadcast instruction itself: V{} + x would first compute 0 + x (which differs from x for
// x = -0), and a vector of sixteen equal lanes leads GCC to build some vectors lane by lane.
[[gnu::target("avx512f")]] inline void splat_avx512(float x, float* out) {
  _mm512_storeu_ps(out, _mm512_set1_ps(x));
}
inline f16 splat16(float x) {
  f16 v;
  splat_avx512(x, reinterpret_cast<float*>(&v));
  return v;
}
#else
inline f16 splat16(float x) { return f16{} + x; }
#endif
template <class V>
inline V splat(float x) {
  if constexpr (std::is_same_v<V, float>) {
    return x;
  } else if constexpr (std::is_same_v<V, f4x2>) {
    return {f4{x, x, x, x}, f4{x, x, x, x}};
  } else if constexpr (std::is_same_v<V, f16>) {
    return splat16(x);
  } else {
    return V{} + x;
  }
}
template <class M>
inline M lane_index() {
  if constexpr (std::is_same_v<M, i16>) {
    return i16{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  } else if constexpr (std::is_same_v<M, i8>) {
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
#if defined(__x86_64__) || defined(__i386__)
// The instruction itself, whose choice is the same (b < a ? b : a is vminps b, a): GCC compiles
// the choice as a comparison and a blend where one side is a constant. (The masked form with
// every lane set, for the reason given at widen_avx512.)
[[gnu::target("avx512f")]] inline void min_avx512(const f16* a, const f16* b, f16* out) {
  _mm512_storeu_ps(reinterpret_cast<float*>(out),
                   _mm512_maskz_min_ps(0xffff, _mm512_loadu_ps(b), _mm512_loadu_ps(a)));
}
inline f16 min(f16 a, f16 b) {
  f16 out;
  min_avx512(&a, &b, &out);
  return out;
}
#endif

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
    using I = decltype(v < v);
    return __builtin_bit_cast(F, __builtin_bit_cast(I, v) & 0x7f800000) * 0x1p-21f;
  };
  if constexpr (std::is_same_v<V, f4x2>) {
    return {lanes_of(x.lo), lanes_of(x.hi)};
  } else {
    return lanes_of(x);
  }
}

#if defined(__x86_64__) || defined(__i386__)
// Through memory, for the reason given at widen_avx512.
[[gnu::target("avx2")]] inline bool any_avx2(const i8* m) {
  return _mm256_movemask_ps(_mm256_loadu_ps(reinterpret_cast<const float*>(m))) != 0;
}
// The comparisons straight into mask registers.
[[gnu::target("avx512f")]] inline bool any_at_most_avx512(const f16* a, const f16* b) {
  return _mm512_cmp_ps_mask(_mm512_loadu_ps(a), _mm512_loadu_ps(b), _CMP_LE_OQ) != 0;
}
#endif

/// Lane by lane the float just below x >= 0 (its bits less one), and a NaN for 0, which min(y, x)
/// passes over.
inline float just_below(float x) {
  std::uint32_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  --bits;
  std::memcpy(&x, &bits, sizeof x);
  return x;
}
template <class V>
inline V just_below(V x) {
  const auto lanes_of = [](auto v) {
    using F = decltype(v);
    using I = decltype(v < v);
    return __builtin_bit_cast(F, __builtin_bit_cast(I, v) - 1);
  };
  if constexpr (std::is_same_v<V, f4x2>) {
    return {lanes_of(x.lo), lanes_of(x.hi)};
  } else {
    return lanes_of(x);
  }
}

/// Whether any lane of a mask is set.
inline bool any(bool m) { return m; }
inline bool any(i4x2 m) {
  const i4 x = m.lo | m.hi;
  return (x[0] | x[1] | x[2] | x[3]) != 0;
}
#if defined(__x86_64__) || defined(__i386__)
inline bool any(i8 m) { return any_avx2(&m); }
#else
template <class M>
inline bool any(M m) {
  for (int k = 0; k < static_cast<int>(sizeof m / sizeof m[0]); ++k)
    if (m[k]) return true;
  return false;
}
#endif

/// Whether any lane of `a` is at most that of `b`: any(a <= b).
template <class V>
inline bool any_at_most(V a, V b) {
  return any(a <= b);
}
#if defined(__x86_64__) || defined(__i386__)
inline bool any_at_most(f16 a, f16 b) { return any_at_most_avx512(&a, &b); }
#endif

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
/// Lanes 0..3 (half 0) or 4..7 (half 1) of eight lanes in double lanes of type D; lanes 0..7 or
/// 8..15 of sixteen in eight double lanes (D is then d8).
template <class D, int half>
inline D widen(f8 v) {
  return widen<D>(v, 4 * half);
}
template <class D, int half>
inline D widen(f4x2 v) {
  return widen<D>(half == 0 ? v.lo : v.hi, 0);
}
#if defined(__x86_64__) || defined(__i386__)
// In the instructions themselves: the compiler would convert each half as two quarters. Only the
// AVX-512 version of a loop calls it. The vectors pass through memory, unaligned: by value, a
// caller compiled without AVX-512 (as everything is where nothing is inlined) would pass them
// elsewhere, and its stack need not be aligned for them.
// (The masked form with every lane set: the plain one starts from an undefined vector, which
// GCC 12 takes for an uninitialised variable.)
template <int half>
[[gnu::target("avx512f,avx512dq")]] inline void widen_avx512(const float* v, double* out) {
  _mm512_storeu_pd(out, _mm512_maskz_cvtps_pd(0xff, _mm256_loadu_ps(v + 8 * half)));
}
template <class D, int half>
inline d8 widen(f16 v) {
  d8 out;
  widen_avx512<half>(reinterpret_cast<const float*>(&v), reinterpret_cast<double*>(&out));
  return out;
}
/// Eight single lanes in eight double lanes: the short last step of a sixteen-lane loop.
inline d8 widen_all(f8 v) {
  d8 out;
  widen_avx512<0>(reinterpret_cast<const float*>(&v), reinterpret_cast<double*>(&out));
  return out;
}
#else
inline d8 widen_all(f8 v) { return __builtin_convertvector(v, d8); }
template <class D, int half>
inline d8 widen(f16 v) {
  if constexpr (half == 0) {
    return __builtin_convertvector(__builtin_shufflevector(v, v, 0, 1, 2, 3, 4, 5, 6, 7), d8);
  } else {
    return __builtin_convertvector(__builtin_shufflevector(v, v, 8, 9, 10, 11, 12, 13, 14, 15), d8);
  }
}
#endif

/// Eight double lanes: one vector for sixteen single lanes, two halves of type D (lanes 0..3 and
/// 4..7) for eight.
template <class D>
struct d_pair {
  D lo, hi;
};
template <class V, class D>
using eight_doubles = std::conditional_t<std::is_same_v<V, f16>, d8, d_pair<D>>;

/// The columns a step covers in a stretch of sixteen: offsets 0..7 (half 0) or 8..15 (half 1) for
/// a step of eight, all sixteen for a step of sixteen (half 0); or a last stretch of at most eight
/// columns (2).
template <int h>
using half_tag = std::integral_constant<int, h>;

// The order of a total's additions, one of two, fixed for each total by the code:
// - `columns`: double lane m takes the columns at an offset of m modulo 8 from where a group's row
//   starts, one after the other. A step's values reach the lanes as its first eight columns and
//   then its next eight (for a step of eight, its first four and its next four, to lanes 0..3 and
//   4..7).
// - `pairs`: double lane m takes, in each stretch of sixteen columns from where the row starts,
//   the column at offset 2m and then the one at 2m + 1. A step's values reach the lanes as its
//   even columns and then its odd ones; a step of sixteen fills all eight lanes, one of eight the
//   four of its half of the stretch. This order lets a sum take floats without converting them
//   across the vector (see scaled_columns). A last stretch of at most eight columns, though,
//   goes in column order: lane m takes the column at offset m (one conversion, where a
//   sixteen-lane loop takes such a stretch in a step of eight).
enum class sum_order { columns, pairs };

/// The even and the odd columns of a step, in double lanes of type E.
template <class E>
struct even_odd {
  E even, odd;
};

/// The even and odd columns of real values given in column order: `lo` holds the step's first
/// columns, `hi` the rest (each half of the columns of a step).
inline even_odd<d8> interleave(d8 lo, d8 hi) {
  return {__builtin_shufflevector(lo, hi, 0, 2, 4, 6, 8, 10, 12, 14),
          __builtin_shufflevector(lo, hi, 1, 3, 5, 7, 9, 11, 13, 15)};
}
inline even_odd<d4> interleave(d4 lo, d4 hi) {
  return {__builtin_shufflevector(lo, hi, 0, 2, 4, 6), __builtin_shufflevector(lo, hi, 1, 3, 5, 7)};
}
inline even_odd<d2x2> interleave(d2x2 lo, d2x2 hi) {
  return {
      {__builtin_shufflevector(lo.lo, lo.hi, 0, 2), __builtin_shufflevector(hi.lo, hi.hi, 0, 2)},
      {__builtin_shufflevector(lo.lo, lo.hi, 1, 3), __builtin_shufflevector(hi.lo, hi.hi, 1, 3)}};
}

// Scaled conversion. A float's bits moved to the places of a double's (the exponent's low eight
// bits, the fraction's high 23) make the double x 2^-896 exactly, for every finite float,
// subnormal ones included: the exponent bias of double exceeds that of float by 896. This takes a
// shift and a mask, in place in each 64-bit lane (the even column's float in its low half, the odd
// column's in its high half), where a conversion moves lanes across the vector. A sum of such
// values, scaled back once at the end, has exactly the bits of the sum of the real values: a
// factor of 2^-896 changes no rounding (the smallest float becomes 2^-1045, above the least
// subnormal double, and every partial sum below the normal range is exact either way). The sign
// bit is dropped, so -0 counts as 0, as adding it does. Infinities and NaNs have no such image:
// a loop scales only values it knows are finite.
inline constexpr double unscale = 0x1p896;
inline constexpr std::uint64_t scaled_bits = 0x0FFFFFFFE0000000u;  // bits 29..59
using u64x4 = std::uint64_t __attribute__((vector_size(32)));
using u64x8 = std::uint64_t __attribute__((vector_size(64)));
template <class E, class W>
inline even_odd<E> scaled_columns(W v) {
  using U = std::conditional_t<sizeof(W) == 64, u64x8, u64x4>;
  const U w = __builtin_bit_cast(U, v);
  return {__builtin_bit_cast(E, (w << 29) & scaled_bits),
          __builtin_bit_cast(E, (w >> 3) & scaled_bits)};
}

/// Adds two vectors of a step's values to the lanes: `a` then `b` (for eight lanes in the order
/// `pairs`, to the four of `half`; in the order `columns` or for a last short stretch, `a` to
/// lanes 0..3 and `b` to 4..7).
/// With `first`, they are the first the lanes take, and set them: 0 + x is x for every value a
/// loop adds (a -0 only arrives in lanes that are added to zeros later), so this gives the bits of
/// adding them to zeros, with fewer additions.
template <sum_order o, class E, bool first, int h>
[[gnu::always_inline]] inline void put(d_pair<E>& lanes, E a, E b, std::bool_constant<first>,
                                       half_tag<h>) {
  if constexpr (o == sum_order::columns || h == 2) {
    if constexpr (first) {
      lanes.lo = a;
      lanes.hi = b;
    } else {
      lanes.lo += a;
      lanes.hi += b;
    }
  } else {
    E& to = h == 0 ? lanes.lo : lanes.hi;
    if constexpr (first) {
      static_assert(h == 0);
      to = a + b;
    } else {
      to += a;
      to += b;
    }
  }
}
template <sum_order o, bool first, int h>
[[gnu::always_inline]] inline void put(d8& lanes, d8 a, d8 b, std::bool_constant<first>,
                                       half_tag<h>) {
  static_assert(h == 0);  // a short last stretch is a step of eight: put8
  if constexpr (first) {
    lanes = a + b;
  } else {
    lanes += a;
    lanes += b;
  }
}
/// The eight columns of a short last step of a sixteen-lane loop, in column order in `x`: lane m
/// takes column m in either order.
template <bool first>
[[gnu::always_inline]] inline void put8(d8& lanes, d8 x, std::bool_constant<first>) {
  if constexpr (first) {
    lanes = x;
  } else {
    lanes += x;
  }
}
template <class D>
[[gnu::always_inline]] inline void add_lanes(d_pair<D>& sum, const d_pair<D>& more) {
  sum.lo += more.lo;
  sum.hi += more.hi;
}
[[gnu::always_inline]] inline void add_lanes(d8& sum, d8 more) { sum += more; }

/// Adds the lanes of `x` to the doubles at p[0..].
template <class E>
[[gnu::always_inline]] inline void add_to(double* p, E x) {
  E a;
  std::memcpy(&a, p, sizeof a);
  a += x;
  std::memcpy(p, &a, sizeof a);
}

/// Adds the halves of a step's values in double, as widen<E, 0> and widen<E, 1> give them, to
/// the doubles at p[0..].
template <class E>
[[gnu::always_inline]] inline void add_halves_to(double* p, E lo, E hi) {
  constexpr std::size_t half = sizeof(E) / sizeof(double);
  E a, b;
  std::memcpy(&a, p, sizeof a);
  std::memcpy(&b, p + half, sizeof b);
  a += lo;
  b += hi;
  std::memcpy(p, &a, sizeof a);
  std::memcpy(p + half, &b, sizeof b);
}

/// A sum of floats in double precision: in eight double lanes, in the order `o` (see above), or
/// one value at a time into a ninth sum. sum() adds the parts in one fixed order.
///
/// With `Scaled` (in the order `pairs`), the AVX2 and AVX-512 versions keep the lanes in the
/// scaled form of scaled_columns (the baseline converts as usual); the sum then takes a step's
/// values as floats alone. Without, it takes them as real doubles too, for sums whose values
/// serve elsewhere as well.
template <class V, class D, sum_order o = sum_order::columns, bool Scaled = false>
struct double_sum {
  static_assert(o == sum_order::pairs || !Scaled);
  using E = std::conditional_t<std::is_same_v<V, f16>, d8, D>;  // the type of a widened half
  static constexpr bool scaled = Scaled && !std::is_same_v<V, f4x2>;
  eight_doubles<V, D> lanes{};
  double rest = 0.0;

  /// A step's values (V, or eight lanes in a short last step of a sixteen-lane loop); with
  /// `first` (std::true_type), the first the sum takes; `half`: see put.
  template <class W, bool first = false, int h = 0>
  [[gnu::always_inline]] void add(W v, std::bool_constant<first> f = {}, half_tag<h> half = {}) {
    if constexpr (!std::is_same_v<W, V>) {
      static_assert(std::is_same_v<V, f16> && std::is_same_v<W, f8>);
      if constexpr (scaled) {
        put8(lanes, widen_all(v) * (1.0 / unscale), f);  // exact: no float comes near underflow
      } else {
        add_columns(widen_all(v), f);
      }
    } else if constexpr (scaled && h == 2) {
      const double s = 1.0 / unscale;
      put<o>(lanes, widen<E, 0>(v) * s, widen<E, 1>(v) * s, f, half);
    } else if constexpr (scaled) {
      const even_odd<E> x = scaled_columns<E>(v);
      put<o>(lanes, x.even, x.odd, f, half);
    } else if constexpr (std::is_same_v<V, f4x2> && o == sum_order::pairs && h != 2) {
      // The even and the odd floats first, then each converted: fewer shuffles.
      put<o>(lanes, widen<E>(__builtin_shufflevector(v.lo, v.hi, 0, 2, 4, 6), 0),
             widen<E>(__builtin_shufflevector(v.lo, v.hi, 1, 3, 5, 7), 0), f, half);
    } else {
      add_columns(widen<E, 0>(v), widen<E, 1>(v), f, half);
    }
  }
  // One value at a time, which a sixteen-lane loop never does: it has no use for `rest`.
  void add(float v) requires(!std::is_same_v<V, f16>) { rest += static_cast<double>(v); }
  void add(double v) requires(!std::is_same_v<V, f16>) { rest += v; }
  /// A step's real values in double and in column order, as widen<E, 0> and widen<E, 1> give
  /// them.
  template <bool first = false, int h = 0>
  [[gnu::always_inline]] void add_columns(E lo, E hi, std::bool_constant<first> f = {},
                                          half_tag<h> half = {}) {
    static_assert(!scaled);
    if constexpr (o == sum_order::columns || h == 2) {
      put<o>(lanes, lo, hi, f, half);
    } else {
      const even_odd<E> x = interleave(lo, hi);
      put<o>(lanes, x.even, x.odd, f, half);
    }
  }
  /// The eight columns of a short last step, as widen_all gives them.
  template <bool first = false>
  [[gnu::always_inline]] void
  add_columns(d8 x, std::bool_constant<first> f = {}) requires std::is_same_v<V, f16> {
    static_assert(!scaled);
    put8(lanes, x, f);
  }
  /// Adds the values of `v` as add(v) does, and that of column m to the double at p[m]: one
  /// conversion for both.
  template <bool first = false, int h = 0>
  [[gnu::always_inline]] void add_and_to(V v, double* p, std::bool_constant<first> f = {},
                                         half_tag<h> half = {}) {
    const E lo = widen<E, 0>(v);
    const E hi = widen<E, 1>(v);
    add_columns(lo, hi, f, half);
    add_halves_to(p, lo, hi);
  }
  template <bool first = false>
  [[gnu::always_inline]] void add_and_to(f8 v, double* p, std::bool_constant<first> f = {},
                                         half_tag<0> = {}) requires std::is_same_v<V, f16> {
    const d8 x = widen_all(v);
    add_columns(x, f);
    add_to(p, x);
  }
  void add_and_to(float v, double* p) requires(!std::is_same_v<V, f16>) {
    add(v);
    *p += static_cast<double>(v);
  }
  /// Lane by lane: the sum of a group added to the sum of its block.
  [[gnu::always_inline]] void add(const double_sum& more) {
    add_lanes(lanes, more.lanes);
    if constexpr (!std::is_same_v<V, f16>) rest += more.rest;
  }
  double sum() const {
    std::array<double, 8> x;
    static_assert(sizeof lanes == sizeof x);
    std::memcpy(x.data(), &lanes, sizeof x);
    const double in_lanes = ((x[0] + x[1]) + (x[2] + x[3])) + ((x[4] + x[5]) + (x[6] + x[7]));
    return (scaled ? in_lanes * unscale : in_lanes) + rest;
  }
};

/// Adds 1 to the counts in `c` whose lane of `mask` is set (all bits).
template <class M>
inline void count(M& c, M mask) {
  if constexpr (std::is_same_v<M, i16>) {
    c = mask != 0 ? c + 1 : c;  // a masked addition
  } else {
    c -= mask;
  }
}
/// The lanes of a short step of eight in counts of sixteen.
inline void count(i16& c, i8 mask) { count(c, widen_mask(mask)); }

/// Adds 1 to the counts at p[0..] whose lane of `mask` is set (all bits); or to p[0] when a
/// single `flag` is true.
inline void count_to(std::int32_t* p, bool flag) { *p += flag; }
template <class M>
inline void count_to(std::int32_t* p, M mask) {
  M c;
  std::memcpy(&c, p, sizeof c);
  count(c, mask);
  std::memcpy(p, &c, sizeof c);
}

/// Visits the columns from..n-1 of a row of n cells (1 <= from < n): step(at, active, masked,
/// first, half) for each stretch of width_of<V> columns from `at` on, with `masked` and `first`
/// std::bool_constant (`first` true for the first stretch alone) and `half` a half_tag (which
/// half of a stretch of sixteen columns from `from` a step of eight covers). Full stretches run
/// from `from` on (masked false, `active` meaningless); the last, shorter one (masked true) reads
/// the cells past the row's end too, and `active` sets the lanes of the columns before the end:
/// the step must make the other lanes add nothing. For sixteen lanes, a last stretch of at most
/// eight columns is a step of eight (`active` then an i8). A row of fewer than eight cells goes
/// one column at a time through single(l).
///
/// The cells read past the end of row r lie in row r + 1, so a loop may hand its rows to the
/// steps when each is followed by another: for eight lanes when n >= 8 (a stretch reads at most
/// seven cells past the end), for sixteen when n >= 15 (which they require: they never go one
/// column at a time).
template <class V, class Step, class Single>
[[gnu::always_inline]] inline void sweep(int from, int n, Step step, Single single) {
  using M = mask_of<V>;
  constexpr int w = width_of<V>;
  constexpr half_tag<0> h0;
  constexpr half_tag<1> h1;
  constexpr std::true_type yes;
  constexpr std::false_type no;
  if constexpr (w < 16) {
    if (n < width) {
      for (int l = from; l < n; ++l) single(l);
      return;
    }
  }
  // The last stretch, from `at` on: fewer than w columns (for steps of eight, up to eight).
  const auto last = [&](int at, auto first, auto half) __attribute__((always_inline)) {
    if constexpr (w == 16) {
      // Eight lanes are enough for the rest, at less cost.
      if (n - at <= 8) return step(at, lane_index<i8>() < n - at, yes, first, h0);
    }
    step(at, lane_index<M>() < n - at, yes, first, half);
  };
  constexpr half_tag<2> h2;
  if constexpr (w == 16) {
    if (from + w > n) return last(from, yes, h0);
    step(from, M{}, no, yes, h0);
    int l = from + w;
    for (; l + w <= n; l += w) step(l, M{}, no, no, h0);
    if (l < n) last(l, no, h0);
  } else {
    // Steps of eight alternate between the halves of a stretch of sixteen; a stretch of at most
    // eight columns at the end is a short one. (No first step of its own: fewer copies of the
    // step in the loop, which matters more here than a few additions per group.)
    for (int l = from;;) {  // at the start of a stretch
      if (n - l <= 8) return last(l, no, h2);
      step(l, M{}, no, no, h0);
      l += w;
      if (n - l < 8) return last(l, no, h1);
      step(l, M{}, no, no, h1);
      l += w;
      if (l == n) return;
    }
  }
}

}  // namespace corvin::stats::lanes

// Quartet statistics: how far a distance matrix departs from a tree, from the spread of the three
// sums of the four-point condition over sets of four taxa.
#include "stats_blocks.hpp"

#include <corvin/distfunc.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <type_traits>

namespace corvin::stats {

namespace {

// Double totals of one group of quartets, of a block or of the whole matrix.
struct quartet_sums {
  double delta = 0.0;  // Q / R over non-degenerate quartets
  double q = 0.0;
  double r = 0.0;
  double q_squares = 0.0;
  double r_squares = 0.0;
  double rq_squares = 0.0;
  std::int64_t degenerate = 0;  // quartets whose three sums are equal
  std::int64_t examined = 0;
  // With distributions: Σ (δ - shift) and Σ (δ - shift)² about the shift of the block, a δ of
  // the block itself, so that the variance does not come from a difference of large sums.
  double deviations = 0.0;
  double squared_deviations = 0.0;

  void add(const quartet_sums& o) {
    delta += o.delta;
    q += o.q;
    r += o.r;
    q_squares += o.q_squares;
    r_squares += o.r_squares;
    rq_squares += o.rq_squares;
    degenerate += o.degenerate;
    examined += o.examined;
    deviations += o.deviations;
    squared_deviations += o.squared_deviations;
  }
};

// Per-taxon sums of one block, one array per field. The sums of a quartet's first three taxa
// come from the group totals; those of its fourth taxon are added quartet by quartet.
struct taxon_table {
  // The arrays that a step adds to by columns keep room for a step past the last column.
  explicit taxon_table(std::size_t n = 0)
      : delta(n + lanes::max_width),
        q(n + lanes::max_width),
        r(n + lanes::max_width),
        q_squares(n + lanes::max_width),
        degenerate(n),
        quartets(n),
        proper_as_l(n + lanes::max_width),
        groups_from(n + 1) {}
  std::vector<double> delta, q, r, q_squares;
  std::vector<std::int64_t> degenerate, quartets;
  // A taxon lies in at most C(n - 2, 2) < 2^31 quartets as fourth taxon within one first index.
  std::vector<std::int32_t> proper_as_l;
  // groups_from[l]: groups (i, j, k) with k + 1 == l; their prefix sum counts the quartets that
  // hold taxon l in fourth place.
  std::vector<std::int64_t> groups_from;

  void clear() {
    for (auto* v : {&delta, &q, &r, &q_squares}) std::fill(v->begin(), v->end(), 0.0);
    for (auto* v : {&degenerate, &quartets, &groups_from}) std::fill(v->begin(), v->end(), 0);
    std::fill(proper_as_l.begin(), proper_as_l.end(), 0);
  }
};

// Histogram counts of sixteen-lane steps in bytes of five vectors, which a group holds in
// registers: byte 4 m + c of vector w counts the quartets of lane m in bin 4 w + c. A step
// compares each lane's bin, spread over its four bytes, with the bins of each vector; the bytes
// go to the 64-bit counts before they can overflow.
struct byte_bins {
  using bytes = std::uint8_t __attribute__((vector_size(64)));
  static constexpr int vectors = 5;
  static_assert(4 * vectors == delta_bins);
  static constexpr int most_steps = 255;
  // Five named vectors rather than an array, so that a loop keeps them in registers.
  bytes c0{}, c1{}, c2{}, c3{}, c4{};
  int steps = 0;

  /// Counts a step's bins; with `masked`, only the lanes set in `take`.
  void add(lanes::i16 bins, lanes::i16 take, bool masked, std::int64_t* counts) {
    if (masked) bins = take != 0 ? bins : lanes::i16{} + 255;  // a bin of none
    const auto b = __builtin_bit_cast(bytes, bins);
    const bytes spread = __builtin_shufflevector(
        b, b, 0, 0, 0, 0, 4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12, 16, 16, 16, 16, 20, 20, 20, 20,
        24, 24, 24, 24, 28, 28, 28, 28, 32, 32, 32, 32, 36, 36, 36, 36, 40, 40, 40, 40, 44, 44, 44,
        44, 48, 48, 48, 48, 52, 52, 52, 52, 56, 56, 56, 56, 60, 60, 60, 60);
    const bytes mine = {0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1,
                        2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3,
                        0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3};
    const bytes one = bytes{} + 1;
    c0 = spread == mine ? c0 + one : c0;
    c1 = spread == mine + 4 ? c1 + one : c1;
    c2 = spread == mine + 8 ? c2 + one : c2;
    c3 = spread == mine + 12 ? c3 + one : c3;
    c4 = spread == mine + 16 ? c4 + one : c4;
    if (++steps == most_steps) flush(counts);
  }
  template <class H>
  void load(const H& h) {
    std::array<bytes, vectors> c;
    std::memcpy(c.data(), h.bytes.data(), sizeof c);
    c0 = c[0], c1 = c[1], c2 = c[2], c3 = c[3], c4 = c[4];
    steps = h.byte_steps;
  }
  template <class H>
  void store(H& h) const {
    const std::array<bytes, vectors> c = {c0, c1, c2, c3, c4};
    std::memcpy(h.bytes.data(), c.data(), sizeof c);
    h.byte_steps = steps;
  }
  void flush(std::int64_t* counts) {
    const std::array<bytes, vectors> c = {c0, c1, c2, c3, c4};
    for (int w = 0; w < vectors; ++w) {
      // Eight bytes at a time: the even and the odd bytes into 16-bit sums (16 lanes of at most
      // 255 each fit), then the four bins of the vector out of them.
      std::array<std::uint64_t, 8> x;
      std::memcpy(x.data(), &c[static_cast<std::size_t>(w)], sizeof x);
      std::uint64_t even = 0, odd = 0;
      for (const std::uint64_t v : x) {
        even += v & 0x00ff00ff00ff00ffu;
        odd += (v >> 8) & 0x00ff00ff00ff00ffu;
      }
      // Byte 4 m + c holds bin c of the vector, so a word holds two lanes: fields 0 and 2 of
      // `even` sum bin 0 of them, fields 1 and 3 bin 2; those of `odd` bins 1 and 3.
      const auto field = [](std::uint64_t v, int f) {
        return static_cast<std::int64_t>((v >> (16 * f)) & 0xffffu);
      };
      counts[4 * w + 0] += field(even, 0) + field(even, 2);
      counts[4 * w + 1] += field(odd, 0) + field(odd, 2);
      counts[4 * w + 2] += field(even, 1) + field(even, 3);
      counts[4 * w + 3] += field(odd, 1) + field(odd, 3);
    }
    c0 = c1 = c2 = c3 = c4 = bytes{};
    steps = 0;
  }
};

// The δ histogram of a block: counts per bin and lane (lane m of bin b at b * stride + m), in 32
// bits while a first index or a pair runs, then moved into the 64-bit counts. Each lane of a
// step raises a counter of its own, so that the increments of a step never wait for each other.
struct histogram {
  static constexpr int stride = lanes::max_width;
  std::array<std::int32_t, delta_bins * stride> lane_counts{};
  std::array<std::int64_t, delta_bins> counts{};
  // The bytes of the sixteen-lane steps between groups, unaligned.
  std::array<std::uint8_t, byte_bins::vectors * 64> bytes{};
  int byte_steps = 0;

  /// Counts the first `active` lanes of a step, whose bins are those of the first half of the
  /// lanes in `lo` and of the second in `hi`.
  template <class I>
  void add(I lo, I hi, int active) {
    constexpr int half = sizeof(I) / sizeof(std::int32_t);
    I lane;
    for (int m = 0; m < half; ++m) lane[m] = m;
    const I at_lo = lo * stride + lane;
    const I at_hi = hi * stride + lane + half;
    std::array<std::int32_t, 2 * half> at;
    std::memcpy(at.data(), &at_lo, sizeof at_lo);
    std::memcpy(at.data() + half, &at_hi, sizeof at_hi);
#pragma GCC unroll 16
    for (int m = 0; m < active; ++m)
      ++lane_counts[static_cast<std::size_t>(at[static_cast<std::size_t>(m)])];
  }
  void flush() {
    byte_bins in_bytes;
    in_bytes.load(*this);
    in_bytes.flush(counts.data());
    in_bytes.store(*this);
    for (int b = 0; b < delta_bins; ++b)
      for (int m = 0; m < stride; ++m) {
        counts[static_cast<std::size_t>(b)] +=
            lane_counts[static_cast<std::size_t>(b * stride + m)];
        lane_counts[static_cast<std::size_t>(b * stride + m)] = 0;
      }
  }
};

// The bin of a δ widened to double: min(floor(20 δ), 19); a NaN (which fails the totals) goes
// to the last bin rather than through an undefined conversion.
inline int bin_of(double delta) {
  const double x = 20.0 * delta;
  return x < 19.0 ? static_cast<int>(x) : 19;
}
template <class D>
inline auto bins_of(D delta) {
  using I = std::conditional_t<std::is_same_v<D, lanes::d8>, lanes::i8, lanes::i4>;
  const D x = delta * 20.0;
  const D last = D{} + 19.0;
  return __builtin_convertvector(x < last ? x : last, I);
}

#if !defined(__clang__)
// The bins of sixteen δ as bins_of gives them, in single precision: 20 δ rounds to at most the
// next integer, so its integer part b is the bin or one more, and one more exactly when δ lies
// below b / 20, that is below the least float at or above b / 20 (an edge below 20 δ = 20,
// infinite for 20, which is bin 19). A NaN goes to bin 20, counted nowhere. (The table look-up
// takes a shuffle of variable lanes, which only GCC offers on these types.)
inline lanes::i16 bins_of(lanes::f16 delta) {
  using lanes::f16;
  using lanes::i16;
  static const std::array<float, 32> edges = [] {
    std::array<float, 32> t{};
    for (int b = 0; b < delta_bins; ++b) {
      auto x = static_cast<float>(b / 20.0);
      if (static_cast<double>(x) < b / 20.0) x = std::nextafter(x, 2.0f);
      t[static_cast<std::size_t>(b)] = x;
    }
    t[delta_bins] = std::numeric_limits<float>::infinity();
    return t;
  }();
  f16 lo, hi;
  std::memcpy(&lo, edges.data(), sizeof lo);
  std::memcpy(&hi, edges.data() + 16, sizeof hi);
  const f16 x = delta * 20.0f;
  const f16 top = f16{} + 20.0f;
  const i16 b = __builtin_convertvector(lanes::min(top, x), i16);  // top for a NaN
  return __builtin_shuffle(lo, hi, b) > delta ? b - 1 : b;
}
#endif

// Q = largest - middle and R = largest - smallest of the three sums; a degenerate quartet (R = 0)
// contributes a ratio of zero, the others (`proper`) Q / R. One quartet (V = float) or a step's
// in lanes. With ties, Q and R within the tolerance (`tie_absolute` plus four units in the last
// place of L) are zero.
template <class V>
struct quartet_values {
  V q, r, ratio;
  lanes::mask_of<V> proper;
};

// `take`, with `masked`: the lanes that hold quartets (the others tie as they like).
template <bool ties, bool masked = false, class V, class M = bool>
[[gnu::always_inline]] inline quartet_values<V> values(V s1, V s2, V s3, V tie_absolute,
                                                       V tie_bound, M take = true) {
  const auto o = lanes::order(s1, s2, s3);
  V q = o.large - o.middle;
  V r = o.large - o.small;
  // Every tolerance lies within `tie_bound`, and R >= Q: where no Q does, nothing ties.
  const auto q_held = [&] {
    if constexpr (masked) {
      return lanes::select(take, q, lanes::splat<V>(std::numeric_limits<float>::infinity()));
    } else {
      return q;
    }
  };
  if (ties && lanes::any_at_most(q_held(), tie_bound)) {
    const V tolerance = tie_absolute + lanes::four_ulps(o.large);
    const V zero = lanes::splat<V>(0.0f);
    q = lanes::select(lanes::within(q, tolerance), zero, q);
    r = lanes::select(lanes::within(r, tolerance), zero, r);
  }
  // A NaN R (from infinite sums) is proper: its NaN reaches the totals, which fail.
  const auto proper = r != lanes::splat<V>(0.0f);
  if constexpr (std::is_same_v<V, float>) {
    return {q, r, proper ? q / r : 0.0f, proper};
  } else {
    // The lanes of R = 0 divide 0 by 0 (quietly), and are dropped.
    return {q, r, lanes::select(proper, q / r, lanes::splat<V>(0.0f)), proper};
  }
}

// Where the loop keeps what it adds up for one block.
struct block_state {
  taxon_table* table;  // with per_taxon
  histogram* bins;     // with distributions
  float shift;         // with distributions
  float tie_absolute;  // with ties
  float tie_bound;     // with ties: no tolerance is larger
};

// The double sums of a group of quartets (i, j, k, l) over l, or of a block, in eight double
// lanes each: a group adds its lanes to the block's one by one, and only a block's are added up
// across lanes. The proper (not degenerate) quartets are counted in the lanes of V, up to 2^31
// per lane. The sums whose values serve nowhere else are kept scaled (see lanes::double_sum).
template <class V, bool per_taxon, bool distributions>
struct quartet_lanes {
  // Double lanes in 32-byte vectors, which the baseline keeps in memory: measured faster here
  // than halves in registers, which run short.
  using D = lanes::d4;
  // The sums of a step's values in the order `pairs`, scaled where the values serve nowhere
  // else; the squared deviations, which a step forms in double, in the order `columns`.
  template <bool scaled>
  using pairs = lanes::double_sum<V, D, lanes::sum_order::pairs, scaled>;
  lanes::double_sum<V, D> dev2;
  pairs<!per_taxon && !distributions> delta;
  pairs<!per_taxon> q, r;
  pairs<!(per_taxon && distributions)> qq;
  pairs<true> rr, rq;
  lanes::mask_of<V> proper{};
  std::int64_t proper_rest = 0;

  void add(const quartet_lanes& g) {
    delta.add(g.delta);
    q.add(g.q);
    r.add(g.r);
    qq.add(g.qq);
    rr.add(g.rr);
    rq.add(g.rq);
    dev2.add(g.dev2);
    proper += g.proper;
    proper_rest += g.proper_rest;
  }
  std::int64_t proper_count() const {
    std::int64_t count = proper_rest;
    for (int lane = 0; lane < lanes::width_of<V>; ++lane) count += proper[lane];
    return count;
  }
  /// Moves the proper lanes into the 64-bit count before they can overflow.
  void flush_proper() {
    proper_rest = proper_count();
    proper = lanes::mask_of<V>{};
  }
};

// The quartets (i, j, k, l) for l = from .. n-1 (from >= 1, n >= 4), added to the lanes of their
// block. With per_taxon, adds each quartet's values to its fourth taxon l and returns the totals
// of the group for its first three; with distributions, counts each δ in the histogram.
template <class V, bool per_taxon, bool distributions, bool ties>
[[gnu::always_inline]] inline quartet_sums
quartet_group(const float* row_i, const float* row_j, const float* row_k, float dij, float dik,
              float djk, int from, int n, const block_state& b,
              quartet_lanes<V, per_taxon, distributions>& block) {
  using D = typename quartet_lanes<V, per_taxon, distributions>::D;
  quartet_lanes<V, per_taxon, distributions> g;
  const V dij8 = lanes::splat<V>(dij);
  const V djk8 = lanes::splat<V>(djk);
  const V dik8 = lanes::splat<V>(dik);
  const V tie8 = lanes::splat<V>(b.tie_absolute);
  const V bound8 = lanes::splat<V>(b.tie_bound);
  const double shift = static_cast<double>(b.shift);
  taxon_table* t = b.table;
  constexpr bool in_bytes = distributions && std::is_same_v<V, lanes::f16>;
  byte_bins bytes;
  if constexpr (in_bytes) bytes.load(*b.bins);

  // One quartet's values, or a step's quartets' in lanes (those unset in `take` carrying zeros),
  // added to the sums and to the fourth taxa from column `at` on. `first`: the step is the
  // group's first; `half`: the half of a stretch of sixteen columns it covers (see lanes::put).
  const auto add = [&](const auto& v, auto take, auto masked, int at, auto first, auto half)
      __attribute__((always_inline)) {
    using W = std::remove_cvref_t<decltype(v.q)>;
    const auto rmq = v.r - v.q;
    const auto q2 = v.q * v.q;
    // (Each branch tests V on its own as well, so that a compiler that checks a branch before it
    // knows v's type never meets one made for other lanes.)
    if constexpr (std::is_same_v<W, float>) {
      if constexpr (!std::is_same_v<V, lanes::f16>) {  // one quartet at a time
        if constexpr (per_taxon) {
          g.q.add_and_to(v.q, t->q.data() + at);
          g.r.add_and_to(v.r, t->r.data() + at);
          if constexpr (distributions) {
            g.qq.add_and_to(q2, t->q_squares.data() + at);
          } else {
            g.qq.add(q2);
          }
          lanes::count_to(t->proper_as_l.data() + at, v.proper);
          g.delta.add_and_to(v.ratio, t->delta.data() + at);
        } else {
          g.q.add(v.q);
          g.r.add(v.r);
          g.qq.add(q2);
          g.delta.add(v.ratio);
        }
        g.rr.add(v.r * v.r);
        g.rq.add(rmq * rmq);
        g.proper_rest += v.proper;
        if constexpr (distributions) {
          const double x = static_cast<double>(v.ratio);
          ++b.bins->lane_counts[static_cast<std::size_t>(bin_of(x) * histogram::stride)];
          g.dev2.add((x - shift) * (x - shift));
        }
      }
    } else {
      if constexpr (per_taxon) {
        g.q.add_and_to(v.q, t->q.data() + at, first, half);
        g.r.add_and_to(v.r, t->r.data() + at, first, half);
        if constexpr (distributions) {
          g.qq.add_and_to(q2, t->q_squares.data() + at, first, half);
        } else {
          g.qq.add(q2, first, half);
        }
        lanes::count_to(t->proper_as_l.data() + at, v.proper);
      } else {
        g.q.add(v.q, first, half);
        g.r.add(v.r, first, half);
        g.qq.add(q2, first, half);
      }
      g.rr.add(v.r * v.r, first, half);
      g.rq.add(rmq * rmq, first, half);
      lanes::count(g.proper, v.proper);
      if constexpr (!per_taxon && !distributions) {
        g.delta.add(v.ratio, first, half);
      } else if constexpr (!std::is_same_v<W, V>) {
        if constexpr (std::is_same_v<V, lanes::f16>) {  // a short last step of eight lanes
          const lanes::d8 x = lanes::widen_all(v.ratio);
          g.delta.add_columns(x, first);
          if constexpr (per_taxon) lanes::add_to(t->delta.data() + at, x);
          if constexpr (distributions) {
            bytes.add(lanes::widen_mask(bins_of(x)), lanes::widen_mask(take), true,
                      b.bins->counts.data());
            const lanes::d8 d =
                lanes::widen_all(lanes::select(take, v.ratio, lanes::splat<lanes::f8>(b.shift))) -
                shift;
            g.dev2.add_columns(d * d, first);
          }
        }
      } else {
        // δ in double once, for every sum that takes it.
        using E = std::conditional_t<std::is_same_v<V, lanes::f16>, lanes::d8, D>;
        const E lo = lanes::widen<E, 0>(v.ratio);
        const E hi = lanes::widen<E, 1>(v.ratio);
        g.delta.add_columns(lo, hi, first, half);
        if constexpr (per_taxon) lanes::add_halves_to(t->delta.data() + at, lo, hi);
        if constexpr (distributions) {
          // The lanes past the end count in no bin and deviate by nothing from the shift.
          if constexpr (in_bytes) {
#if defined(__clang__)
            const lanes::i16 bins = __builtin_shufflevector(bins_of(lo), bins_of(hi), 0, 1, 2, 3, 4,
                                                            5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
#else
            const lanes::i16 bins = bins_of(v.ratio);
#endif
            bytes.add(bins, take, masked, b.bins->counts.data());
          } else {
            b.bins->add(bins_of(lo), bins_of(hi), masked ? n - at : lanes::width_of<V>);
          }
          E dlo = lo - shift, dhi = hi - shift;
          if constexpr (masked) {
            const V kept = lanes::select(take, v.ratio, lanes::splat<V>(b.shift));
            dlo = lanes::widen<E, 0>(kept) - shift;
            dhi = lanes::widen<E, 1>(kept) - shift;
          }
          g.dev2.add_columns(dlo * dlo, dhi * dhi, first, half);
        }
      }
    }
  };
  lanes::sweep<V>(
      from, n,
      [&](int at, auto take, auto masked, auto first, auto half) __attribute__((always_inline)) {
        using W = lanes::lane_type_of<decltype(take)>;  // V, or eight lanes for a short last step
        W s1 = lanes::first_lanes<W>(dij8) + lanes::load<W>(row_k + at);
        W s2 = lanes::first_lanes<W>(dik8) + lanes::load<W>(row_j + at);
        W s3 = lanes::load<W>(row_i + at) + lanes::first_lanes<W>(djk8);
        if constexpr (masked) {
          // Past the end three equal sums: a degenerate quartet of zeros, which adds nothing.
          const W zero = lanes::splat<W>(0.0f);
          s1 = lanes::select(take, s1, zero);
          s2 = lanes::select(take, s2, zero);
          s3 = lanes::select(take, s3, zero);
        }
        const auto v = values<ties, decltype(masked)::value>(
            s1, s2, s3, lanes::first_lanes<W>(tie8), lanes::first_lanes<W>(bound8), take);
        add(v, take, masked, at, first, half);
      },
      [&](auto l) __attribute__((always_inline)) {  // generic: never made for sixteen lanes
        const auto v = values<ties>(dij + row_k[l], dik + row_j[l], row_i[l] + djk, b.tie_absolute,
                                    b.tie_bound);
        add(v, true, std::false_type{}, l, std::false_type{}, lanes::half_tag<0>{});
      });
  if constexpr (in_bytes) bytes.store(*b.bins);
  block.add(g);
  quartet_sums sums;
  if constexpr (per_taxon) {
    sums.delta = g.delta.sum();
    sums.q = g.q.sum();
    sums.r = g.r.sum();
    sums.q_squares = g.qq.sum();
    sums.degenerate = (n - from) - g.proper_count();
    sums.examined = n - from;
  }
  return sums;
}

// Adds the totals of a group to one of its first three taxa.
void add_to_taxon(taxon_table& t, std::size_t taxon, const quartet_sums& g) {
  t.delta[taxon] += g.delta;
  t.q[taxon] += g.q;
  t.r[taxon] += g.r;
  t.q_squares[taxon] += g.q_squares;
  t.degenerate[taxon] += g.degenerate;
  t.quartets[taxon] += g.examined;
}

// Visits the quartets whose first taxon lies in first .. last - 1 and is taken, in lexicographic
// order of (i, j, k, l). Returns their totals; with distributions, their deviations are about
// the block's shift.
template <class V, bool per_taxon, bool distributions, bool ties>
[[gnu::always_inline]] inline quartet_sums enumerate(const float* d, int n, int first, int last,
                                                     const char* take, const block_state& b) {
  quartet_lanes<V, per_taxon, distributions> block;
  std::int64_t examined = 0;
  const auto un = static_cast<std::size_t>(n);
  // The 32-bit lane counts of the histogram hold the quartets of one first index up to 2000
  // taxa, of one pair beyond; the degenerate lanes hold those of a pair.
  const bool flush_per_pair = n > 2000;
  for (int i = first; i < last && i + 3 < n; ++i) {
    if (!take[i]) continue;
    const float* row_i = d + static_cast<std::size_t>(i) * un;
    for (int j = i + 1; j + 2 < n; ++j) {
      const float* row_j = d + static_cast<std::size_t>(j) * un;
      const float dij = row_i[j];
      for (int k = j + 1; k + 1 < n; ++k) {
        const float* row_k = d + static_cast<std::size_t>(k) * un;
        const quartet_sums g = quartet_group<V, per_taxon, distributions, ties>(
            row_i, row_j, row_k, dij, row_i[k], row_j[k], k + 1, n, b, block);
        if constexpr (per_taxon) {
          add_to_taxon(*b.table, static_cast<std::size_t>(i), g);
          add_to_taxon(*b.table, static_cast<std::size_t>(j), g);
          add_to_taxon(*b.table, static_cast<std::size_t>(k), g);
          ++b.table->groups_from[static_cast<std::size_t>(k) + 1];
        }
      }
      examined += detail::choose(n - 1 - j, 2);
      block.flush_proper();
      if constexpr (distributions) {
        if (flush_per_pair) b.bins->flush();
      }
    }
    if constexpr (distributions) b.bins->flush();
  }
  quartet_sums total;
  total.delta = block.delta.sum();
  total.q = block.q.sum();
  total.r = block.r.sum();
  total.q_squares = block.qq.sum();
  total.r_squares = block.rr.sum();
  total.rq_squares = block.rq.sum();
  total.degenerate = examined - block.proper_count();
  total.examined = examined;
  if constexpr (distributions) {
    // Σ (δ - shift) from Σ δ: no cancellation worth a digit, since both sums are exact to
    // rounding and the shift is a δ of the block.
    const auto shift = static_cast<double>(b.shift);
    total.deviations = total.delta - static_cast<double>(examined) * shift;
    total.squared_deviations = block.dev2.sum();
  }
  return total;
}

// The partial result of one block.
struct block_result {
  quartet_sums sums;
  float shift = 0.0f;
  histogram bins;
  taxon_table table;
};

// Decides which first taxa are examined: all, or each with probability `fraction`, one draw per
// first taxon in ascending order, examined or not: the draws decide the sample.
std::vector<char> first_taxa(int n, float fraction, std::optional<std::uint64_t> seed,
                             bool sampling) {
  std::vector<char> take(static_cast<std::size_t>(n), 1);
  if (!sampling) return take;
  std::mt19937_64 generator(seed
                                ? *seed
                                : static_cast<std::uint64_t>(
                                      std::chrono::system_clock::now().time_since_epoch().count()));
  const auto p = static_cast<double>(fraction);
  for (int i = 0; i + 3 < n; ++i) {
    const double u = static_cast<double>(generator() >> 11) * 0x1p-53;  // uniform on [0, 1)
    take[static_cast<std::size_t>(i)] = u <= p;
  }
  return take;
}

// The mean and the sum of squared deviations of δ, combined block by block (Chan, Golub and
// LeVeque's update), each block's from its sums about its own shift.
struct delta_moments {
  double count = 0.0, mean = 0.0, m2 = 0.0;

  void add(const quartet_sums& s, float shift) {
    if (s.examined == 0) return;
    const auto nb = static_cast<double>(s.examined);
    const double mean_b = static_cast<double>(shift) + s.deviations / nb;
    const double m2_b = s.squared_deviations - s.deviations * (s.deviations / nb);
    if (count == 0.0) {
      mean = mean_b;
      m2 = m2_b;
    } else {
      const double step = mean_b - mean;
      const double total = count + nb;
      mean += step * (nb / total);
      m2 += m2_b + step * step * (count * nb / total);
    }
    count += nb;
  }
  double sd() const {
    if (count < 2.0) return std::numeric_limits<double>::quiet_NaN();
    return std::sqrt(std::max(m2, 0.0) / (count - 1.0));
  }
};

// The means of a block or of a taxon from its totals over `quartets`: δ and ε, Q and R, each of
// these also over the largest distance.
template <class Result>
void set_means(Result& x, float delta, float degenerate, float q, float r, float quartets,
               float max) {
  x.delta_value = delta / quartets;
  x.epsilon_value = (delta + degenerate) / quartets;
  x.absolute_mean_q = q / quartets;
  x.rescaled_mean_q = x.absolute_mean_q / max;
  x.absolute_mean_r = r / quartets;
  x.rescaled_mean_r = x.absolute_mean_r / max;
}

}  // namespace

float sampling_fraction(int n, int max_taxa) {
  const auto a = static_cast<float>(
      detail::checked_count(max_taxa - 1, max_taxa - 2, max_taxa - 3, 24, "quartets", max_taxa));
  const auto b = static_cast<float>(detail::checked_count(n - 1, n - 2, n - 3, 24, "quartets", n));
  const float ratio = a / b;
  if (!(ratio >= 0.0f && ratio <= 1.0f))
    throw count_error("sampling ratio " + std::to_string(ratio) + " is outside 0..1");
  const float fraction = (static_cast<float>(max_taxa) * ratio) / static_cast<float>(n);
  if (!(fraction >= 0.0f && fraction <= 1.0f))
    throw count_error("sampling fraction " + std::to_string(fraction) + " is outside 0..1");
  return fraction;
}

quartet_result quartets(const fast_dist_mat_type& m, const quartet_options& options) {
  const int n = m.ntax();
  const auto un = static_cast<std::size_t>(n);
  const auto [max, ssq] = distfunc::max_and_ssq(m);

  quartet_result res;
  res.ntax = n;
  res.ties = options.ties.mode;
  res.tie_absolute = tie_absolute(options.ties, m);
  const bool ties = res.ties != ties_type::OFF;
  const float tie_part = ties ? res.tie_absolute : 0.0f;
  // The largest tolerance: that of the largest sum there can be.
  const float tie_bound = tie_part + lanes::four_ulps(max + max);
  const bool sampling = !options.all && n > options.max_taxa;
  if (sampling) res.fraction = sampling_fraction(n, options.max_taxa);
  const std::vector<char> take = first_taxa(n, res.fraction, options.seed, sampling);

  const std::vector<int> starts =
      detail::cut_blocks(n - 3, [&](int i) { return detail::choose(n - 1 - i, 3); });
  const int blocks = static_cast<int>(starts.size()) - 1;
  const int threads = detail::thread_count(options.threads);
  const int slots = detail::slot_count(blocks, threads);
  const bool per_taxon = options.per_taxon;
  const bool distributions = options.distributions;
  std::vector<block_result> partial(static_cast<std::size_t>(slots));
  if (per_taxon)
    for (block_result& p : partial) p.table = taxon_table(un);

  const float* d = m.values().data();
  const bool finite = detail::finite_values(max);
  const auto compute = [&](int block, int slot) {
    block_result& p = partial[static_cast<std::size_t>(slot)];
    const int first = starts[static_cast<std::size_t>(block)];
    const int last = starts[static_cast<std::size_t>(block) + 1];
    p.table.clear();
    p.bins.lane_counts.fill(0);
    p.bins.counts.fill(0);
    p.bins.bytes.fill(0);
    p.bins.byte_steps = 0;
    // The shift: the δ of the block's first quartet.
    p.shift = 0.0f;
    for (int i = first; i < last && i + 3 < n; ++i) {
      if (!take[static_cast<std::size_t>(i)]) continue;
      const auto ui = static_cast<std::size_t>(i);
      const float* row_i = d + ui * un;
      const float* row_j = row_i + un;
      const float s1 = row_i[1 + ui] + row_j[un + 3 + ui];
      const float s2 = row_i[2 + ui] + row_j[3 + ui];
      const float s3 = row_i[3 + ui] + row_j[2 + ui];
      p.shift = ties ? values<true>(s1, s2, s3, tie_part, tie_bound).ratio
                     : values<false>(s1, s2, s3, tie_part, tie_bound).ratio;
      break;
    }
    const block_state state{&p.table, &p.bins, p.shift, tie_part, tie_bound};
    detail::dispatch(
        [&](auto lanes_of) {
          using V = typename decltype(lanes_of)::type;
          const auto run = [&]<bool t, bool h>() {
            p.sums = ties ? enumerate<V, t, h, true>(d, n, first, last, take.data(), state)
                          : enumerate<V, t, h, false>(d, n, first, last, take.data(), state);
          };
          if (per_taxon) {
            distributions ? run.template operator()<true, true>()
                          : run.template operator()<true, false>();
          } else {
            distributions ? run.template operator()<false, true>()
                          : run.template operator()<false, false>();
          }
        },
        n >= 16, finite);
    if (per_taxon) {
      taxon_table& t = p.table;
      std::int64_t groups = 0;
      for (std::size_t l = 0; l < un; ++l) {
        groups += t.groups_from[l];
        t.quartets[l] += groups;
        t.degenerate[l] += groups - t.proper_as_l[l];
      }
    }
  };

  quartet_sums total;
  delta_moments moments;
  taxon_table table(per_taxon ? un : 0);
  std::int64_t done = 0;
  std::int64_t all_items = 0;  // in the first taxa taken
  for (int i = 0; i + 3 < n; ++i)
    if (take[static_cast<std::size_t>(i)]) all_items += detail::choose(n - 1 - i, 3);
  const auto combine = [&](int slot) {
    const block_result& p = partial[static_cast<std::size_t>(slot)];
    total.add(p.sums);
    if (distributions) {
      moments.add(p.sums, p.shift);
      for (int b = 0; b < delta_bins; ++b)
        res.delta_histogram[static_cast<std::size_t>(b)] +=
            p.bins.counts[static_cast<std::size_t>(b)];
    }
    if (per_taxon) {
      for (std::size_t t = 0; t < un; ++t) {
        table.delta[t] += p.table.delta[t];
        table.q[t] += p.table.q[t];
        table.r[t] += p.table.r[t];
        table.q_squares[t] += p.table.q_squares[t];
        table.degenerate[t] += p.table.degenerate[t];
        table.quartets[t] += p.table.quartets[t];
      }
    }
    done += p.sums.examined;
    if (options.progress) options.progress(done, all_items);
  };
  detail::run_blocks(blocks, threads, slots, compute, combine);

  // A quartet sum, Q or R out of range leaves a NaN or an infinity in these totals.
  res.examined = total.examined;
  res.sum_of_squares = ssq;
  res.maximum_distance = max;
  res.delta_total = nonneg_total(total.delta);
  res.q_total = nonneg_total(total.q);
  res.r_total = nonneg_total(total.r);
  res.q_squares = nonneg_total(total.q_squares);
  res.r_squares = nonneg_total(total.r_squares);
  res.rq_squares = nonneg_total(total.rq_squares);
  res.degenerate_total = static_cast<float>(total.degenerate);
  const float q = nonneg(static_cast<float>(total.examined));
  res.non_additivity = root(res.q_squares / ssq);
  res.additivity = root(res.r_squares / ssq);
  res.squared_r_q_diff = root(res.rq_squares / ssq);
  const float root_ssq = root(ssq);
  set_means(res, res.delta_total, res.degenerate_total, res.q_total, res.r_total, q, max);
  res.q_per_sqrt_ss = res.q_total / root_ssq;
  res.r_per_sqrt_ss = res.r_total / root_ssq;

  const float nan = std::numeric_limits<float>::quiet_NaN();
  res.has_distributions = distributions;
  res.delta_sd = distributions ? static_cast<float>(moments.sd()) : nan;
  double mean_square = 0.0;  // of the mean distance, in double
  if (distributions) {
    double sum = 0.0;
    for (std::size_t i = 0; i + 1 < un; ++i)
      for (std::size_t j = i + 1; j < un; ++j) sum += static_cast<double>(d[i * un + j]);
    const double mean = sum / (static_cast<double>(n) * static_cast<double>(n - 1) / 2.0);
    mean_square = mean * mean;
    res.mean_distance = static_cast<float>(mean);
    res.q_residual =
        static_cast<float>(total.q_squares / static_cast<double>(total.examined) / mean_square);
  } else {
    res.mean_distance = nan;
    res.q_residual = nan;
  }

  if (per_taxon) {
    res.taxa.resize(un);
    for (std::size_t t = 0; t < un; ++t) {
      quartet_taxon& x = res.taxa[t];
      x.examined = table.quartets[t];
      x.delta_sum = nonneg_total(table.delta[t]);
      x.q_sum = nonneg_total(table.q[t]);
      x.r_sum = nonneg_total(table.r[t]);
      x.degenerate = static_cast<float>(table.degenerate[t]);
      set_means(x, x.delta_sum, x.degenerate, x.q_sum, x.r_sum, static_cast<float>(x.examined),
                max);
      x.q_residual = distributions
                         ? static_cast<float>(table.q_squares[t] / static_cast<double>(x.examined) /
                                              mean_square)
                         : nan;
    }
  }
  return res;
}

}  // namespace corvin::stats

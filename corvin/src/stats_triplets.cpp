// Triplet statistics: how far a distance matrix departs from a metric, an ultrametric and a
// hierarchical structure, over all sets of three taxa.
#include "stats_blocks.hpp"

#include <corvin/distfunc.hpp>

#include <algorithm>
#include <type_traits>

namespace corvin::stats {

namespace {

struct triplet_sums {
  double h = 0.0;  // non-hierarchicness
  double m = 0.0;  // non-metricity
  double m_squares = 0.0;
  double u = 0.0;  // non-ultrametricity
  double u_squares = 0.0;

  void add(const triplet_sums& o) {
    h += o.h;
    m += o.m;
    m_squares += o.m_squares;
    u += o.u;
    u_squares += o.u_squares;
  }
};

// Per-taxon sums of one block: the first two taxa of a triplet get the totals of its group
// (i, j); the third gets each triplet's values one by one.
struct taxon_table {
  // Room for a step past the last column.
  explicit taxon_table(std::size_t n = 0)
      : h(n + lanes::max_width), m(n + lanes::max_width), u(n + lanes::max_width) {}
  std::vector<double> h, m, u;
  void clear() {
    for (auto* v : {&h, &m, &u}) std::fill(v->begin(), v->end(), 0.0);
  }
};

template <class V>
struct triplet_values {
  V h, m, u;
};

// x = D(i, j), y = D(i, k), z = D(j, k). h: the smallest distance over the middle one, 1 when
// they are equal. m: the excess of the largest over the sum of the other two, subtracted in the
// order x, y, z except that the largest comes first; at most one of the three tests can hold.
// u: the largest minus the middle one. One triplet (V = float) or a step's in lanes. With ties, h
// is 1 when the middle and the smallest lie within the tolerance (`tie_absolute` plus four units
// in the last place of the middle one), m and u are 0 within it (of the largest).
template <bool ties, class V>
[[gnu::always_inline]] inline triplet_values<V> values(V x, V y, V z, V tie_absolute, V tie_bound) {
  using lanes::select;
  const auto o = lanes::order(x, y, z);
  const V one = lanes::splat<V>(1.0f);
  const V zero = lanes::splat<V>(0.0f);
  V m = select(x + y < z, (z - x) - y,
               select(x + z < y, (y - x) - z, select(y + z < x, (x - y) - z, zero)));
  V u = o.large - o.middle;
  // The smallest over the middle one where they differ (by more than the tolerance), else 1.
  const auto h = [&](auto spread) __attribute__((always_inline)) {
    return select(spread, o.small / select(spread, o.middle, one), one);
  };
  // Every tolerance lies within `tie_bound`: where no gap between the distances does and no m
  // above zero does, nothing ties. (m >= 0: where its test passes, z - x rounds to at least y.
  // The float just below m stands for it: at most the bound where m is, a NaN that the minimum
  // passes over where m is 0.)
  if (ties && lanes::any_at_most(
                  lanes::min(lanes::min(o.middle - o.small, u), lanes::just_below(m)), tie_bound)) {
    const V tolerance = tie_absolute + lanes::four_ulps(o.large);
    m = select(lanes::within(m, tolerance), zero, m);
    u = select(lanes::within(u, tolerance), zero, u);
    return {h(tie_absolute + lanes::four_ulps(o.middle) < o.middle - o.small), m, u};
  }
  return {h(o.middle > o.small), m, u};
}

// The triplets (i, j, k) for k = from .. n-1; with a table, adds each triplet's values to k. V
// holds eight or sixteen lanes.
template <class V, bool per_taxon, bool ties>
[[gnu::always_inline]] inline triplet_sums triplet_group(const float* row_i, const float* row_j,
                                                         float dij, int from, int n, taxon_table* t,
                                                         float tie_absolute, float tie_bound) {
  // For the baseline, double lanes in registers: measured faster here than in memory.
  using D = std::conditional_t<std::is_same_v<V, lanes::f8>, lanes::d4, lanes::d2x2>;
  // In the order `pairs`, scaled where their values serve nowhere else (see lanes::double_sum).
  lanes::double_sum<V, D, lanes::sum_order::pairs, !per_taxon> h, m, u;
  lanes::double_sum<V, D, lanes::sum_order::pairs, true> mm, uu;
  // One triplet's values, or a step's in lanes, added at column k.
  // `first`: the step is the group's first; `half`: the half of a stretch of sixteen columns it
  // covers (see lanes::put). One triplet at a time takes neither.
  const auto add = [&](const auto& v, int k, auto... at) __attribute__((always_inline)) {
    if constexpr (per_taxon) {
      h.add_and_to(v.h, t->h.data() + k, at...);
      m.add_and_to(v.m, t->m.data() + k, at...);
      u.add_and_to(v.u, t->u.data() + k, at...);
    } else {
      h.add(v.h, at...);
      m.add(v.m, at...);
      u.add(v.u, at...);
    }
    mm.add(v.m * v.m, at...);
    uu.add(v.u * v.u, at...);
  };
  const V x8 = lanes::splat<V>(dij);
  const V tie8 = lanes::splat<V>(tie_absolute);
  const V bound8 = lanes::splat<V>(tie_bound);
  lanes::sweep<V>(
      from, n,
      [&](int at, auto take, auto masked, auto first, auto half) __attribute__((always_inline)) {
        using W = lanes::lane_type_of<decltype(take)>;  // V, or eight lanes for a short last step
        auto v = values<ties>(lanes::first_lanes<W>(x8), lanes::load<W>(row_i + at),
                              lanes::load<W>(row_j + at), lanes::first_lanes<W>(tie8),
                              lanes::first_lanes<W>(bound8));
        if constexpr (masked) {
          const W zero = lanes::splat<W>(0.0f);
          v.h = lanes::select(take, v.h, zero);
          v.m = lanes::select(take, v.m, zero);
          v.u = lanes::select(take, v.u, zero);
        }
        add(v, at, first, half);
      },
      [&](auto k) __attribute__((always_inline)) {  // generic: never made for sixteen lanes
        add(values<ties>(dij, row_i[k], row_j[k], tie_absolute, tie_bound), k);
      });
  return {h.sum(), m.sum(), mm.sum(), u.sum(), uu.sum()};
}

template <class V, bool per_taxon, bool ties>
[[gnu::always_inline]] inline triplet_sums enumerate(const float* d, int n, int first, int last,
                                                     taxon_table* t, float tie_absolute,
                                                     float tie_bound) {
  triplet_sums total;
  const auto un = static_cast<std::size_t>(n);
  for (int i = first; i < last && i + 2 < n; ++i) {
    const float* row_i = d + static_cast<std::size_t>(i) * un;
    for (int j = i + 1; j + 1 < n; ++j) {
      const float* row_j = d + static_cast<std::size_t>(j) * un;
      const triplet_sums g = triplet_group<V, per_taxon, ties>(row_i, row_j, row_i[j], j + 1, n, t,
                                                               tie_absolute, tie_bound);
      total.add(g);
      if constexpr (per_taxon) {
        for (const auto taxon : {static_cast<std::size_t>(i), static_cast<std::size_t>(j)}) {
          t->h[taxon] += g.h;
          t->m[taxon] += g.m;
          t->u[taxon] += g.u;
        }
      }
    }
  }
  return total;
}

struct block_result {
  triplet_sums sums;
  taxon_table table;
};

// The means of a result or of a taxon from its totals over `triplets`: h, m and u, the last two
// also over the largest distance.
template <class Result>
void set_means(Result& x, float h, float m, float u, float triplets, float max) {
  x.non_hierarchicness = h / triplets;
  x.absolute_mean_m = m / triplets;
  x.rescaled_mean_m = x.absolute_mean_m / max;
  x.absolute_mean_u = u / triplets;
  x.rescaled_mean_u = x.absolute_mean_u / max;
}

}  // namespace

triplet_result triplets(const fast_dist_mat_type& m, const triplet_options& options) {
  const int n = m.ntax();
  const auto un = static_cast<std::size_t>(n);
  triplet_result res;
  res.ntax = n;
  res.ties = options.ties.mode;
  res.tie_absolute = tie_absolute(options.ties, m);
  const bool ties = res.ties != ties_type::OFF;
  const float tie_part = ties ? res.tie_absolute : 0.0f;
  res.triplets = detail::checked_count(n, n - 1, n - 2, 6, "triplets", n);
  const auto [max, ssq] = distfunc::max_and_ssq(m);
  // The largest tolerance: that of the largest distance.
  const float tie_bound = tie_part + lanes::four_ulps(max);

  const std::vector<int> starts =
      detail::cut_blocks(n - 2, [&](int i) { return detail::choose(n - 1 - i, 2); });
  const int blocks = static_cast<int>(starts.size()) - 1;
  const int threads = detail::thread_count(options.threads);
  const int slots = detail::slot_count(blocks, threads);
  const bool per_taxon = options.per_taxon;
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
    detail::dispatch(
        [&](auto lanes_of) {
          using V = typename decltype(lanes_of)::type;
          const auto run = [&]<bool t, bool x>() {
            p.sums =
                enumerate<V, t, x>(d, n, first, last, t ? &p.table : nullptr, tie_part, tie_bound);
          };
          if (per_taxon) {
            ties ? run.template operator()<true, true>() : run.template operator()<true, false>();
          } else {
            ties ? run.template operator()<false, true>() : run.template operator()<false, false>();
          }
        },
        n >= 16, finite);
  };
  triplet_sums total;
  taxon_table table(per_taxon ? un : 0);
  std::int64_t done = 0;
  int block = 0;  // the block being combined: they come in order
  const auto combine = [&](int slot) {
    const block_result& p = partial[static_cast<std::size_t>(slot)];
    total.add(p.sums);
    if (per_taxon) {
      for (std::size_t t = 0; t < un; ++t) {
        table.h[t] += p.table.h[t];
        table.m[t] += p.table.m[t];
        table.u[t] += p.table.u[t];
      }
    }
    for (int i = starts[static_cast<std::size_t>(block)];
         i < starts[static_cast<std::size_t>(block) + 1]; ++i)
      done += detail::choose(n - 1 - i, 2);
    ++block;
    if (options.progress) options.progress(done, res.triplets);
  };
  detail::run_blocks(blocks, threads, slots, compute, combine);

  res.sum_of_squares = ssq;
  res.maximum_distance = max;
  res.h_total = nonneg_total(total.h);
  res.m_total = nonneg_total(total.m);
  res.m_squares = nonneg_total(total.m_squares);
  res.u_total = nonneg_total(total.u);
  res.u_squares = nonneg_total(total.u_squares);
  const auto nf = static_cast<float>(res.triplets);
  set_means(res, res.h_total, res.m_total, res.u_total, nf, max);
  res.non_metricity = root(res.m_squares / ssq);
  res.non_ultrametricity = root(res.u_squares / ssq);

  res.taxon_triplets = (n - 1) * (n - 2) / 2;
  if (per_taxon) {
    const auto tf = static_cast<float>(res.taxon_triplets);
    res.taxa.resize(un);
    for (std::size_t t = 0; t < un; ++t) {
      triplet_taxon& x = res.taxa[t];
      x.h_sum = nonneg_total(table.h[t]);
      x.m_sum = nonneg_total(table.m[t]);
      x.u_sum = nonneg_total(table.u[t]);
      set_means(x, x.h_sum, x.m_sum, x.u_sum, tf, max);
    }
  }
  return res;
}

}  // namespace corvin::stats

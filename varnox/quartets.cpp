#include "quartets.hpp"

#include "lanes.hpp"
#include "report.hpp"

#include <corvin/distfunc.hpp>

#include <chrono>
#include <cmath>
#include <exception>
#include <random>
#include <type_traits>
#include <vector>

// The 32-byte vectors of the loops never cross a call that is not inlined: the ABI note is moot.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace varnox {

namespace {

using corvin::nonneg;
using corvin::nonneg_total;

// Double totals of one group of quartets, or of the whole matrix.
struct quartet_totals {
  double delta = 0.0;  // Q / R over non-degenerate quartets
  double q = 0.0;
  double r = 0.0;
  double q_squares = 0.0;
  double r_squares = 0.0;
  double rq_squares = 0.0;
  std::int64_t degenerate = 0;  // quartets whose three sums are equal
  std::int64_t examined = 0;

  void add(const quartet_totals& o) {
    delta += o.delta;
    q += o.q;
    r += o.r;
    q_squares += o.q_squares;
    r_squares += o.r_squares;
    rq_squares += o.rq_squares;
    degenerate += o.degenerate;
    examined += o.examined;
  }
};

// Per-taxon sums, one array per field. The sums of a quartet's first three taxa come from the
// group totals; those of its fourth taxon are added quartet by quartet into the *_as_l arrays.
struct taxon_table {
  explicit taxon_table(std::size_t n)
      : delta(n), q(n), r(n), degenerate(n), quartets(n), degenerate_as_l(n), groups_from(n + 1) {}
  std::vector<double> delta, q, r;
  std::vector<std::int64_t> degenerate, quartets;
  // A taxon lies in at most C(1291, 3) < 2^31 quartets: larger matrices are refused.
  std::vector<std::int32_t> degenerate_as_l;
  // groups_from[l]: groups (i, j, k) with k + 1 == l; their prefix sum counts the quartets that
  // hold taxon l in fourth place.
  std::vector<std::int64_t> groups_from;
};

// Q = largest - middle and R = largest - smallest of the three sums; a degenerate quartet (R = 0)
// contributes a ratio of zero.
template <class V>
struct quartet_values {
  V q, r, ratio;
};

template <class V>
inline quartet_values<V> values(V s1, V s2, V s3) {
  const auto o = lanes::order(s1, s2, s3);
  const V q = o.large - o.middle;
  const V r = o.large - o.small;
  const auto degenerate = r == lanes::splat<V>(0.0f);
  // A NaN R (from infinite sums) is not degenerate: its NaN reaches the totals, which fail.
  const V ratio = q / lanes::select(degenerate, lanes::splat<V>(1.0f), r);
  return {q, r, lanes::select(degenerate, lanes::splat<V>(0.0f), ratio)};
}

inline quartet_values<float> values(float s1, float s2, float s3) {
  const auto o = lanes::order(s1, s2, s3);
  const float q = o.large - o.middle;
  const float r = o.large - o.small;
  return {q, r, r == 0.0f ? 0.0f : q / r};
}

// The quartets (i, j, k, l) for l = from .. n-1 (from >= 1, n >= 4). Returns their totals; with a
// table, adds each quartet's values to its fourth taxon l. V holds eight lanes.
template <class V, bool per_taxon>
quartet_totals quartet_group(const float* row_i, const float* row_j, const float* row_k,
                             float dij, float dik, float djk, int from, int n, taxon_table* t) {
  // Double lanes in 32-byte vectors, which the baseline keeps in memory: measured faster here
  // than halves in registers, which run short.
  using D = lanes::d4;
  lanes::double_sum<V, D> delta, q, r, qq, rr, rq;
  using M = lanes::mask_of<V>;
  M degenerate{};
  std::int64_t degenerate_rest = 0;
  const V dij8 = lanes::splat<V>(dij);
  const V djk8 = lanes::splat<V>(djk);
  const V dik8 = lanes::splat<V>(dik);
  // One quartet's values, or eight quartets' in lanes, added to the sums and, with a table, to
  // the fourth taxa from column `at` on.
  const auto add = [&](const auto& v, auto is_degenerate, int at) {
    const auto rmq = v.r - v.q;
    delta.add(v.ratio);
    q.add(v.q);
    r.add(v.r);
    qq.add(v.q * v.q);
    rr.add(v.r * v.r);
    rq.add(rmq * rmq);
    if constexpr (std::is_same_v<decltype(is_degenerate), bool>) {
      degenerate_rest += is_degenerate;
    } else {
      degenerate -= is_degenerate;
    }
    if constexpr (per_taxon) {
      lanes::add_to<D>(t->delta.data() + at, v.ratio);
      lanes::add_to<D>(t->q.data() + at, v.q);
      lanes::add_to<D>(t->r.data() + at, v.r);
      lanes::count_to(t->degenerate_as_l.data() + at, is_degenerate);
    }
  };
  // Eight quartets at a time, the last up to seven with the last eight cells of the rows: lanes
  // that are not active (before `from` or already done) add zeros, which leave every sum as it is.
  auto step = [&]<bool masked>(int at, M active) {
    const V s1 = dij8 + lanes::load<V>(row_k + at);
    const V s2 = dik8 + lanes::load<V>(row_j + at);
    const V s3 = lanes::load<V>(row_i + at) + djk8;
    auto v = values(s1, s2, s3);
    const V zero = lanes::splat<V>(0.0f);
    M is_degenerate = v.r == zero;
    if constexpr (masked) {
      v.q = lanes::select(active, v.q, zero);
      v.r = lanes::select(active, v.r, zero);
      v.ratio = lanes::select(active, v.ratio, zero);
      is_degenerate &= active;
    }
    add(v, is_degenerate, at);
  };
  int l = from;
  for (; l + lanes::width <= n; l += lanes::width) step.template operator()<false>(l, M{});
  if (l < n && n >= lanes::width) {
    const int at = n - lanes::width;
    step.template operator()<true>(at, lanes::lane_index<M>() + at >= l);
  } else {
    // Fewer taxa than lanes: one quartet at a time.
    for (; l < n; ++l) {
      const auto v = values(dij + row_k[l], dik + row_j[l], row_i[l] + djk);
      add(v, v.r == 0.0f, l);
    }
  }
  quartet_totals g;
  g.delta = delta.sum();
  g.q = q.sum();
  g.r = r.sum();
  g.q_squares = qq.sum();
  g.r_squares = rr.sum();
  g.rq_squares = rq.sum();
  g.degenerate = degenerate_rest;
  for (int lane = 0; lane < lanes::width; ++lane) g.degenerate += degenerate[lane];
  g.examined = n - from;
  return g;
}

// Adds the totals of a group to one of its first three taxa.
void add_to_taxon(taxon_table& t, std::size_t taxon, const quartet_totals& g) {
  t.delta[taxon] += g.delta;
  t.q[taxon] += g.q;
  t.r[taxon] += g.r;
  t.degenerate[taxon] += g.degenerate;
  t.quartets[taxon] += g.examined;
}

// Decides which first taxa are examined: all, or each with probability `fraction`.
class first_taxon_sampler {
 public:
  first_taxon_sampler() = default;
  first_taxon_sampler(float fraction, std::uint64_t seed)
      : sampling_(true), fraction_(static_cast<double>(fraction)), generator_(seed) {}
  float fraction() const { return sampling_ ? static_cast<float>(fraction_) : 1.0f; }
  // One draw per first taxon, examined or not: the draws decide the sample.
  bool take() {
    if (!sampling_) return true;
    const double u = static_cast<double>(generator_() >> 11) * 0x1p-53;  // uniform on [0, 1)
    return u <= fraction_;
  }

 private:
  bool sampling_ = false;
  double fraction_ = 1.0;
  std::mt19937_64 generator_;
};

// Visits the quartets in lexicographic order of (i, j, k, l), each first taxon i only if the
// sampler takes it (asked once per i, in ascending order).
template <class V, bool per_taxon>
[[gnu::always_inline]] inline quartet_totals enumerate(const float* d, int n, taxon_table* t,
                                                       first_taxon_sampler& sampler) {
  quartet_totals total;
  const auto un = static_cast<std::size_t>(n);
  for (int i = 0; i + 3 < n; ++i) {
    if (!sampler.take()) continue;
    const float* row_i = d + static_cast<std::size_t>(i) * un;
    for (int j = i + 1; j + 2 < n; ++j) {
      const float* row_j = d + static_cast<std::size_t>(j) * un;
      const float dij = row_i[j];
      for (int k = j + 1; k + 1 < n; ++k) {
        const float* row_k = d + static_cast<std::size_t>(k) * un;
        const quartet_totals g =
            quartet_group<V, per_taxon>(row_i, row_j, row_k, dij, row_i[k], row_j[k], k + 1, n, t);
        total.add(g);
        if constexpr (per_taxon) {
          add_to_taxon(*t, static_cast<std::size_t>(i), g);
          add_to_taxon(*t, static_cast<std::size_t>(j), g);
          add_to_taxon(*t, static_cast<std::size_t>(k), g);
          ++t->groups_from[static_cast<std::size_t>(k) + 1];
        }
      }
    }
  }
  if constexpr (per_taxon) {
    std::int64_t groups = 0;
    for (std::size_t l = 0; l < un; ++l) {
      groups += t->groups_from[l];
      t->quartets[l] += groups;
      t->degenerate[l] += t->degenerate_as_l[l];
    }
  }
  return total;
}

// The loop compiled for the x86-64 baseline and, where the processor has it, for AVX2: everything
// it calls is compiled into it, so every step of the AVX2 version runs on all eight lanes at once.
template <bool per_taxon>
[[gnu::flatten]] quartet_totals enumerate_baseline(const float* d, int n, taxon_table* t,
                                                   first_taxon_sampler& sampler) {
  return enumerate<lanes::f4x2, per_taxon>(d, n, t, sampler);
}
#if defined(__x86_64__) || defined(__i386__)
template <bool per_taxon>
[[gnu::target("avx2"), gnu::flatten]] quartet_totals enumerate_avx2(
    const float* d, int n, taxon_table* t, first_taxon_sampler& sampler) {
  return enumerate<lanes::f8, per_taxon>(d, n, t, sampler);
}
#endif
template <bool per_taxon>
quartet_totals enumerate_fastest(const float* d, int n, taxon_table* t,
                                 first_taxon_sampler& sampler) {
#if defined(__x86_64__) || defined(__i386__)
  if (lanes::use_avx2()) return enumerate_avx2<per_taxon>(d, n, t, sampler);
#endif
  return enumerate_baseline<per_taxon>(d, n, t, sampler);
}

// The probability with which each first taxon is examined when n > max_taxa: about
// C(max_taxa, 4) / C(n, 4). Writes "Too many quartets." to err when it cannot be formed.
float sampling_fraction(int n, int max_taxa, std::FILE* out, std::FILE* err) {
  std::fflush(out);  // the count routine may write to err: keep the two streams in order
  try {
    const auto a = static_cast<float>(corvin::distfunc::no_quartets(max_taxa, err));
    const auto b = static_cast<float>(corvin::distfunc::no_quartets(n, err));
    const float ratio = a / b;
    if (!(ratio >= 0.0f && ratio <= 1.0f))
      throw corvin::range_error("sampling ratio " + std::to_string(ratio) + " is outside 0..1");
    const float fraction = (static_cast<float>(max_taxa) * ratio) / static_cast<float>(n);
    if (!(fraction >= 0.0f && fraction <= 1.0f))
      throw corvin::range_error("sampling fraction " + std::to_string(fraction) +
                                " is outside 0..1");
    return fraction;
  } catch (...) {
    std::fputs("Too many quartets.\n", err);
    std::fflush(err);
    throw;
  }
}

std::uint64_t clock_seed() {
  return static_cast<std::uint64_t>(
      std::chrono::system_clock::now().time_since_epoch().count());
}

// A taxon's row of the table, checked before anything is printed.
struct taxon_row {
  float delta, q, r, degenerate;
  std::int64_t quartets;
};

}  // namespace

float report_root(float quotient) {
  if (quotient < 0.0f)
    throw corvin::argument_error("square root of " + std::to_string(quotient));
  if (quotient == 0.0f) return 0.0f;
  return static_cast<float>(std::sqrt(static_cast<double>(quotient)));
}

void distance_quality(const corvin::fast_dist_mat_type& m, int max_taxa, bool per_taxon,
                      std::FILE* out, std::FILE* err, std::optional<std::uint64_t> seed) {
  try {
    const int n = m.ntax();
    const auto [max, ssq] = corvin::distfunc::max_and_ssq(m);

    first_taxon_sampler sampler;
    if (n > max_taxa) {
      const float fraction = sampling_fraction(n, max_taxa, out, err);
      sampler = first_taxon_sampler(fraction, seed ? *seed : clock_seed());
    }

    const float* d = m.values().data();
    quartet_totals total;
    std::vector<taxon_row> rows;
    if (per_taxon) {
      taxon_table table(static_cast<std::size_t>(n));
      total = enumerate_fastest<true>(d, n, &table, sampler);
      rows.reserve(static_cast<std::size_t>(n));
      for (std::size_t t = 0; t < static_cast<std::size_t>(n); ++t) {
        rows.push_back({nonneg_total(table.delta[t]), nonneg_total(table.q[t]),
                        nonneg_total(table.r[t]), static_cast<float>(table.degenerate[t]),
                        table.quartets[t]});
      }
    } else {
      total = enumerate_fastest<false>(d, n, nullptr, sampler);
    }

    // A quartet sum, Q or R out of range leaves a NaN or an infinity in these totals.
    const float delta_total = nonneg_total(total.delta);
    const float q_total = nonneg_total(total.q);
    const float r_total = nonneg_total(total.r);
    const float q_squares = nonneg_total(total.q_squares);
    const float r_squares = nonneg_total(total.r_squares);
    const float rq_squares = nonneg_total(total.rq_squares);
    const auto degenerate_total = static_cast<float>(total.degenerate);
    const float q = nonneg(static_cast<float>(total.examined));
    const float non_additivity = report_root(q_squares / ssq);
    const float additivity = report_root(r_squares / ssq);
    const float rq_diff = report_root(rq_squares / ssq);
    const float root_ssq = report_root(ssq);
    const float mean_q = q_total / q;
    const float mean_r = r_total / q;

    print_line(out, "Quartets_examined: ", integer_image(total.examined));
    print_line(out, "Fraction_examined: ", real_image(sampler.fraction()));
    print_line(out, "Sum_of_squares:    ", real_image(ssq));
    print_line(out, "Maximum_distance:  ", real_image(max));
    print_line(out, "Delta_value:       ", real_image(delta_total / q));
    print_line(out, "Epsilon_value:     ", real_image((delta_total + degenerate_total) / q));
    print_line(out, "Non_additivity:    ", real_image(non_additivity));
    print_line(out, "Additivity:        ", real_image(additivity));
    print_line(out, "Squared_R_Q_diff.: ", real_image(rq_diff));
    print_line(out, "Absolute_mean_Q:   ", real_image(mean_q));
    print_line(out, "Rescaled_mean_Q:   ", real_image(mean_q / max));
    print_line(out, "Q_per_sqrt_SS:     ", real_image(q_total / root_ssq));
    print_line(out, "Absolute_mean_R:   ", real_image(mean_r));
    print_line(out, "Rescaled_mean_R:   ", real_image(mean_r / max));
    print_line(out, "R_per_sqrt_SS:     ", real_image(r_total / root_ssq));
    std::fputc('\n', out);

    if (per_taxon) {
      std::fputs("Taxon\tQE\tDV\tEV\tAMQ\tRMQ\tAMR\tRMR\n", out);
      for (std::size_t t = 0; t < rows.size(); ++t) {
        const taxon_row& row = rows[t];
        const auto qt = static_cast<float>(row.quartets);
        const float amq = row.q / qt;
        const float amr = row.r / qt;
        std::string line = m.labels()[t];
        for (const std::string& field :
             {integer_image(row.quartets), real_image(row.delta / qt),
              real_image((row.delta + row.degenerate) / qt), real_image(amq),
              real_image(amq / max), real_image(amr), real_image(amr / max)}) {
          line += '\t';
          line += field;
        }
        line += '\n';
        std::fwrite(line.data(), 1, line.size(), out);
      }
      std::fputc('\n', out);
    }
  } catch (const std::exception& e) {
    std::throw_with_nested(statistics_error(e.what()));
  }
}

}  // namespace varnox

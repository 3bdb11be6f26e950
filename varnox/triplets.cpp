#include "triplets.hpp"

#include "lanes.hpp"
#include "quartets.hpp"
#include "report.hpp"

#include <corvin/distfunc.hpp>

#include <string>
#include <type_traits>
#include <vector>

// The 32-byte vectors of the loops never cross a call that is not inlined: the ABI note is moot.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace varnox {

namespace {

using corvin::nonneg_total;

struct triplet_totals {
  double h = 0.0;  // non-hierarchicness
  double m = 0.0;  // non-metricity
  double m_squares = 0.0;
  double u = 0.0;  // non-ultrametricity
  double u_squares = 0.0;
};

// Per-taxon sums: the first two taxa of a triplet get the totals of its group (i, j); the third
// gets each triplet's values one by one.
struct taxon_table {
  explicit taxon_table(std::size_t n) : h(n), m(n), u(n) {}
  std::vector<double> h, m, u;
};

template <class V>
struct triplet_values {
  V h, m, u;
};

// x = D(i, j), y = D(i, k), z = D(j, k). h: the smallest distance over the middle one, 1 when
// they are equal. m: the excess of the largest over the sum of the other two, subtracted in the
// order x, y, z except that the largest comes first; at most one of the three tests can hold.
// u: the largest minus the middle one.
inline triplet_values<float> values(float x, float y, float z) {
  const auto o = lanes::order(x, y, z);
  const float h = o.middle > o.small ? o.small / o.middle : 1.0f;
  float m = 0.0f;
  if (x + y < z) {
    m = (z - x) - y;
  } else if (x + z < y) {
    m = (y - x) - z;
  } else if (y + z < x) {
    m = (x - y) - z;
  }
  return {h, m, o.large - o.middle};
}

template <class V>
inline triplet_values<V> values(V x, V y, V z) {
  using lanes::select;
  const auto o = lanes::order(x, y, z);
  const V one = lanes::splat<V>(1.0f);
  const V zero = lanes::splat<V>(0.0f);
  const auto spread = o.middle > o.small;
  const V h = select(spread, o.small / select(spread, o.middle, one), one);
  const V m = select(x + y < z, (z - x) - y,
                     select(x + z < y, (y - x) - z, select(y + z < x, (x - y) - z, zero)));
  return {h, m, o.large - o.middle};
}

// The triplets (i, j, k) for k = from .. n-1; with a table, adds each triplet's values to k. V
// holds eight lanes.
template <class V, bool per_taxon>
triplet_totals triplet_group(const float* row_i, const float* row_j, float dij, int from, int n,
                             taxon_table* t) {
  // For the baseline, double lanes in registers: measured faster here than in memory.
  using D = std::conditional_t<std::is_same_v<V, lanes::f8>, lanes::d4, lanes::d2x2>;
  lanes::double_sum<V, D> h, m, mm, u, uu;
  // One triplet's values, or eight triplets' in lanes, added at column k.
  const auto add = [&](const auto& v, int k) {
    h.add(v.h);
    m.add(v.m);
    mm.add(v.m * v.m);
    u.add(v.u);
    uu.add(v.u * v.u);
    if constexpr (per_taxon) {
      lanes::add_to<D>(t->h.data() + k, v.h);
      lanes::add_to<D>(t->m.data() + k, v.m);
      lanes::add_to<D>(t->u.data() + k, v.u);
    }
  };
  const V x8 = lanes::splat<V>(dij);
  int k = from;
  for (; k + lanes::width <= n; k += lanes::width)
    add(values(x8, lanes::load<V>(row_i + k), lanes::load<V>(row_j + k)), k);
  if (k < n && n >= lanes::width) {
    // The last up to seven with the last eight cells of the rows: lanes before k add zeros, which
    // leave every sum as it is.
    const int at = n - lanes::width;
    const auto active = lanes::lane_index<lanes::mask_of<V>>() + at >= k;
    auto v = values(x8, lanes::load<V>(row_i + at), lanes::load<V>(row_j + at));
    const V zero = lanes::splat<V>(0.0f);
    v.h = lanes::select(active, v.h, zero);
    v.m = lanes::select(active, v.m, zero);
    v.u = lanes::select(active, v.u, zero);
    add(v, at);
  } else {
    for (; k < n; ++k) add(values(dij, row_i[k], row_j[k]), k);
  }
  return {h.sum(), m.sum(), mm.sum(), u.sum(), uu.sum()};
}

template <class V, bool per_taxon>
[[gnu::always_inline]] inline triplet_totals enumerate(const float* d, int n, taxon_table* t) {
  triplet_totals total;
  const auto un = static_cast<std::size_t>(n);
  for (int i = 0; i + 2 < n; ++i) {
    const float* row_i = d + static_cast<std::size_t>(i) * un;
    for (int j = i + 1; j + 1 < n; ++j) {
      const float* row_j = d + static_cast<std::size_t>(j) * un;
      const triplet_totals g = triplet_group<V, per_taxon>(row_i, row_j, row_i[j], j + 1, n, t);
      total.h += g.h;
      total.m += g.m;
      total.m_squares += g.m_squares;
      total.u += g.u;
      total.u_squares += g.u_squares;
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

// The loop compiled for the x86-64 baseline and, where the processor has it, for AVX2: everything
// it calls is compiled into it, so every step of the AVX2 version runs on all eight lanes at once.
template <bool per_taxon>
[[gnu::flatten]] triplet_totals enumerate_baseline(const float* d, int n, taxon_table* t) {
  return enumerate<lanes::f4x2, per_taxon>(d, n, t);
}
#if defined(__x86_64__) || defined(__i386__)
template <bool per_taxon>
[[gnu::target("avx2"), gnu::flatten]] triplet_totals enumerate_avx2(const float* d, int n,
                                                                     taxon_table* t) {
  return enumerate<lanes::f8, per_taxon>(d, n, t);
}
#endif
template <bool per_taxon>
triplet_totals enumerate_fastest(const float* d, int n, taxon_table* t) {
#if defined(__x86_64__) || defined(__i386__)
  if (lanes::use_avx2()) return enumerate_avx2<per_taxon>(d, n, t);
#endif
  return enumerate_baseline<per_taxon>(d, n, t);
}

struct taxon_row {
  float h, m, u;
};

}  // namespace

void triplet_quality(const corvin::fast_dist_mat_type& m, bool per_taxon, std::FILE* out,
                     std::FILE* err) {
  const int n = m.ntax();
  // no_triplets writes its message to err for these counts: keep the two streams in order.
  if (n < 3 || n > 1291) std::fflush(out);
  const std::int32_t count = corvin::distfunc::no_triplets(n, err);
  const auto [max, ssq] = corvin::distfunc::max_and_ssq(m);

  const float* d = m.values().data();
  triplet_totals total;
  std::vector<taxon_row> rows;
  if (per_taxon) {
    taxon_table table(static_cast<std::size_t>(n));
    total = enumerate_fastest<true>(d, n, &table);
    rows.reserve(static_cast<std::size_t>(n));
    for (std::size_t t = 0; t < static_cast<std::size_t>(n); ++t)
      rows.push_back({nonneg_total(table.h[t]), nonneg_total(table.m[t]), nonneg_total(table.u[t])});
  } else {
    total = enumerate_fastest<false>(d, n, nullptr);
  }
  const float h_total = nonneg_total(total.h);
  const float m_total = nonneg_total(total.m);
  const float m_squares = nonneg_total(total.m_squares);
  const float u_total = nonneg_total(total.u);
  const float u_squares = nonneg_total(total.u_squares);

  const auto nf = static_cast<float>(count);
  const float non_metricity = report_root(m_squares / ssq);
  const float non_ultrametricity = report_root(u_squares / ssq);
  const float amm = m_total / nf;
  const float amu = u_total / nf;
  print_line(out, "Number_of_triplets:", integer_image(count));
  print_line(out, "Sum_of_squares:    ", real_image(ssq));
  print_line(out, "Maximum_Distance:  ", real_image(max));
  print_line(out, "Non_hierarchicness:", real_image(h_total / nf));
  print_line(out, "Non_metricity:     ", real_image(non_metricity));
  print_line(out, "Non_ultrametricity:", real_image(non_ultrametricity));
  print_line(out, "Absolute_mean_M:   ", real_image(amm));
  print_line(out, "Rescaled_mean_M:   ", real_image(amm / max));
  print_line(out, "Absolute_mean_U:   ", real_image(amu));
  print_line(out, "Rescaled_mean_U:   ", real_image(amu / max));
  std::fputc('\n', out);

  // The number of triplets that hold any one taxon.
  const std::int32_t per_taxon_count = (n - 1) * (n - 2) / 2;
  if (per_taxon) {
    const auto tf = static_cast<float>(per_taxon_count);
    const std::string te = integer_image(per_taxon_count);
    std::fputs("Taxon\tTE\tNH\tAMM\tRMM\tAMU\tRMU\n", out);
    for (std::size_t t = 0; t < rows.size(); ++t) {
      const taxon_row& row = rows[t];
      const float ammt = row.m / tf;
      const float amut = row.u / tf;
      std::string line = m.labels()[t];
      for (const std::string& field :
           {te, real_image(row.h / tf), real_image(ammt), real_image(ammt / max),
            real_image(amut), real_image(amut / max)}) {
        line += '\t';
        line += field;
      }
      line += '\n';
      std::fwrite(line.data(), 1, line.size(), out);
    }
    std::fputc('\n', out);
  }
}

}  // namespace varnox

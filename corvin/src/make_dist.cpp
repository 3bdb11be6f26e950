#include <corvin/distfunc.hpp>

#include "taxon_pair.hpp"

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace corvin::distfunc {

std::string_view image(dist_form_type v) {
  static constexpr std::string_view names[] = {"EUKLIDEAN",
                                               "STANDARDIZED_EUKLIDEAN",
                                               "CHORD",
                                               "CANBERRA",
                                               "MANHATTAN",
                                               "BRAY_CURTIS",
                                               "EDGAR",
                                               "PEARSON",
                                               "EXCLUSIVE_EUKLIDEAN"};
  return names[static_cast<int>(v)];
}

namespace {

// Sum of term(k) over k = 0..m-1 in double precision, in four interleaved partial sums combined in
// a fixed order. Independent partial sums keep the adder busy; the fixed order makes the result
// depend only on the values. Every per-taxon sum and every per-pair sum goes through this one
// routine, so a taxon's norm and its cross sum with an identical row round identically.
template <class Term>
double lane_sum(std::size_t m, Term term) {
  double s0 = 0.0;
  double s1 = 0.0;
  double s2 = 0.0;
  double s3 = 0.0;
  std::size_t k = 0;
  for (; k + 4 <= m; k += 4) {
    s0 += term(k);
    s1 += term(k + 1);
    s2 += term(k + 2);
    s3 += term(k + 3);
  }
  for (; k < m; ++k) s0 += term(k);
  return (s0 + s1) + (s2 + s3);
}

// Σ x·y. A product of two floats is exact in double.
double cross_sum(const float* a, const float* b, std::size_t m) {
  return lane_sum(
      m, [a, b](std::size_t k) { return static_cast<double>(a[k]) * static_cast<double>(b[k]); });
}

// Σ x·y·w over the characters.
double weighted_cross_sum(const float* a, const float* b, const double* w, std::size_t m) {
  return lane_sum(m, [a, b, w](std::size_t k) {
    return static_cast<double>(a[k]) * static_cast<double>(b[k]) * w[k];
  });
}

// A quantity that is non-negative in exact arithmetic and negative here only through rounding is 0.
// NaN and -infinity come from undefined or infinite data and are kept, to fail when stored.
double rounding_floor(double x) { return x < 0.0 && std::isfinite(x) ? 0.0 : x; }

// The distance of the pair (i, j) rounded once to single precision; range_error when it is not a
// non-negative real (NaN fails both comparisons).
float to_distance(double d, const dist_mat_type& dist, std::size_t i, std::size_t j) {
  if (!rounds_to_nonneg_real(d)) [[unlikely]]
    throw range_error("the distance of " + taxon_pair(dist, i, j) + " is " + number_text(d) +
                      ", not a non-negative real");
  return static_cast<float>(d);
}

// Writes the diagonal and both triangles in pair order: (i, i), then (i, j) and (j, i) for j > i. A
// failing pair stops the fill with the earlier pairs written.
template <class Pair>
void fill_pairs(dist_mat_type& dist, Pair distance) {
  const int n = dist.ntax();
  for (int i = 0; i + 1 < n; ++i) {
    dist.set(i, i, 0.0f);
    for (int j = i + 1; j < n; ++j) {
      const auto ui = static_cast<std::size_t>(i), uj = static_cast<std::size_t>(j);
      const float d = to_distance(distance(ui, uj), dist, ui, uj);
      dist.set(i, j, d);
      dist.set(j, i, d);
    }
  }
  dist.set(n - 1, n - 1, 0.0f);
}

// Rows of a QUANT matrix as pointers, and m.
struct quant_rows {
  explicit quant_rows(const char_mat_type& chars)
      : m(static_cast<std::size_t>(chars.nchar())), rows(static_cast<std::size_t>(chars.ntax())) {
    for (std::size_t t = 0; t < rows.size(); ++t)
      rows[t] = chars.quant_row(static_cast<int>(t)).data();
  }
  std::size_t m;
  std::vector<const float*> rows;
};

void make_quant(const char_mat_type& chars, dist_form_type form, dist_mat_type& dist) {
  const quant_rows q(chars);
  const std::size_t m = q.m;
  const std::size_t n = q.rows.size();
  const auto& row = q.rows;
  const auto big_m = static_cast<double>(m);

  switch (form) {
    case dist_form_type::EUKLIDEAN:
    case dist_form_type::CHORD: {
      std::vector<double> norm(n);
      for (std::size_t t = 0; t < n; ++t) norm[t] = cross_sum(row[t], row[t], m);
      if (form == dist_form_type::EUKLIDEAN) {
        fill_pairs(dist, [&](std::size_t i, std::size_t j) {
          const double x = cross_sum(row[i], row[j], m);
          return std::sqrt(rounding_floor(((norm[i] + norm[j]) - (x + x)) / big_m));
        });
      } else {
        fill_pairs(dist, [&](std::size_t i, std::size_t j) {
          // A zero norm makes 0 / 0: NaN, which fails when stored.
          const double cosine = cross_sum(row[i], row[j], m) / std::sqrt(norm[i] * norm[j]);
          return std::sqrt(rounding_floor(1.0 - cosine)) * std::sqrt(2.0);
        });
      }
      return;
    }
    case dist_form_type::STANDARDIZED_EUKLIDEAN: {
      // Two passes over the matrix give the variance as a sum of squared deviations, which is never
      // negative, and exactly 0 for a constant character: its mean is exact.
      const auto big_n = static_cast<double>(n);
      std::vector<double> weight(m);  // the mean, then 1 / variance, 0 for a constant character
      std::vector<double> ss(m);
      for (std::size_t t = 0; t < n; ++t)
        for (std::size_t k = 0; k < m; ++k) weight[k] += static_cast<double>(row[t][k]);
      for (std::size_t k = 0; k < m; ++k) weight[k] /= big_n;
      for (std::size_t t = 0; t < n; ++t)
        for (std::size_t k = 0; k < m; ++k) {
          const double dev = static_cast<double>(row[t][k]) - weight[k];
          ss[k] += dev * dev;
        }
      for (std::size_t k = 0; k < m; ++k) weight[k] = ss[k] > 0.0 ? big_n / ss[k] : 0.0;
      std::vector<double> std_norm(n);
      for (std::size_t t = 0; t < n; ++t)
        std_norm[t] = weighted_cross_sum(row[t], row[t], weight.data(), m);
      fill_pairs(dist, [&](std::size_t i, std::size_t j) {
        const double x = weighted_cross_sum(row[i], row[j], weight.data(), m);
        return std::sqrt(rounding_floor(((std_norm[i] + std_norm[j]) - (x + x)) / big_m));
      });
      return;
    }
    case dist_form_type::PEARSON: {
      // V = X - row_sum(i) row_sum(j) / M is formed as the cross sum of the deviations from the row
      // means: the raw cross sum and the product of the row sums can agree in all but their last
      // digits (values near 2^24 that differ by 1), and their difference would be noise. row_ss is
      // the same sum for a row with itself, so identical rows give r = 1 exactly.
      std::vector<double> mean(n);
      std::vector<double> row_ss(n);
      const auto centred_cross_sum = [&](std::size_t i, std::size_t j) {
        const float* a = row[i];
        const float* b = row[j];
        const double mean_a = mean[i];
        const double mean_b = mean[j];
        return lane_sum(m, [=](std::size_t k) {
          return (static_cast<double>(a[k]) - mean_a) * (static_cast<double>(b[k]) - mean_b);
        });
      };
      for (std::size_t t = 0; t < n; ++t) {
        const float* a = row[t];
        mean[t] = lane_sum(m, [a](std::size_t k) { return static_cast<double>(a[k]); }) / big_m;
        row_ss[t] = centred_cross_sum(t, t);
      }
      fill_pairs(dist, [&](std::size_t i, std::size_t j) {
        const double scale = std::sqrt(row_ss[i] * row_ss[j]);
        // A constant row has no correlation: NaN, which fails when stored.
        const double r = scale > 0.0 ? centred_cross_sum(i, j) / scale : std::nan("");
        return rounding_floor(1.0 - r) * 0.5;
      });
      return;
    }
    case dist_form_type::CANBERRA:
      fill_pairs(dist, [&](std::size_t i, std::size_t j) {
        const float* a = row[i];
        const float* b = row[j];
        const double s = lane_sum(m, [a, b](std::size_t k) {
          const double x = static_cast<double>(a[k]);
          const double y = static_cast<double>(b[k]);
          // x = -y != 0 gives infinity, which fails when stored.
          return x == 0.0 && y == 0.0 ? 0.0 : std::fabs((x - y) / (x + y));
        });
        return s / big_m;
      });
      return;
    case dist_form_type::MANHATTAN:
      fill_pairs(dist, [&](std::size_t i, std::size_t j) {
        const float* a = row[i];
        const float* b = row[j];
        return lane_sum(m,
                        [a, b](std::size_t k) {
                          return std::fabs(static_cast<double>(a[k]) - static_cast<double>(b[k]));
                        }) /
               big_m;
      });
      return;
    case dist_form_type::EXCLUSIVE_EUKLIDEAN:
      fill_pairs(dist, [&](std::size_t i, std::size_t j) {
        const float* a = row[i];
        const float* b = row[j];
        std::size_t missing = 0;
        double s = 0.0;
        for (std::size_t k = 0; k < m; ++k) {
          const double x = static_cast<double>(a[k]);
          const double y = static_cast<double>(b[k]);
          if (x >= 0.0 && y >= 0.0) {
            s += (x - y) * (x - y);
          } else {
            ++missing;
          }
        }
        // No shared character makes 0 / 0: NaN, which fails when stored.
        return std::sqrt(s / static_cast<double>(m - missing));
      });
      return;
    case dist_form_type::BRAY_CURTIS:
    case dist_form_type::EDGAR: break;
  }
}

void make_counts(const char_mat_type& chars, dist_form_type form, dist_mat_type& dist) {
  const auto n = static_cast<std::size_t>(chars.ntax());
  const auto m = static_cast<std::size_t>(chars.nchar());
  std::vector<const std::int32_t*> row(n);
  // 64-bit totals and sums: 1,048,576 counts of up to 2^31 - 1 stay below 2^51, exact in double.
  std::vector<std::int64_t> total(n);
  for (std::size_t t = 0; t < n; ++t) {
    row[t] = chars.count_row(static_cast<int>(t)).data();
    for (std::size_t k = 0; k < m; ++k) total[t] += row[t][k];
  }
  if (form == dist_form_type::BRAY_CURTIS) {
    fill_pairs(dist, [&](std::size_t i, std::size_t j) {
      std::int64_t diff = 0;
      for (std::size_t k = 0; k < m; ++k) diff += std::abs(std::int64_t{row[i][k]} - row[j][k]);
      // Two zero totals make 0 / 0: NaN, which fails when stored.
      return static_cast<double>(diff) / static_cast<double>(total[i] + total[j]);
    });
  } else {
    fill_pairs(dist, [&](std::size_t i, std::size_t j) {
      std::int64_t shared = 0;
      for (std::size_t k = 0; k < m; ++k) shared += min_count(row[i][k], row[j][k]);
      // A zero total leaves nothing shared: 0 / 0, NaN, which fails when stored.
      return 1.0 - static_cast<double>(shared) / static_cast<double>(min_count(total[i], total[j]));
    });
  }
}

void make_discr(const char_mat_type& chars, dist_mat_type& dist) {
  const auto n = static_cast<std::size_t>(chars.ntax());
  const auto m = static_cast<std::size_t>(chars.nchar());
  std::vector<const char*> row(n);
  for (std::size_t t = 0; t < n; ++t) row[t] = chars.discr_row(static_cast<int>(t)).data();
  fill_pairs(dist, [&](std::size_t i, std::size_t j) {
    std::size_t differ = 0;
    for (std::size_t k = 0; k < m; ++k) differ += row[i][k] != row[j][k] ? 1 : 0;
    // No characters make 0 / 0: NaN, which fails when stored.
    return static_cast<double>(differ) / static_cast<double>(m);
  });
}

}  // namespace

bool supports(matrix_type kind, dist_form_type form) {
  const bool counts = form == dist_form_type::BRAY_CURTIS || form == dist_form_type::EDGAR;
  switch (kind) {
    case matrix_type::QUANT: return !counts;
    case matrix_type::CNTCH: return counts;
    case matrix_type::DISCR: return true;
  }
  return false;
}

void make_dist(const char_mat_type& chars, dist_form_type form, dist_mat_type& dist) {
  if (chars.ntax() != dist.ntax())
    throw range_error("a distance matrix of " + std::to_string(dist.ntax()) +
                      " taxa cannot hold the distances of " + std::to_string(chars.ntax()) +
                      " taxa");
  for (int t = 0; t < dist.ntax(); ++t)
    dist.set_label(t, chars.labels()[static_cast<std::size_t>(t)]);
  if (dist.ntax() == 1) {  // no pair: no formula is examined, no preparation is needed
    dist.set(0, 0, 0.0f);
    return;
  }
  if (!supports(chars.kind(), form)) {
    // The formula is examined at the first pair, after the first diagonal entry.
    dist.set(0, 0, 0.0f);
    throw formula_error(std::string(image(form)) + " is not defined for a " +
                        std::string(image(chars.kind())) + " matrix");
  }
  switch (chars.kind()) {
    case matrix_type::QUANT: make_quant(chars, form, dist); break;
    case matrix_type::CNTCH: make_counts(chars, form, dist); break;
    case matrix_type::DISCR: make_discr(chars, dist); break;
  }
}

}  // namespace corvin::distfunc

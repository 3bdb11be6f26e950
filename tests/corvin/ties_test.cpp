// Ties within a tolerance: distances that are ratios of counts, written with few digits, give the
// statistics of exact arithmetic on the counts; data without ties give what they give without.
#include <corvin/read.hpp>
#include <corvin/stats.hpp>

#include "../varnox/capture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace corvin;
using stats::tie_options;
using stats::ties_type;

using counts = std::vector<std::vector<int>>;

// Symmetric counts with a zero diagonal, drawn from a few values above a third of the sites, so
// that sums of two often tie.
counts random_counts(int n, int sites, std::mt19937& generator) {
  std::uniform_int_distribution<int> count(sites / 3, std::min(sites, sites / 3 + 6));
  counts k(static_cast<std::size_t>(n), std::vector<int>(static_cast<std::size_t>(n), 0));
  for (std::size_t i = 0; i < k.size(); ++i)
    for (std::size_t j = i + 1; j < k.size(); ++j) k[i][j] = k[j][i] = count(generator);
  return k;
}

// Hamming distances of random sequences of 0 and 1: a metric.
counts hamming_counts(int n, int sites, std::mt19937& generator) {
  std::vector<std::vector<int>> seqs(static_cast<std::size_t>(n));
  for (auto& s : seqs)
    for (int c = 0; c < sites; ++c) s.push_back(static_cast<int>(generator() & 1u));
  counts k(seqs.size(), std::vector<int>(seqs.size(), 0));
  for (std::size_t i = 0; i < k.size(); ++i)
    for (std::size_t j = 0; j < k.size(); ++j)
      for (std::size_t c = 0; c < seqs[i].size(); ++c) k[i][j] += seqs[i][c] != seqs[j][c];
  return k;
}

// The matrix of k / sites written with the printf conversion `format`, read back as text.
fast_dist_mat_type ratios(const counts& k, int sites, const char* format) {
  std::string text = std::to_string(k.size()) + "\n";
  for (std::size_t i = 0; i < k.size(); ++i) {
    text += "t" + std::to_string(i);
    for (std::size_t j = 0; j < k.size(); ++j) {
      char value[40];
      std::snprintf(value, sizeof value, format, static_cast<double>(k[i][j]) / sites);
      text += std::string(" ") + value;
    }
    text += "\n";
  }
  auto in = read::text_input::from_string(text);
  fast_dist_mat_type m(read::read_dist_header(in, dist_format_type::EXTENDED_PHYLIP));
  read::read_fast_dist_mat(in, dist_format_type::EXTENDED_PHYLIP, m);
  return m;
}

struct exact_quartets {
  std::int64_t quartets = 0, degenerate = 0;
  double delta = 0.0;  // Σ Q / R over the others
};

exact_quartets quartets_of(const counts& k) {
  exact_quartets e;
  const std::size_t n = k.size();
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = i + 1; j < n; ++j)
      for (std::size_t a = j + 1; a < n; ++a)
        for (std::size_t b = a + 1; b < n; ++b) {
          int s[] = {k[i][j] + k[a][b], k[i][a] + k[j][b], k[i][b] + k[j][a]};
          std::sort(s, s + 3);
          ++e.quartets;
          if (s[2] == s[0]) {
            ++e.degenerate;
          } else {
            e.delta += static_cast<double>(s[2] - s[1]) / (s[2] - s[0]);
          }
        }
  return e;
}

stats::quartet_result quartets(const fast_dist_mat_type& m, tie_options ties) {
  stats::quartet_options options;
  options.ties = ties;
  options.all = true;
  return stats::quartets(m, options);
}

constexpr tie_options from_quantum{ties_type::QUANTUM, 0.0};

// Δ and ε of the exact counts: with nine significant digits, to the six digits printed but for
// the last (the distances are single precision: on these sums of nearly equal values Q is a
// small difference of rounded ones); within 1e-4 with six decimals. The degenerate count
// exactly, also as (ε - Δ) times the quartets.
TEST(Ties, QuartetsOfRatiosAsExactArithmetic) {
  std::mt19937 generator(11);
  struct Case {
    int n, sites;
  };
  for (const Case c : {Case{9, 3}, Case{12, 7}, Case{20, 97}, Case{16, 1000}, Case{25, 910}}) {
    const counts k = random_counts(c.n, c.sites, generator);
    const exact_quartets e = quartets_of(k);
    const double delta = e.delta / static_cast<double>(e.quartets);
    const double epsilon =
        (e.delta + static_cast<double>(e.degenerate)) / static_cast<double>(e.quartets);
    const std::string what = std::to_string(c.n) + " taxa, " + std::to_string(c.sites) + " sites";
    ASSERT_GT(e.degenerate, 0) << what;
    struct Form {
      const char* format;
      double within;  // relative
    };
    for (const Form f : {Form{"%#.9g", 4e-6}, Form{"%.8e", 4e-6}, Form{"%.6f", 1e-4}}) {
      const stats::quartet_result r = quartets(ratios(k, c.sites, f.format), from_quantum);
      EXPECT_EQ(r.degenerate_total, static_cast<float>(e.degenerate)) << what << f.format;
      EXPECT_EQ(std::llround((static_cast<double>(r.epsilon_value) - r.delta_value) *
                             static_cast<double>(r.examined)),
                e.degenerate)
          << what << f.format;
      EXPECT_NEAR(r.delta_value, delta, f.within * delta) << what << f.format;
      EXPECT_NEAR(r.epsilon_value, epsilon, f.within * epsilon) << what << f.format;
    }
  }
}

// A metric matrix of ratios is metric with ties; u and h are those of the exact counts.
TEST(Ties, TripletsOfRatiosAsExactArithmetic) {
  std::mt19937 generator(5);
  for (const int sites : {7, 11, 97}) {
    const counts k = hamming_counts(14, sites, generator);
    double u = 0.0, h = 0.0;
    for (std::size_t i = 0; i < k.size(); ++i)
      for (std::size_t j = i + 1; j < k.size(); ++j)
        for (std::size_t l = j + 1; l < k.size(); ++l) {
          int d[] = {k[i][j], k[i][l], k[j][l]};
          std::sort(d, d + 3);
          u += static_cast<double>(d[2] - d[1]) / sites;
          h += d[1] == d[0] ? 1.0 : static_cast<double>(d[0]) / d[1];
        }
    for (const char* format : {"%#.9g", "%.6f"}) {
      const fast_dist_mat_type m = ratios(k, sites, format);
      stats::triplet_options options;
      options.ties = from_quantum;
      const stats::triplet_result r = stats::triplets(m, options);
      const std::string what = std::to_string(sites) + " sites, " + format;
      EXPECT_EQ(r.non_metricity, 0.0f) << what;
      EXPECT_EQ(r.m_total, 0.0f) << what;
      EXPECT_NEAR(r.u_total, u, 1e-4 * u) << what;
      EXPECT_NEAR(r.h_total, h, 1e-4 * h) << what;
    }
  }
}

// Values without ties (continuous, many digits) give the same results with ties as without, to
// the bit; with ties as without, the vector loops agree with the scalar ones.
TEST(Ties, ContinuousValuesUnchangedAndEveryPathAgrees) {
  std::mt19937 generator(3);
  std::uniform_real_distribution<double> distance(0.05, 2.0);
  const int n = 23;
  std::string text = std::to_string(n) + "\n";
  std::vector<double> d(static_cast<std::size_t>(n * n), 0.0);
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j)
      d[static_cast<std::size_t>(i * n + j)] = d[static_cast<std::size_t>(j * n + i)] =
          distance(generator);
  for (int i = 0; i < n; ++i) {
    text += "t" + std::to_string(i);
    for (int j = 0; j < n; ++j) {
      char value[40];
      std::snprintf(value, sizeof value, " %.10f", d[static_cast<std::size_t>(i * n + j)]);
      text += value;
    }
    text += "\n";
  }
  auto in = read::text_input::from_string(text);
  fast_dist_mat_type m(read::read_dist_header(in, dist_format_type::EXTENDED_PHYLIP));
  read::read_fast_dist_mat(in, dist_format_type::EXTENDED_PHYLIP, m);

  stats::quartet_options options;
  options.per_taxon = true;
  options.distributions = true;
  const stats::quartet_result plain = stats::quartets(m, options);
  options.ties = from_quantum;
  for (const auto instructions : varnox::testing::every_instruction_set) {
    const varnox::testing::instructions_limited allowed(instructions);
    const stats::quartet_result tied = stats::quartets(m, options);
    EXPECT_EQ(tied.ties, ties_type::QUANTUM);
    EXPECT_EQ(tied.tie_absolute, 2e-10f);
    EXPECT_EQ(tied.delta_total, plain.delta_total);
    EXPECT_EQ(tied.q_squares, plain.q_squares);
    EXPECT_EQ(tied.degenerate_total, plain.degenerate_total);
    EXPECT_EQ(tied.delta_histogram, plain.delta_histogram);
    for (std::size_t t = 0; t < plain.taxa.size(); ++t)
      EXPECT_EQ(tied.taxa[t].delta_sum, plain.taxa[t].delta_sum);
  }
  stats::triplet_options triplet_options;
  triplet_options.per_taxon = true;
  const stats::triplet_result plain_triplets = stats::triplets(m, triplet_options);
  triplet_options.ties = from_quantum;
  const stats::triplet_result tied_triplets = stats::triplets(m, triplet_options);
  EXPECT_EQ(tied_triplets.h_total, plain_triplets.h_total);
  EXPECT_EQ(tied_triplets.m_squares, plain_triplets.m_squares);
  EXPECT_EQ(tied_triplets.u_squares, plain_triplets.u_squares);

  // Ties on the lanes as on single values: every version of the loop agrees to the bit.
  const counts k = random_counts(30, 13, generator);
  const fast_dist_mat_type r = ratios(k, 13, "%.6f");
  stats::quartet_result baseline;
  stats::triplet_result baseline_triplets;
  for (const auto instructions : varnox::testing::every_instruction_set) {
    const varnox::testing::instructions_limited allowed(instructions);
    const stats::quartet_result x = stats::quartets(r, options);
    const stats::triplet_result t = stats::triplets(r, triplet_options);
    if (instructions == stats::instruction_set::BASELINE) baseline = x, baseline_triplets = t;
    EXPECT_EQ(x.delta_total, baseline.delta_total);
    EXPECT_EQ(x.degenerate_total, baseline.degenerate_total);
    EXPECT_EQ(x.delta_histogram, baseline.delta_histogram);
    EXPECT_EQ(t.h_total, baseline_triplets.h_total);
    EXPECT_EQ(t.m_total, baseline_triplets.m_total);
    EXPECT_EQ(t.u_total, baseline_triplets.u_total);
  }
}

// The absolute part: twice the quantum rounded upward, the one given, or none.
TEST(Ties, AbsolutePartOfTheTolerance) {
  std::mt19937 generator(1);
  const fast_dist_mat_type six = ratios(random_counts(5, 9, generator), 9, "%.6f");
  EXPECT_TRUE(std::isnan(stats::tie_absolute({}, six)));
  const float q = stats::tie_absolute(from_quantum, six);
  EXPECT_GE(static_cast<double>(q), 2e-6);
  EXPECT_LE(q, std::nextafter(2e-6f, 1.0f));
  EXPECT_EQ(stats::tie_absolute(from_quantum, fast_dist_mat_type(5)), 0.0f);  // unknown quantum
  EXPECT_EQ(stats::tie_absolute({ties_type::ABSOLUTE, 0.0}, six), 0.0f);
  EXPECT_EQ(stats::tie_absolute({ties_type::ABSOLUTE, 0.25}, six), 0.25f);
  for (const double bad : {-1e-9, std::nan(""), HUGE_VAL})
    EXPECT_THROW(stats::tie_absolute({ties_type::ABSOLUTE, bad}, six), argument_error) << bad;

  // The sums 6, 8 and 10: Q = 2, R = 4, each tied from a tolerance of its size on.
  const fast_dist_mat_type m = varnox::testing::symmetric(4, {3, 4, 5, 5, 4, 3});
  struct Case {
    double absolute;
    float q, degenerate;
  };
  for (const Case c :
       {Case{0.0, 2, 0}, Case{1.99, 2, 0}, Case{2.0, 0, 0}, Case{3.99, 0, 0}, Case{4.0, 0, 1}}) {
    const stats::quartet_result r = quartets(m, {ties_type::ABSOLUTE, c.absolute});
    EXPECT_EQ(r.q_total, c.q) << c.absolute;
    EXPECT_EQ(r.degenerate_total, c.degenerate) << c.absolute;
  }
}

}  // namespace

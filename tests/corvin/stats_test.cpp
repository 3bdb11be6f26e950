// The statistics module: the values beyond the text blocks against their definitions, and the
// same results on every path, for every thread count and for every seeded run.
#include <corvin/stats.hpp>

#include "../varnox/capture.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

using corvin::stats::quartet_options;
using corvin::stats::quartet_result;
using varnox::testing::every_instruction_set;
using varnox::testing::instructions_limited;
using varnox::testing::symmetric;
using varnox::testing::tie_matrix;

// Floats equal to the bit (NaN equal to NaN).
bool same(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void expect_same(const quartet_result& a, const quartet_result& b, const std::string& what) {
  EXPECT_EQ(a.examined, b.examined) << what;
  for (auto field :
       {&quartet_result::fraction, &quartet_result::sum_of_squares, &quartet_result::delta_total,
        &quartet_result::q_total, &quartet_result::r_total, &quartet_result::q_squares,
        &quartet_result::r_squares, &quartet_result::rq_squares, &quartet_result::delta_sd,
        &quartet_result::q_residual, &quartet_result::mean_distance, &quartet_result::delta_value})
    EXPECT_TRUE(same(a.*field, b.*field)) << what << ": " << a.*field << " vs " << b.*field;
  EXPECT_EQ(a.delta_histogram, b.delta_histogram) << what;
  ASSERT_EQ(a.taxa.size(), b.taxa.size()) << what;
  for (std::size_t t = 0; t < a.taxa.size(); ++t) {
    EXPECT_EQ(a.taxa[t].examined, b.taxa[t].examined) << what;
    EXPECT_TRUE(same(a.taxa[t].delta_sum, b.taxa[t].delta_sum)) << what;
    EXPECT_TRUE(same(a.taxa[t].q_sum, b.taxa[t].q_sum)) << what;
    EXPECT_TRUE(same(a.taxa[t].r_sum, b.taxa[t].r_sum)) << what;
    EXPECT_TRUE(same(a.taxa[t].q_residual, b.taxa[t].q_residual)) << what;
  }
}

// The new values as defined, quartet by quartet: δ = Q / R in single precision (0 when R = 0),
// its bin min(floor(20 δ), 19) with 20 δ in double, the standard deviation in two passes, the
// Q-residual from the mean of Q² and the mean distance.
struct reference {
  std::array<std::int64_t, 20> histogram{};
  float sd, q_residual, mean_distance;
  std::vector<float> taxon_q_residual;
};

reference define(const corvin::fast_dist_mat_type& m) {
  const int n = m.ntax();
  auto d = [&](int i, int j) { return m.at(i, j); };
  std::vector<float> deltas;
  std::vector<double> taxon_qq(n);
  std::vector<std::int64_t> taxon_count(n);
  double qq = 0.0;
  reference ref;
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j)
      for (int k = j + 1; k < n; ++k)
        for (int l = k + 1; l < n; ++l) {
          float s[3] = {d(i, j) + d(k, l), d(i, k) + d(j, l), d(i, l) + d(j, k)};
          std::sort(s, s + 3);
          const float q = s[2] - s[1], r = s[2] - s[0];
          const float delta = r == 0.0f ? 0.0f : q / r;
          deltas.push_back(delta);
          const double x = 20.0 * double(delta);
          ++ref.histogram[x < 19.0 ? std::size_t(x) : 19];
          qq += double(q * q);
          for (int t : {i, j, k, l}) taxon_qq[t] += double(q * q), ++taxon_count[t];
        }
  double sum = 0.0;
  for (float x : deltas) sum += double(x);
  const double mean = sum / double(deltas.size());
  double m2 = 0.0;
  for (float x : deltas) m2 += (double(x) - mean) * (double(x) - mean);
  ref.sd = deltas.size() < 2 ? NAN : float(std::sqrt(m2 / double(deltas.size() - 1)));
  double distances = 0.0;
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j) distances += double(d(i, j));
  const double mean_d = distances / (double(n) * (n - 1) / 2);
  ref.mean_distance = float(mean_d);
  ref.q_residual = float(qq / double(deltas.size()) / (mean_d * mean_d));
  for (int t = 0; t < n; ++t)
    ref.taxon_q_residual.push_back(float(taxon_qq[t] / double(taxon_count[t]) / (mean_d * mean_d)));
  return ref;
}

// Tie-heavy matrices of every size up to 13 taxa and about the sixteen-lane steps, and matrices
// of random reals, on every loop version: the histogram exactly, the other values to the bit of
// single precision.
TEST(Stats, DistributionsAgreeWithDefinition) {
  std::mt19937 generator(11);
  std::uniform_real_distribution<float> real(0.0f, 3.0f);
  for (int n : {4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 16, 17, 19, 26}) {
    for (int trial = 0; trial < 4; ++trial) {
      corvin::fast_dist_mat_type m = trial < 3 ? tie_matrix(n, trial, generator, "t")
                                               : corvin::fast_dist_mat_type(n, std::int64_t{n} * n);
      if (trial == 3)
        for (int i = 0; i < n; ++i)
          for (int j = i + 1; j < n; ++j) {
            const float x = real(generator);
            m.set(i, j, x);
            m.set(j, i, x);
          }
      const reference ref = define(m);
      for (const auto instructions : every_instruction_set) {
        const instructions_limited version(instructions);
        const std::string what = std::to_string(n) + " taxa, trial " + std::to_string(trial) +
                                 ", instructions " + std::to_string(static_cast<int>(instructions));
        quartet_options o;
        o.distributions = true;
        o.per_taxon = true;
        const quartet_result r = corvin::stats::quartets(m, o);
        EXPECT_TRUE(r.has_distributions);
        EXPECT_EQ(r.delta_histogram, ref.histogram) << what;
        EXPECT_TRUE(same(r.delta_sd, ref.sd)) << what << ": " << r.delta_sd << " vs " << ref.sd;
        EXPECT_TRUE(same(r.q_residual, ref.q_residual)) << what;
        EXPECT_TRUE(same(r.mean_distance, ref.mean_distance)) << what;
        for (int t = 0; t < n; ++t)
          EXPECT_TRUE(same(r.taxa[t].q_residual, ref.taxon_q_residual[t]))
              << what << " taxon " << t;
        // Asking for the distributions changes nothing else.
        o.distributions = false;
        quartet_result plain = corvin::stats::quartets(m, o);
        EXPECT_TRUE(std::isnan(plain.delta_sd) && std::isnan(plain.q_residual)) << what;
        plain.delta_sd = r.delta_sd, plain.q_residual = r.q_residual;
        plain.mean_distance = r.mean_distance, plain.delta_histogram = r.delta_histogram;
        for (int t = 0; t < n; ++t) plain.taxa[t].q_residual = r.taxa[t].q_residual;
        expect_same(plain, r, what + ", without distributions");
      }
    }
  }
}

// δ on the bin edges: with the three sums (L, M, S) of a four-taxon matrix, δ = (L - M) / (L - S).
TEST(Stats, HistogramBinEdges) {
  struct Case {
    float large, middle, small;
    int bin;
  };
  const Case cases[] = {
      {2, 1, 0, 10},   // 0.5
      {1, 0, 0, 19},   // 1: the last bin
      {1, 1, 0, 0},    // 0: a tree-like quartet
      {1, 1, 1, 0},    // degenerate
      {20, 19, 0, 1},  // 0.05f lies above 1/20
      {5, 4, 0, 4},    // 0.2f lies above 1/5
      {3, 2, 0, 6},    // 1/3
      {40, 27, 0, 6},  // 0.325: 20 δ is 6.4999998 in double
  };
  for (const Case& c : cases) {
    // D(0,1) + D(2,3), D(0,2) + D(1,3), D(0,3) + D(1,2) with D(2,3) = D(1,3) = D(1,2) = 0.
    const auto m = symmetric(4, {c.large, c.middle, c.small, 0, 0, 0});
    quartet_options o;
    o.distributions = true;
    const quartet_result r = corvin::stats::quartets(m, o);
    std::array<std::int64_t, 20> expected{};
    expected[std::size_t(c.bin)] = 1;
    EXPECT_EQ(r.delta_histogram, expected) << c.large << " " << c.middle << " " << c.small;
    EXPECT_TRUE(std::isnan(r.delta_sd)) << "one quartet has no sample standard deviation";
  }
}

// A matrix big enough for several blocks: the same results for every thread count, with and
// without the table and the distributions; every quartet when asked, above the sampling size.
TEST(Stats, SameResultsForEveryThreadCount) {
  std::mt19937 generator(5);
  const corvin::fast_dist_mat_type m = tie_matrix(44, 2, generator, "t");
  quartet_options o;
  o.all = true;
  o.max_taxa = 20;
  o.per_taxon = true;
  o.distributions = true;
  o.threads = 1;
  const quartet_result one = corvin::stats::quartets(m, o);
  EXPECT_EQ(one.examined, 44LL * 43 * 42 * 41 / 24);
  EXPECT_EQ(one.fraction, 1.0f);
  std::int64_t in_bins = 0;
  for (std::int64_t c : one.delta_histogram) in_bins += c;
  EXPECT_EQ(in_bins, one.examined);
  for (int threads : {2, 3, 8}) {
    o.threads = threads;
    expect_same(corvin::stats::quartets(m, o), one, std::to_string(threads) + " threads");
  }

  corvin::stats::triplet_options t;
  t.per_taxon = true;
  t.threads = 1;
  const corvin::fast_dist_mat_type big = tie_matrix(120, 1, generator, "t");
  const auto a = corvin::stats::triplets(big, t);
  t.threads = 3;
  const auto b = corvin::stats::triplets(big, t);
  EXPECT_TRUE(same(a.h_total, b.h_total) && same(a.m_squares, b.m_squares) &&
              same(a.u_squares, b.u_squares));
  for (std::size_t k = 0; k < a.taxa.size(); ++k)
    EXPECT_TRUE(same(a.taxa[k].h_sum, b.taxa[k].h_sum) && same(a.taxa[k].u_sum, b.taxa[k].u_sum));
}

// A seed fixes the sample: the same seed, the same results on any thread count; the progress
// reports count up to what was examined.
TEST(Stats, SeededSamplesRepeat) {
  std::mt19937 generator(9);
  const corvin::fast_dist_mat_type m = tie_matrix(50, 1, generator, "t");
  quartet_options o;
  o.max_taxa = 24;
  o.seed = 42;
  o.threads = 1;
  std::int64_t last = 0, total = 0;
  o.progress = [&](std::int64_t done, std::int64_t all) {
    EXPECT_GE(done, last);
    last = done, total = all;
  };
  const quartet_result a = corvin::stats::quartets(m, o);
  EXPECT_EQ(last, a.examined);
  EXPECT_EQ(total, a.examined);
  EXPECT_LT(a.fraction, 1.0f);
  o.threads = 2;
  o.progress = nullptr;
  expect_same(corvin::stats::quartets(m, o), a, "same seed");
  int differ = 0;
  for (std::uint64_t seed = 1; seed <= 5; ++seed) {
    o.seed = seed;
    differ += corvin::stats::quartets(m, o).examined != a.examined;
  }
  EXPECT_GT(differ, 0);
}

// Values that leave single precision: two distances of 1.3e19 in one quartet sum make it
// 2.6e19, whose Q * Q overflows, while the sum of squares of the matrix still fits. Every loop
// version fails alike, naming the same total (the vector versions add finite values alone).
TEST(Stats, OverflowFailsAlikeOnEveryPath) {
  std::mt19937 generator(5);
  std::uniform_real_distribution<float> real(0.0f, 1.0f);
  const int n = 20;
  corvin::fast_dist_mat_type m(n, std::int64_t{n} * n);
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j) {
      const float x = (i == 0 && j == 1) || (i == 2 && j == 3) ? 1.3e19f : real(generator);
      m.set(i, j, x);
      m.set(j, i, x);
    }
  std::vector<std::string> messages;
  for (const auto instructions : every_instruction_set) {
    const instructions_limited version(instructions);
    try {
      (void)corvin::stats::quartets(m);
      messages.push_back("no failure");
    } catch (const corvin::error& e) {
      messages.push_back(e.what());
    }
  }
  EXPECT_NE(messages[0].find("total inf is beyond single precision"), std::string::npos)
      << messages[0];
  for (std::size_t k = 1; k < messages.size(); ++k) EXPECT_EQ(messages[k], messages[0]) << k;
}

TEST(Stats, CountsThatCannotBeFormed) {
  EXPECT_THROW(corvin::stats::sampling_fraction(1293, 150), corvin::stats::count_error);
  char fraction[16];
  std::snprintf(fraction, sizeof fraction, "%.7g",
                double(corvin::stats::sampling_fraction(151, 150)));
  EXPECT_STREQ(fraction, "0.9735063");
  EXPECT_THROW(corvin::stats::triplets(symmetric(2, {1})), corvin::stats::count_error);
  // A sampling size that cannot be counted fails unless every quartet is examined.
  const auto m = symmetric(6, {1, 2, 3, 4, 5, 6, 7, 8, 9, 1, 2, 3, 4, 5, 6});
  quartet_options o;
  o.max_taxa = 4;
  EXPECT_THROW(corvin::stats::quartets(m, o), corvin::stats::count_error);
  o.all = true;
  EXPECT_EQ(corvin::stats::quartets(m, o).examined, 15);
}

}  // namespace

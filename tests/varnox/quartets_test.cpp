#include "statistics.hpp"

#include "capture.hpp"
#include "report.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <sstream>
#include <vector>

namespace {

using varnox::distance_quality;
using varnox::statistics_error;
using varnox::testing::captured;
using varnox::testing::every_instruction_set;
using varnox::testing::instructions_limited;
using varnox::testing::symmetric;
using varnox::testing::tie_matrix;

std::string quartets_of(const corvin::fast_dist_mat_type& m, bool per_taxon, int max_taxa = 150,
                        std::uint64_t seed = 1) {
  captured out, err;
  distance_quality(m, max_taxa, per_taxon, out.file(), err.file(), seed);
  EXPECT_EQ(err.text(), "");
  return out.text();
}

// The block as the statistics are defined, quartet by quartet: the six orders tested in turn,
// totals in double precision, every quotient in single precision.
std::string reference_block(const corvin::fast_dist_mat_type& m, bool per_taxon) {
  using varnox::integer_image;
  using varnox::real_image;
  const int n = m.ntax();
  auto d = [&](int i, int j) { return m.at(i, j); };
  double delta = 0, q_total = 0, r_total = 0, qq = 0, rr = 0, rq = 0;
  std::int64_t degenerate = 0, examined = 0;
  std::vector<double> t_delta(n), t_q(n), t_r(n);
  std::vector<std::int64_t> t_degenerate(n), t_quartets(n);
  float max = 0.0f;
  double ssq = 0;
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j) {
      ssq += double(d(i, j) * d(i, j));
      max = std::max(max, d(i, j));
    }
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j)
      for (int k = j + 1; k < n; ++k)
        for (int l = k + 1; l < n; ++l) {
          const float s1 = d(i, j) + d(k, l), s2 = d(i, k) + d(j, l), s3 = d(i, l) + d(j, k);
          float a, b, c;
          if (s3 >= s2 && s2 >= s1)
            a = s3, b = s2, c = s1;
          else if (s2 >= s3 && s3 >= s1)
            a = s2, b = s3, c = s1;
          else if (s3 >= s1 && s1 >= s2)
            a = s3, b = s1, c = s2;
          else if (s1 >= s3 && s3 >= s2)
            a = s1, b = s3, c = s2;
          else if (s2 >= s1 && s1 >= s3)
            a = s2, b = s1, c = s3;
          else
            a = s1, b = s2, c = s3;
          const float q = a - b, r = a - c;
          ++examined;
          for (int t : {i, j, k, l}) ++t_quartets[t];
          if (r == 0.0f) {
            ++degenerate;
            for (int t : {i, j, k, l}) ++t_degenerate[t];
            continue;
          }
          delta += double(q / r), q_total += double(q), r_total += double(r);
          qq += double(q * q), rr += double(r * r), rq += double((r - q) * (r - q));
          for (int t : {i, j, k, l}) t_delta[t] += double(q / r), t_q[t] += q, t_r[t] += r;
        }
  auto root = [](float x) { return x == 0.0f ? 0.0f : float(std::sqrt(double(x))); };
  const float fssq = float(ssq), qn = float(examined);
  const float dt = float(delta), qt = float(q_total), rt = float(r_total);
  std::ostringstream s;
  s << "Quartets_examined: " << integer_image(examined) << "\n"
    << "Fraction_examined: " << real_image(1.0f) << "\n"
    << "Sum_of_squares:    " << real_image(fssq) << "\n"
    << "Maximum_distance:  " << real_image(max) << "\n"
    << "Delta_value:       " << real_image(dt / qn) << "\n"
    << "Epsilon_value:     " << real_image((dt + float(degenerate)) / qn) << "\n"
    << "Non_additivity:    " << real_image(root(float(qq) / fssq)) << "\n"
    << "Additivity:        " << real_image(root(float(rr) / fssq)) << "\n"
    << "Squared_R_Q_diff.: " << real_image(root(float(rq) / fssq)) << "\n"
    << "Absolute_mean_Q:   " << real_image(qt / qn) << "\n"
    << "Rescaled_mean_Q:   " << real_image(qt / qn / max) << "\n"
    << "Q_per_sqrt_SS:     " << real_image(qt / root(fssq)) << "\n"
    << "Absolute_mean_R:   " << real_image(rt / qn) << "\n"
    << "Rescaled_mean_R:   " << real_image(rt / qn / max) << "\n"
    << "R_per_sqrt_SS:     " << real_image(rt / root(fssq)) << "\n\n";
  if (per_taxon) {
    s << "Taxon\tQE\tDV\tEV\tAMQ\tRMQ\tAMR\tRMR\n";
    for (int t = 0; t < n; ++t) {
      const float c = float(t_quartets[t]), dv = float(t_delta[t]);
      const float amq = float(t_q[t]) / c, amr = float(t_r[t]) / c;
      s << m.labels()[t] << "\t" << integer_image(t_quartets[t]) << "\t" << real_image(dv / c)
        << "\t" << real_image((dv + float(t_degenerate[t])) / c) << "\t" << real_image(amq) << "\t"
        << real_image(amq / max) << "\t" << real_image(amr) << "\t" << real_image(amr / max)
        << "\n";
    }
    s << "\n";
  }
  return s.str();
}

TEST(DistanceQuality, WorkedExample) {
  const auto m = symmetric(4, {3, 4, 5, 5, 4, 3});
  const std::string block = varnox::testing::worked_example_block;
  EXPECT_EQ(quartets_of(m, false), block);
  std::string table = "Taxon\tQE\tDV\tEV\tAMQ\tRMQ\tAMR\tRMR\n";
  for (const char* t : {"A", "B", "C", "D"})
    table += std::string(t) +
             "\t 1\t 5.00000E-01\t 5.00000E-01\t 2.00000E+00\t 4.00000E-01\t 4.00000E+00\t"
             " 8.00000E-01\n";
  EXPECT_EQ(quartets_of(m, true), block + table + "\n");
}

TEST(DistanceQuality, SpecialValues) {
  // Two taxa: no quartet; all zero: ssq and max zero; four equal distances: one degenerate quartet.
  const std::string two = quartets_of(symmetric(2, {3}), false);
  EXPECT_NE(two.find("Quartets_examined:  0\n"), std::string::npos);
  EXPECT_NE(two.find("Delta_value:       NaN********\n"), std::string::npos);
  EXPECT_NE(two.find("Non_additivity:     0.00000E+00\n"), std::string::npos);
  const std::string zero = quartets_of(symmetric(4, {0, 0, 0, 0, 0, 0}), false);
  EXPECT_NE(zero.find("Epsilon_value:      1.00000E+00\n"), std::string::npos);
  EXPECT_NE(zero.find("Additivity:        NaN********\n"), std::string::npos);
  EXPECT_NE(zero.find("Absolute_mean_R:    0.00000E+00\n"), std::string::npos);
  EXPECT_NE(zero.find("Rescaled_mean_R:   NaN********\n"), std::string::npos);
  const std::string equal = quartets_of(symmetric(4, {1, 1, 1, 1, 1, 1}), true);
  EXPECT_NE(equal.find("Delta_value:        0.00000E+00\n"), std::string::npos);
  EXPECT_NE(equal.find("Epsilon_value:      1.00000E+00\n"), std::string::npos);
  EXPECT_NE(equal.find("A\t 1\t 0.00000E+00\t 1.00000E+00\t"), std::string::npos);
}

// Matrices of every size up to 13 taxa and sizes about the sixteen-lane steps (groups of every
// length the loops split), distances drawn from a few values so that ties and degenerate
// quartets are common, against the definition, in every version of the loop.
TEST(DistanceQuality, AgreesWithDefinition) {
  std::mt19937 generator(7);
  for (int n : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 16, 17, 19, 26}) {
    for (int trial = 0; trial < 3; ++trial) {
      const corvin::fast_dist_mat_type m = tie_matrix(n, trial, generator, "t");
      for (const auto instructions : every_instruction_set) {
        const instructions_limited version(instructions);
        for (bool per_taxon : {false, true})
          EXPECT_EQ(quartets_of(m, per_taxon), reference_block(m, per_taxon))
              << n << " taxa, trial " << trial << ", per taxon " << per_taxon << ", instructions "
              << static_cast<int>(instructions);
      }
    }
  }
}

// Runs distance_quality expecting statistics_error; returns what it wrote to out and err.
std::pair<std::string, std::string> failing(const corvin::fast_dist_mat_type& m,
                                            std::string* message = nullptr) {
  captured out, err;
  try {
    distance_quality(m, 150, true, out.file(), err.file(), 1);
    ADD_FAILURE() << "no statistics_error";
  } catch (const statistics_error& e) {
    if (message) *message = e.what();
  }
  return {out.text(), err.text()};
}

TEST(DistanceQuality, FailuresPrintNothingOfTheBlock) {
  std::string message;
  // The sum of squares overflows.
  EXPECT_EQ(failing(symmetric(4, {2e19f, 0, 0, 0, 0, 0}), &message),
            std::make_pair(std::string(), std::string()));
  EXPECT_EQ(message.rfind("statistics error: range error", 0), 0u) << message;
  // Every Q * Q fits, their total over three quartets does not.
  corvin::fast_dist_mat_type five = symmetric(5, {1.7e19f, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(failing(five, &message), std::make_pair(std::string(), std::string()));
  EXPECT_EQ(message.rfind("statistics error: range error", 0), 0u) << message;
}

TEST(DistanceQuality, TooManyTaxaWritesTheMessageTwice) {
  const int n = 1293;
  const corvin::fast_dist_mat_type m(n, std::int64_t{n} * n);
  EXPECT_EQ(failing(m), std::make_pair(std::string(), std::string("Too many quartets.\n"
                                                                  "Too many quartets.\n")));
}

std::int64_t examined_in(const std::string& block) {
  return std::stoll(block.substr(block.find("Quartets_examined:") + 19));
}

// Sampling 24 taxa as if 20 were the most examined in full: each of the 21 first taxa is drawn
// with probability (20 * (242 / 442)) / 24, and its whole group of C(23 - i, 3) quartets is
// examined or skipped.
TEST(DistanceQuality, SamplesWholeGroupsWithTheFraction) {
  const int n = 24, max_taxa = 20;
  std::mt19937 generator(24);
  std::uniform_real_distribution<float> distance(0.0f, 1.0f);
  corvin::fast_dist_mat_type m(n, std::int64_t{n} * n);
  for (int i = 0; i < n; ++i) {
    m.set_label(static_cast<int>(i), "t" + std::to_string(i));
    for (int j = i + 1; j < n; ++j) {
      const float x = distance(generator);
      m.set(i, j, x);
      m.set(j, i, x);
    }
  }
  const double p = double((20.0f * (242.0f / 442.0f)) / 24.0f);
  std::vector<std::int64_t> groups;
  double mean = 0, variance = 0;
  for (int i = 0; i + 3 < n; ++i) {
    const std::int64_t g = std::int64_t(n - 1 - i) * (n - 2 - i) * (n - 3 - i) / 6;
    groups.push_back(g);
    mean += p * double(g);
    variance += p * (1 - p) * double(g) * double(g);
  }
  std::set<std::int64_t> reachable{0};  // the counts that whole groups can make up
  for (std::int64_t g : groups) {
    const std::set<std::int64_t> before = reachable;
    for (std::int64_t s : before) reachable.insert(s + g);
  }

  const int runs = 400;
  double total = 0;
  std::set<std::int64_t> seen;
  for (int seed = 1; seed <= runs; ++seed) {
    const std::string block = quartets_of(m, true, max_taxa, std::uint64_t(seed));
    ASSERT_NE(block.find("Fraction_examined:  4.56259E-01\n"), std::string::npos) << block;
    const std::int64_t examined = examined_in(block);
    EXPECT_TRUE(reachable.count(examined)) << examined;
    // Each examined quartet is counted for each of its four taxa.
    std::int64_t per_taxon = 0;
    for (std::size_t at = block.find("\nt"); at != std::string::npos;
         at = block.find("\nt", at + 1))
      per_taxon += std::stoll(block.substr(block.find('\t', at) + 1));
    EXPECT_EQ(per_taxon, 4 * examined);
    total += double(examined);
    seen.insert(examined);
    if (seed == 1) {
      EXPECT_EQ(block, quartets_of(m, true, max_taxa, 1)) << "same seed, same bytes";
    }
  }
  // The mean of 400 runs lies within four standard errors of the expected count.
  EXPECT_NEAR(total / runs, mean, 4 * std::sqrt(variance / runs));
  EXPECT_GT(seen.size(), 50u);
}

}  // namespace

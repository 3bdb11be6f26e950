#include "statistics.hpp"

#include "capture.hpp"
#include "report.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>
#include <vector>

namespace {

using varnox::triplet_quality;
using varnox::testing::captured;
using varnox::testing::every_instruction_set;
using varnox::testing::instructions_limited;
using varnox::testing::symmetric;
using varnox::testing::tie_matrix;

std::string triplets_of(const corvin::fast_dist_mat_type& m, bool per_taxon) {
  captured out, err;
  triplet_quality(m, per_taxon, out.file(), err.file());
  EXPECT_EQ(err.text(), "");
  return out.text();
}

// The three measures as defined, their orderings tested in turn.
float nonhrc(float x, float y, float z) {
  if (x >= y && y > z) return z / y;
  if (x >= z && z > y) return y / z;
  if (y >= x && x > z) return z / x;
  if (y >= z && z > x) return x / z;
  if (z >= x && x > y) return y / x;
  if (z >= y && y > x) return x / y;
  return 1.0f;
}
float nonmet(float x, float y, float z) {
  if (x + y < z) return (z - x) - y;
  if (x + z < y) return (y - x) - z;
  if (y + z < x) return (x - y) - z;
  return 0.0f;
}
float nonult(float x, float y, float z) {
  if (x <= y && y < z) return z - y;
  if (x <= z && z < y) return y - z;
  if (y <= x && x < z) return z - x;
  if (y <= z && z < x) return x - z;
  if (z <= x && x < y) return y - x;
  if (z <= y && y < x) return x - y;
  return 0.0f;
}

std::string reference_block(const corvin::fast_dist_mat_type& m, bool per_taxon) {
  using varnox::integer_image;
  using varnox::real_image;
  const int n = m.ntax();
  double h = 0, mt = 0, mm = 0, u = 0, uu = 0, ssq = 0;
  float max = 0.0f;
  std::vector<double> th(n), tm(n), tu(n);
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j) {
      ssq += double(m.at(i, j) * m.at(i, j));
      max = std::max(max, m.at(i, j));
    }
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j)
      for (int k = j + 1; k < n; ++k) {
        const float x = m.at(i, j), y = m.at(i, k), z = m.at(j, k);
        const float a = nonhrc(x, y, z), b = nonmet(x, y, z), c = nonult(x, y, z);
        h += a, mt += b, mm += double(b * b), u += c, uu += double(c * c);
        for (int t : {i, j, k}) th[t] += a, tm[t] += b, tu[t] += c;
      }
  auto root = [](float x) { return x == 0.0f ? 0.0f : float(std::sqrt(double(x))); };
  const int count = n * (n - 1) * (n - 2) / 6, per = (n - 1) * (n - 2) / 2;
  const float nf = float(count), fssq = float(ssq), amm = float(mt) / nf, amu = float(u) / nf;
  std::ostringstream s;
  s << "Number_of_triplets:" << integer_image(count) << "\n"
    << "Sum_of_squares:    " << real_image(fssq) << "\n"
    << "Maximum_Distance:  " << real_image(max) << "\n"
    << "Non_hierarchicness:" << real_image(float(h) / nf) << "\n"
    << "Non_metricity:     " << real_image(root(float(mm) / fssq)) << "\n"
    << "Non_ultrametricity:" << real_image(root(float(uu) / fssq)) << "\n"
    << "Absolute_mean_M:   " << real_image(amm) << "\n"
    << "Rescaled_mean_M:   " << real_image(amm / max) << "\n"
    << "Absolute_mean_U:   " << real_image(amu) << "\n"
    << "Rescaled_mean_U:   " << real_image(amu / max) << "\n\n";
  if (per_taxon) {
    const float tf = float(per);
    s << "Taxon\tTE\tNH\tAMM\tRMM\tAMU\tRMU\n";
    for (int t = 0; t < n; ++t) {
      const float ammt = float(tm[t]) / tf, amut = float(tu[t]) / tf;
      s << m.labels()[t] << "\t" << integer_image(per) << "\t" << real_image(float(th[t]) / tf)
        << "\t" << real_image(ammt) << "\t" << real_image(ammt / max) << "\t" << real_image(amut)
        << "\t" << real_image(amut / max) << "\n";
    }
    s << "\n";
  }
  return s.str();
}

TEST(TripletQuality, WorkedExample) {
  const auto m = symmetric(3, {1, 2, 4});
  const std::string block = "Number_of_triplets: 1\n"
                            "Sum_of_squares:     2.10000E+01\n"
                            "Maximum_Distance:   4.00000E+00\n"
                            "Non_hierarchicness: 5.00000E-01\n"
                            "Non_metricity:      2.18218E-01\n"
                            "Non_ultrametricity: 4.36436E-01\n"
                            "Absolute_mean_M:    1.00000E+00\n"
                            "Rescaled_mean_M:    2.50000E-01\n"
                            "Absolute_mean_U:    2.00000E+00\n"
                            "Rescaled_mean_U:    5.00000E-01\n"
                            "\n";
  EXPECT_EQ(triplets_of(m, false), block);
  std::string table = "Taxon\tTE\tNH\tAMM\tRMM\tAMU\tRMU\n";
  for (const char* t : {"A", "B", "C"})
    table += std::string(t) +
             "\t 1\t 5.00000E-01\t 1.00000E+00\t 2.50000E-01\t 2.00000E+00\t 5.00000E-01\n";
  EXPECT_EQ(triplets_of(m, true), block + table + "\n");
}

TEST(TripletQuality, AllZeroPrintsNaNWhereZeroIsDividedByZero) {
  const std::string block = triplets_of(symmetric(3, {0, 0, 0}), false);
  EXPECT_EQ(block, "Number_of_triplets: 1\n"
                   "Sum_of_squares:     0.00000E+00\n"
                   "Maximum_Distance:   0.00000E+00\n"
                   "Non_hierarchicness: 1.00000E+00\n"
                   "Non_metricity:     NaN********\n"
                   "Non_ultrametricity:NaN********\n"
                   "Absolute_mean_M:    0.00000E+00\n"
                   "Rescaled_mean_M:   NaN********\n"
                   "Absolute_mean_U:    0.00000E+00\n"
                   "Rescaled_mean_U:   NaN********\n"
                   "\n");
}

// Every size up to 14 taxa and sizes about the sixteen-lane steps, distances from a few values so
// that ties and equalities such as x + y == z are common, against the definition, in every
// version of the loop.
TEST(TripletQuality, AgreesWithDefinition) {
  std::mt19937 generator(3);
  for (int n : {3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 16, 17, 19, 26}) {
    for (int trial = 0; trial < 3; ++trial) {
      const corvin::fast_dist_mat_type m = tie_matrix(n, trial, generator, "taxon ");
      for (const auto instructions : every_instruction_set) {
        const instructions_limited version(instructions);
        for (bool per_taxon : {false, true})
          EXPECT_EQ(triplets_of(m, per_taxon), reference_block(m, per_taxon))
              << n << " taxa, trial " << trial << ", per taxon " << per_taxon << ", instructions "
              << static_cast<int>(instructions);
      }
    }
  }
}

TEST(TripletQuality, FailuresPassUnchangedAndPrintNothing) {
  struct Case {
    const char* name;
    corvin::fast_dist_mat_type m;
    const char* err;
  };
  const Case cases[] = {
      {"two taxa", symmetric(2, {1}), "Too many triplets.\n"},
      {"1292 taxa", corvin::fast_dist_mat_type(1292, 1292 * 1292), "Too many triplets.\n"},
      {"sum of squares", symmetric(3, {2e19f, 0, 0}), ""},
      // ssq fits; m * m of each triplet fits, their total does not.
      {"m squares", symmetric(4, {1.3e19f, 0, 0, 0, 0, 1.3e19f}), ""},
  };
  for (const auto& c : cases) {
    captured out, err;
    EXPECT_THROW(triplet_quality(c.m, true, out.file(), err.file()), corvin::range_error) << c.name;
    EXPECT_EQ(out.text(), "") << c.name;
    EXPECT_EQ(err.text(), c.err) << c.name;
  }
}

}  // namespace

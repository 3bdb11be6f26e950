#include <corvin/distfunc.hpp>

#include "../support/failure.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

using corvin::char_mat_type;
using corvin::dist_mat_type;
using corvin::matrix_type;
using corvin::distfunc::dist_form_type;
using corvin::distfunc::make_dist;

constexpr dist_form_type all_forms[] = {dist_form_type::EUKLIDEAN,
                                        dist_form_type::STANDARDIZED_EUKLIDEAN,
                                        dist_form_type::CHORD,
                                        dist_form_type::CANBERRA,
                                        dist_form_type::MANHATTAN,
                                        dist_form_type::BRAY_CURTIS,
                                        dist_form_type::EDGAR,
                                        dist_form_type::PEARSON,
                                        dist_form_type::EXCLUSIVE_EUKLIDEAN};

void label(char_mat_type& c) {
  for (int t = 0; t < c.ntax(); ++t) c.set_label(static_cast<int>(t), "t" + std::to_string(t));
}

char_mat_type quant(const std::vector<std::vector<float>>& rows) {
  const int m = rows.empty() ? 0 : static_cast<int>(rows[0].size());
  char_mat_type c(static_cast<int>(rows.size()), m, matrix_type::QUANT);
  for (int t = 0; t < c.ntax(); ++t)
    for (int k = 0; k < m; ++k) c.set_quant(t, k, rows[t][k]);
  label(c);
  return c;
}

// ntax rows of m values value(t, k).
char_mat_type quant(int ntax, int m, const std::function<float(int, int)>& value) {
  char_mat_type c(ntax, m, matrix_type::QUANT);
  auto block = c.quant_block();
  for (int t = 0; t < ntax; ++t)
    for (int k = 0; k < m; ++k) block[t * m + k] = value(t, k);
  label(c);
  return c;
}

char_mat_type counts(const std::vector<std::vector<std::int32_t>>& rows) {
  const int m = rows.empty() ? 0 : static_cast<int>(rows[0].size());
  char_mat_type c(static_cast<int>(rows.size()), m, matrix_type::CNTCH);
  for (int t = 0; t < c.ntax(); ++t)
    for (int k = 0; k < m; ++k) c.set_count(t, k, rows[t][k]);
  label(c);
  return c;
}

char_mat_type symbols(const std::vector<std::string>& rows) {
  const int m = rows.empty() ? 0 : static_cast<int>(rows[0].size());
  char_mat_type c(static_cast<int>(rows.size()), m, matrix_type::DISCR);
  for (int t = 0; t < c.ntax(); ++t)
    for (int k = 0; k < m; ++k) c.set_discr(t, k, rows[t][k]);
  label(c);
  return c;
}

dist_mat_type distances(const char_mat_type& c, dist_form_type form) {
  dist_mat_type d(c.ntax());
  make_dist(c, form, d);
  return d;
}

// Labels copied, zero diagonal, both triangles equal.
void expect_well_formed(const char_mat_type& c, const dist_mat_type& d) {
  EXPECT_EQ(d.labels(), c.labels());
  for (int i = 0; i < d.ntax(); ++i) {
    EXPECT_EQ(d.at(i, i), 0.0f);
    for (int j = i + 1; j < d.ntax(); ++j) EXPECT_EQ(d.at(i, j), d.at(j, i)) << i << "," << j;
  }
}

// A distance rounded once from an accurate double lies within half a unit in the last place of the
// exact value: at most 2^-24 of it.
void expect_rounded(float got, double exact) { EXPECT_NEAR(got, exact, 6e-8 * exact); }

// The kind of what make_dist throws, or "none".
std::string failure(const char_mat_type& c, dist_form_type form) {
  dist_mat_type d(c.ntax() == 0 ? 1 : c.ntax());
  return corvin::testing::failure_kind([&] { make_dist(c, form, d); });
}

TEST(MakeDist, MinCount) {
  EXPECT_EQ(corvin::distfunc::min_count(3, -2), -2);
  EXPECT_EQ(corvin::distfunc::min_count(std::int64_t{1} << 40, std::int64_t{5}), 5);
}

TEST(MakeDist, SmallCases) {
  const auto q12_35 = quant({{1, 2}, {3, 5}});
  const auto acgt = symbols({"ACGT", "ACGA"});
  struct row {
    const char* what;
    char_mat_type chars;
    dist_form_type form;
    double want;  // distance of taxa 0 and 1, exact
  };
  std::vector<row> cases = {
      {"(1,2) (3,5)", q12_35, dist_form_type::EUKLIDEAN, 2.5495097567963924150},  // sqrt(6.5)
      {"(1,2) (3,5)", q12_35, dist_form_type::MANHATTAN, 2.5},
      {"(1,2) (3,5)", q12_35, dist_form_type::CANBERRA, 0.46428571428571428571},  // (1/2 + 3/7) / 2
      {"(1,2) (3,5)", q12_35, dist_form_type::CHORD, 0.076753039007174587410},
      {"(1,2) (3,5)", q12_35, dist_form_type::STANDARDIZED_EUKLIDEAN, 2.0},  // variances 1, 2.25
      {"(1,2) (3,5)", q12_35, dist_form_type::PEARSON, 0.0},                 // two points: r = 1
      {"(1,2) (3,5)", q12_35, dist_form_type::EXCLUSIVE_EUKLIDEAN, 2.5495097567963924150},
      {"one missing", quant({{1, -1, 4}, {2, 5, 4}}), dist_form_type::EXCLUSIVE_EUKLIDEAN,
       0.70710678118654752440},  // sqrt(1 / 2)
      {"negative is a value", quant({{1, -1, 4}, {2, 5, 4}}), dist_form_type::MANHATTAN, 7.0 / 3.0},
      {"both 0 count in M", quant({{0, 1}, {0, 3}}), dist_form_type::CANBERRA, 0.25},
      {"constant character counts in M", quant({{1, 7}, {3, 7}}),
       dist_form_type::STANDARDIZED_EUKLIDEAN, 1.4142135623730950488},
      {"opposite", quant({{1, 2, 3}, {3, 2, 1}}), dist_form_type::PEARSON, 1.0},
      // Values near 2^24 that differ by 1: sums of squares near 1e15 whose difference is 2/3.
      {"large offset", quant({{16e6f, 16000001, 16e6f}, {16000001, 16e6f, 16000001}}),
       dist_form_type::PEARSON, 1.0},
      {"large offset", quant({{16e6f, 16e6f}, {16000001, 16000001}, {16e6f, 16e6f}}),
       dist_form_type::STANDARDIZED_EUKLIDEAN, 2.1213203435596425732},  // variances 2/9
      {"(1,0,3) (2,2,0)", counts({{1, 0, 3}, {2, 2, 0}}), dist_form_type::BRAY_CURTIS, 0.75},
      {"(1,0,3) (2,2,0)", counts({{1, 0, 3}, {2, 2, 0}}), dist_form_type::EDGAR, 0.75},
      {"cases differ", symbols({"aC", "AC"}), dist_form_type::EUKLIDEAN, 0.5},
      {"gaps are states", symbols({"A-?", "A?-"}), dist_form_type::EUKLIDEAN, 2.0 / 3.0},
  };
  for (dist_form_type form : all_forms) cases.push_back({"ACGT ACGA", acgt, form, 0.25});
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.what) + " " + std::string(image(c.form)));
    const auto d = distances(c.chars, c.form);
    expect_well_formed(c.chars, d);
    expect_rounded(d.at(0, 1), c.want);
  }
}

// Three taxa of 37 characters; the distances were computed in exact rational arithmetic (square
// roots to 60 digits).
TEST(MakeDist, LargerCasesMatchExactArithmetic) {
  const auto values = quant(3, 37, [](int t, int k) {
    return k % 10 == 3 ? 2.5f : static_cast<float>((t * 7 + k * 13 + t * k) % 23) / 4.0f;
  });
  const auto gapped = quant(3, 37, [](int t, int k) {
    return (t + 2 * k) % 5 == 0 ? -1.0f : static_cast<float>((t * 5 + k * 3) % 11) / 2.0f;
  });
  char_mat_type tallies(3, 37, matrix_type::CNTCH);
  for (int t = 0; t < 3; ++t)
    for (int k = 0; k < 37; ++k) tallies.set_count(t, k, (t * 3 + k * 7 + t * k) % 9);
  struct row {
    dist_form_type form;
    int i, j;
    double want;
  };
  const row cases[] = {
      {dist_form_type::EUKLIDEAN, 0, 1, 2.1173351430768130},
      {dist_form_type::EUKLIDEAN, 0, 2, 2.3369100643047110},
      {dist_form_type::EUKLIDEAN, 1, 2, 2.4172102526270662},
      {dist_form_type::STANDARDIZED_EUKLIDEAN, 0, 1, 1.4764650638753848},
      {dist_form_type::STANDARDIZED_EUKLIDEAN, 0, 2, 1.7440308808128674},
      {dist_form_type::STANDARDIZED_EUKLIDEAN, 1, 2, 1.6006845365999928},
      {dist_form_type::CHORD, 0, 1, 0.65989139011265353},
      {dist_form_type::CHORD, 0, 2, 0.73382653789831510},
      {dist_form_type::CHORD, 1, 2, 0.74430347214918220},
      {dist_form_type::CANBERRA, 0, 1, 0.36470962423036611},
      {dist_form_type::CANBERRA, 0, 2, 0.34794215124629289},
      {dist_form_type::CANBERRA, 1, 2, 0.36242215562923605},
      {dist_form_type::MANHATTAN, 0, 1, 1.7162162162162162},
      {dist_form_type::MANHATTAN, 0, 2, 1.8040540540540541},
      {dist_form_type::MANHATTAN, 1, 2, 1.9527027027027027},
      {dist_form_type::PEARSON, 0, 1, 0.44448971078974863},
      {dist_form_type::PEARSON, 0, 2, 0.55946380903400812},
      {dist_form_type::PEARSON, 1, 2, 0.59087477104878511},
      {dist_form_type::EXCLUSIVE_EUKLIDEAN, 0, 1, 2.7386127875258306},
      {dist_form_type::EXCLUSIVE_EUKLIDEAN, 0, 2, 1.9039432764659771},
      {dist_form_type::EXCLUSIVE_EUKLIDEAN, 1, 2, 2.7286722364390054},
      {dist_form_type::BRAY_CURTIS, 0, 1, 107.0 / 291.0},
      {dist_form_type::BRAY_CURTIS, 0, 2, 17.0 / 61.0},
      {dist_form_type::BRAY_CURTIS, 1, 2, 11.0 / 41.0},
      {dist_form_type::EDGAR, 0, 1, 13.0 / 36.0},
      {dist_form_type::EDGAR, 0, 2, 1.0 / 12.0},
      {dist_form_type::EDGAR, 1, 2, 4.0 / 49.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(image(c.form)) + " " + std::to_string(c.i) + "," +
                 std::to_string(c.j));
    const char_mat_type& chars =
        c.form == dist_form_type::EXCLUSIVE_EUKLIDEAN                              ? gapped
        : c.form == dist_form_type::BRAY_CURTIS || c.form == dist_form_type::EDGAR ? tallies
                                                                                   : values;
    const auto d = distances(chars, c.form);
    expect_well_formed(chars, d);
    expect_rounded(d.at(c.i, c.j), c.want);
  }
  // Symbols (t*k + k/3) mod 4 of ACGT: 27, 18 and 27 of 37 differ.
  const auto dna = [] {
    char_mat_type c(3, 37, matrix_type::DISCR);
    for (int t = 0; t < 3; ++t)
      for (int k = 0; k < 37; ++k) c.set_discr(t, k, "ACGT"[(t * k + k / 3) % 4]);
    return c;
  }();
  const auto d = distances(dna, dist_form_type::PEARSON);
  EXPECT_EQ(d.at(0, 1), 27.0f / 37.0f);
  EXPECT_EQ(d.at(0, 2), 18.0f / 37.0f);
  EXPECT_EQ(d.at(1, 2), 27.0f / 37.0f);
}

TEST(MakeDist, IdenticalRowsGiveExactlyZero) {
  // Values with full 24-bit significands, so the sums round at every step.
  const auto c = quant(3, 1001, [](int t, int k) {
    const int r = t == 2 ? k * 5 + 1 : k;
    return 1.0f / static_cast<float>(r % 97 + 3) + static_cast<float>(r % 13) * 1000.0f;
  });
  for (dist_form_type form :
       {dist_form_type::EUKLIDEAN, dist_form_type::STANDARDIZED_EUKLIDEAN,
        dist_form_type::MANHATTAN, dist_form_type::CHORD, dist_form_type::CANBERRA,
        dist_form_type::PEARSON, dist_form_type::EXCLUSIVE_EUKLIDEAN}) {
    SCOPED_TRACE(image(form));
    const auto d = distances(c, form);
    EXPECT_EQ(d.at(0, 1), 0.0f);
    EXPECT_GT(d.at(0, 2), 0.0f);
  }
}

TEST(MakeDist, OneTaxonGetsItsLabelAndZero) {
  const char_mat_type kinds[] = {quant({{1, 2}}), counts({{0, 0}}), symbols({"AC"}),
                                 char_mat_type(1, 0, matrix_type::QUANT)};
  for (const auto& c : kinds) {
    for (dist_form_type form : all_forms) {
      dist_mat_type d(1);
      d.set(0, 0, 9.0f);
      make_dist(c, form, d);
      EXPECT_EQ(d.labels(), c.labels());
      EXPECT_EQ(d.at(0, 0), 0.0f);
    }
  }
}

TEST(MakeDist, Failures) {
  struct row {
    const char* what;
    char_mat_type chars;
    dist_form_type form;
    const char* error;
  };
  std::vector<row> cases = {
      {"QUANT", quant({{1}, {2}}), dist_form_type::BRAY_CURTIS, "formula"},
      {"QUANT", quant({{1}, {2}}), dist_form_type::EDGAR, "formula"},
      {"CHORD zero norm", quant({{1, 2}, {0, 0}}), dist_form_type::CHORD, "range"},
      {"PEARSON constant row", quant({{1, 2}, {3, 3}}), dist_form_type::PEARSON, "range"},
      {"no shared character", quant({{1, -1}, {-2, 3}}), dist_form_type::EXCLUSIVE_EUKLIDEAN,
       "range"},
      {"x + y = 0", quant({{1, 2}, {-1, 3}}), dist_form_type::CANBERRA, "range"},
      {"beyond float", quant({{3e38f}, {-3e38f}}), dist_form_type::MANHATTAN, "range"},
      {"beyond float", quant({{3e38f}, {-3e38f}}), dist_form_type::EUKLIDEAN, "range"},
      {"infinite value", quant({{INFINITY, 1}, {1, 1}}), dist_form_type::EUKLIDEAN, "range"},
      {"NaN value", quant({{NAN, 1}, {1, 1}}), dist_form_type::MANHATTAN, "range"},
      {"zero totals", counts({{0, 0}, {0, 0}}), dist_form_type::BRAY_CURTIS, "range"},
      {"one zero total", counts({{0, 0}, {1, 2}}), dist_form_type::EDGAR, "range"},
      {"no taxa", char_mat_type(0, 3, matrix_type::QUANT), dist_form_type::EUKLIDEAN, "range"},
  };
  for (dist_form_type form : all_forms) {
    const bool count_form = form == dist_form_type::BRAY_CURTIS || form == dist_form_type::EDGAR;
    if (!count_form) cases.push_back({"CNTCH", counts({{1}, {2}}), form, "formula"});
    // No characters: every supported formula divides 0 by 0.
    cases.push_back({"m = 0", char_mat_type(2, 0, matrix_type::DISCR), form, "range"});
    cases.push_back({"m = 0",
                     char_mat_type(2, 0, count_form ? matrix_type::CNTCH : matrix_type::QUANT),
                     form, "range"});
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.what) + " " + std::string(image(c.form)));
    EXPECT_EQ(failure(c.chars, c.form), c.error);
  }
}

// What the library says a kind takes is what make_dist does: a formula_error exactly where it
// says no.
TEST(MakeDist, SupportsAgreesWithTheFormulas) {
  const char_mat_type by_kind[] = {quant({{1}, {2}}), counts({{1}, {2}}), symbols({"A", "C"})};
  for (const char_mat_type& c : by_kind)
    for (dist_form_type form : all_forms) {
      SCOPED_TRACE(std::string(image(c.kind())) + " " + std::string(image(form)));
      EXPECT_EQ(failure(c, form) == "formula", !corvin::distfunc::supports(c.kind(), form));
    }
}

TEST(MakeDist, FailureLeavesLabelsAndEarlierPairs) {
  const auto filled = [] {
    dist_mat_type d(3);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) d.set(i, j, 9.0f);
    return d;
  };
  {  // another taxon count: nothing is written
    dist_mat_type d = filled();
    const dist_mat_type before = d;
    EXPECT_THROW(make_dist(quant({{1}, {2}}), dist_form_type::EUKLIDEAN, d), corvin::range_error);
    EXPECT_EQ(d, before);
  }
  {  // unsupported formula: the labels and the first diagonal entry, then the failure
    const auto c = counts({{1}, {2}, {3}});
    dist_mat_type d = filled();
    EXPECT_THROW(make_dist(c, dist_form_type::MANHATTAN, d), corvin::formula_error);
    EXPECT_EQ(d.labels(), c.labels());
    EXPECT_EQ(d.at(0, 0), 0.0f);
    EXPECT_EQ(d.at(0, 1), 9.0f);
    EXPECT_EQ(d.at(1, 1), 9.0f);
  }
  {  // CHORD with a zero third row fails at pair (0, 2), after pair (0, 1)
    const auto c = quant({{1, 0}, {0, 1}, {0, 0}});
    dist_mat_type d = filled();
    EXPECT_THROW(make_dist(c, dist_form_type::CHORD, d), corvin::range_error);
    EXPECT_EQ(d.labels(), c.labels());
    EXPECT_EQ(d.at(0, 0), 0.0f);
    EXPECT_EQ(d.at(0, 1), static_cast<float>(std::sqrt(2.0)));
    EXPECT_EQ(d.at(1, 0), d.at(0, 1));
    EXPECT_EQ(d.at(0, 2), 9.0f);
    EXPECT_EQ(d.at(2, 0), 9.0f);
    EXPECT_EQ(d.at(1, 1), 9.0f);
  }
}

// 1,048,576 characters: a float running sum of 0.1f stalls and drifts by about a percent; the
// double sums give the exact value. 0.2f is exactly 2 * 0.1f and 0.3f is close to 3 * 0.1f.
TEST(MakeDist, ManyCharactersSumInDouble) {
  constexpr int m = corvin::max_nchar;
  struct row {
    dist_form_type form;
    std::vector<float> level;  // taxon t holds level[t] at every character
    int i, j;
    double want, tolerance;
  };
  const row cases[] = {
      {dist_form_type::EUKLIDEAN, {0.1f, 0.2f}, 0, 1, 0.1f, 0.0},
      {dist_form_type::MANHATTAN, {0.1f, 0.2f}, 0, 1, 0.1f, 0.0},
      {dist_form_type::EXCLUSIVE_EUKLIDEAN, {0.1f, 0.2f}, 0, 1, 0.1f, 0.0},
      {dist_form_type::CANBERRA, {0.1f, 0.2f}, 0, 1, 1.0 / 3.0, 3e-8},
      {dist_form_type::CHORD, {0.1f, 0.2f}, 0, 1, 0.0, 1e-7},
      // 0.1f / sqrt(variance), the variance of the three float levels taken exactly
      {dist_form_type::STANDARDIZED_EUKLIDEAN,
       {0.1f, 0.2f, 0.3f},
       0,
       1,
       1.2247448257662892705,
       8e-8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(image(c.form));
    const auto chars = quant(static_cast<int>(c.level.size()), m, [&](int t, int k) {
      // Every fourth character missing for EXCLUSIVE_EUKLIDEAN.
      if (c.form == dist_form_type::EXCLUSIVE_EUKLIDEAN && k % 4 == 1) return -1.0f;
      return c.level[t];
    });
    const auto d = distances(chars, c.form);
    EXPECT_NEAR(d.at(c.i, c.j), c.want, c.tolerance);
  }
  // PEARSON on rows alternating 1000 and 1001: the sums of squares are near 1e12 and their spread
  // only 2^18; the correlations are exactly -1 and 1.
  const auto chars =
      quant(3, m, [](int t, int k) { return 1000.0f + static_cast<float>((k + t % 2) % 2); });
  const auto d = distances(chars, dist_form_type::PEARSON);
  EXPECT_EQ(d.at(0, 1), 1.0f);
  EXPECT_EQ(d.at(0, 2), 0.0f);
}

// Rows equal but for a unit in the last place, or parallel but for rounding: the square-root
// arguments and 1 - r can come out of the cancelling sums slightly negative. They give 0 or a tiny
// distance, never an error.
TEST(MakeDist, NearlyEqualRowsGiveNearZero) {
  constexpr int m = 4099;
  constexpr int n = 24;
  std::vector<float> base(m);
  std::uint32_t seed = 12345;
  for (auto& x : base) {
    seed = seed * 1664525u + 1013904223u;
    x = 100.0f + static_cast<float>(seed >> 8) / 16384.0f;  // 100 .. 1124, all bits used
  }
  // Row 0 is the base; odd rows nudge one value, even rows every value, by units in the last place;
  // row n - 1 differs from all by hundreds, so that every character varies widely.
  const auto chars = quant(n, m, [&](int t, int k) {
    float x = base[k];
    if (t == n - 1) return 1500.0f + 300.0f * static_cast<float>(k % 3);
    if (t == 0) return x;
    if (t % 2 == 1 && k != (t * 37) % m) return x;
    for (int step = 0; step < t / 2 + 1; ++step) x = std::nextafter(x, 2000.0f);
    return x;
  });
  const auto parallel = quant(n, m, [&](int t, int k) {
    const float x = base[k];
    return t == n - 1 ? 1500.0f + 300.0f * static_cast<float>(k % 3)
                      : x * (1.0f + static_cast<float>(t) / 7.0f);
  });
  struct row {
    const char_mat_type& chars;
    dist_form_type form;
    double bound;  // of the distances among rows 0 .. n - 2
  };
  const row cases[] = {
      {chars, dist_form_type::EUKLIDEAN, 5e-3},
      {chars, dist_form_type::STANDARDIZED_EUKLIDEAN, 1e-4},
      {chars, dist_form_type::PEARSON, 1e-9},
      {chars, dist_form_type::CHORD, 1e-6},
      {parallel, dist_form_type::CHORD, 1e-6},
      {parallel, dist_form_type::PEARSON, 1e-9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(image(c.form));
    dist_mat_type d(n);
    ASSERT_NO_THROW(make_dist(c.chars, c.form, d));
    for (int i = 0; i + 1 < n; ++i)
      for (int j = i + 1; j + 1 < n; ++j) EXPECT_LE(d.at(i, j), c.bound) << i << "," << j;
    EXPECT_GT(d.at(0, n - 1), 0.01f);
  }
}

// Counts near 2^31: totals, sums and the sum of two totals pass 2^32.
TEST(MakeDist, LargeCountsSumIn64Bits) {
  constexpr std::int32_t g = 2'000'000'000;
  const auto c = counts({{g, g, g / 2}, {g / 2, g, g}});
  // D = 2e9, totals 5e9 each; shared 4e9 of 5e9.
  EXPECT_EQ(distances(c, dist_form_type::BRAY_CURTIS).at(0, 1), 0.2f);
  EXPECT_EQ(distances(c, dist_form_type::EDGAR).at(0, 1), 0.2f);
  const auto far = counts({{g, g, g, 0}, {0, 0, 0, g}});
  EXPECT_EQ(distances(far, dist_form_type::BRAY_CURTIS).at(0, 1), 1.0f);
  EXPECT_EQ(distances(far, dist_form_type::EDGAR).at(0, 1), 1.0f);
}

}  // namespace

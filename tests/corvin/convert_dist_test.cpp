#include <corvin/distfunc.hpp>

#include "../support/failure.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using corvin::dist_mat_type;
using corvin::distfunc::convert_dist;
using corvin::distfunc::dist_conv_type;

constexpr dist_conv_type all_convs[] = {dist_conv_type::NEG_LOG, dist_conv_type::EXP,
                                        dist_conv_type::SQUARE,  dist_conv_type::SQUARE_ROOT,
                                        dist_conv_type::RANGING, dist_conv_type::ARCSIN,
                                        dist_conv_type::NONE};

// A matrix from its rows, cell by cell (asymmetric and non-zero diagonals allowed), labelled.
dist_mat_type matrix(const std::vector<std::vector<float>>& rows) {
  dist_mat_type d(static_cast<int>(rows.size()));
  for (int i = 0; i < d.ntax(); ++i) {
    d.set_label(static_cast<int>(i), "t" + std::to_string(i));
    for (int j = 0; j < d.ntax(); ++j) d.set(i, j, rows[i][j]);
  }
  return d;
}

TEST(ConvertDist, Values) {
  struct row {
    dist_conv_type conv;
    float d;
    double want;  // exact
    double tolerance;
  };
  const row cases[] = {
      {dist_conv_type::NEG_LOG, 0.5f, 0.69314718055994530942, 6e-8},    // log 2
      {dist_conv_type::NEG_LOG, 0.75f, 1.3862943611198906188, 1.2e-7},  // log 4
      {dist_conv_type::NEG_LOG, 0.0f, 0.0, 0.0},
      {dist_conv_type::EXP, 1.0f, 0.63212055882855767840, 6e-8},  // 1 - 1/e
      {dist_conv_type::EXP, 3.0f, 0.95021293163213605702, 6e-8},
      {dist_conv_type::EXP, 0.0f, 0.0, 0.0},
      {dist_conv_type::SQUARE, 3.0f, 9.0, 0.0},
      {dist_conv_type::SQUARE, 1.5f, 2.25, 0.0},
      {dist_conv_type::SQUARE_ROOT, 2.0f, 1.4142135623730950488, 6e-8},
      {dist_conv_type::SQUARE_ROOT, 0.0f, 0.0, 0.0},
      {dist_conv_type::ARCSIN, 0.25f, 0.52359877559829887308, 6e-8},  // pi / 6
      {dist_conv_type::ARCSIN, 0.5f, 0.78539816339744830962, 6e-8},   // pi / 4
      {dist_conv_type::ARCSIN, 1.0f, 1.5707963267948966192, 6e-8},    // pi / 2
      {dist_conv_type::ARCSIN, 0.0f, 0.0, 0.0},
      {dist_conv_type::NONE, 0.7f, 0.7f, 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(image(c.conv)) + " of " + std::to_string(c.d));
    auto m = matrix({{0, c.d}, {c.d, 0}});
    convert_dist(m, c.conv);
    EXPECT_NEAR(m.at(0, 1), c.want, c.tolerance);
    EXPECT_EQ(m.at(1, 0), m.at(0, 1));
  }
  EXPECT_EQ(static_cast<float>(std::asin(1.0)), 1.5707964f);
  auto zero = matrix({{0, 0}, {0, 0}});
  convert_dist(zero, dist_conv_type::NEG_LOG);
  EXPECT_TRUE(std::signbit(zero.at(0, 1)));  // -log 1, a zero with a negative sign
}

// The upper triangle is converted and mirrored; the diagonal and the labels stay.
TEST(ConvertDist, UpperTriangleMirroredDiagonalKept) {
  const auto before = matrix({{0.5f, 0.25f, 0.75f}, {9, 0.5f, 0.0f}, {9, 9, 2.0f}});
  for (dist_conv_type conv :
       {dist_conv_type::NEG_LOG, dist_conv_type::EXP, dist_conv_type::SQUARE,
        dist_conv_type::SQUARE_ROOT, dist_conv_type::RANGING, dist_conv_type::ARCSIN}) {
    SCOPED_TRACE(image(conv));
    auto m = before;
    convert_dist(m, conv);
    EXPECT_EQ(m.labels(), before.labels());
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(m.at(i, i), before.at(i, i));
      for (int j = i + 1; j < 3; ++j) EXPECT_EQ(m.at(j, i), m.at(i, j));
    }
    // Each pair converted once: converting the upper triangle alone gives the same values.
    for (int i = 0; i < 3; ++i)
      for (int j = i + 1; j < 3; ++j) {
        auto single = matrix({{0, before.at(i, j)}, {before.at(i, j), 0}});
        if (conv == dist_conv_type::RANGING)
          single.set(0, 1, before.at(i, j) / 0.75f);
        else
          convert_dist(single, conv);
        EXPECT_EQ(m.at(i, j), single.at(0, 1)) << i << "," << j;
      }
  }
}

TEST(ConvertDist, Ranging) {
  auto m = matrix({{0, 2, 8}, {0, 0, 4}, {0, 0, 0}});
  convert_dist(m, dist_conv_type::RANGING);
  EXPECT_EQ(m.at(0, 2), 1.0f);
  EXPECT_EQ(m.at(0, 1), 0.25f);
  EXPECT_EQ(m.at(1, 2), 0.5f);
  EXPECT_EQ(m.at(2, 1), 0.5f);
  // The largest entry of a thirds-valued matrix becomes exactly 1.
  auto thirds = matrix({{0, 1.0f / 3.0f, 0.1f}, {0, 0, 0.3f}, {0, 0, 0}});
  convert_dist(thirds, dist_conv_type::RANGING);
  EXPECT_EQ(thirds.at(0, 1), 1.0f);
}

// Whatever the matrix holds stays, lower triangle and diagonal included: NONE always, RANGING when
// the upper triangle is all 0, every conversion for one taxon.
TEST(ConvertDist, Unchanged) {
  const auto asymmetric = matrix({{1, 0.5f}, {0.25f, 2}});
  auto none = asymmetric;
  convert_dist(none, dist_conv_type::NONE);
  EXPECT_EQ(none, asymmetric);
  const auto zero_upper = matrix({{3, 0, 0}, {5, 0, 0}, {7, 8, 0}});
  auto ranged = zero_upper;
  convert_dist(ranged, dist_conv_type::RANGING);
  EXPECT_EQ(ranged, zero_upper);
  const auto one = matrix({{5}});
  for (dist_conv_type conv : all_convs) {
    auto m = one;
    convert_dist(m, conv);
    EXPECT_EQ(m, one) << image(conv);
  }
}

// Pairs in order (0,1), (0,2), (0,3), (1,2), ...: the failing pair (0,2) and those after it stay,
// (0,1) is converted in both triangles.
TEST(ConvertDist, FailureStopsAtThePair) {
  struct row {
    dist_conv_type conv;
    float bad;
    const char* error;
  };
  const row cases[] = {
      {dist_conv_type::NEG_LOG, 1.0f, "range"},  // log 0
      {dist_conv_type::NEG_LOG, 1.5f, "argument"},      {dist_conv_type::ARCSIN, 1.5f, "argument"},
      {dist_conv_type::ARCSIN, 1.0000001f, "argument"},  // its square root rounds to 1
      {dist_conv_type::SQUARE, 2e19f, "range"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(image(c.conv)) + " of " + std::to_string(c.bad));
    const auto before = matrix({{0, 0.25f, c.bad, 0.5f},
                                {0.3f, 0, 0.5f, 0.5f},
                                {c.bad, 0.5f, 0, 0.5f},
                                {0.5f, 0.5f, 0.5f, 0}});
    auto m = before;
    EXPECT_EQ(corvin::testing::failure_kind([&] { convert_dist(m, c.conv); }), c.error);
    auto first = matrix({{0, 0.25f}, {0.25f, 0}});
    convert_dist(first, c.conv);
    EXPECT_EQ(m.at(0, 1), first.at(0, 1));
    EXPECT_EQ(m.at(1, 0), first.at(0, 1));
    for (int i = 0; i < 4; ++i) {
      for (int j = 0; j < 4; ++j) {
        if (i + j != 1) {
          EXPECT_EQ(m.at(i, j), before.at(i, j)) << i << "," << j;
        }
      }
    }
  }
}

}  // namespace

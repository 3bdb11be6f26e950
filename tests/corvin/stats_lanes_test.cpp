// The lane arithmetic of the statistics loops: a total kept in the scaled form (floats moved into
// the places of doubles) has the bits of the same total of converted values.
#include "../../corvin/src/stats_lanes.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

namespace {

using namespace corvin::stats::lanes;

// Floats of every magnitude a loop may add, subnormal ones and zero included.
float any_float(std::mt19937& generator) {
  const int kind = std::uniform_int_distribution<int>(0, 9)(generator);
  if (kind == 0) return 0.0f;
  if (kind == 1)
    return std::numeric_limits<float>::denorm_min() *
           static_cast<float>(std::uniform_int_distribution<int>(1, 1 << 22)(generator));
  const int exponent = std::uniform_int_distribution<int>(-126, 127)(generator);
  const float mantissa = std::uniform_real_distribution<float>(1.0f, 2.0f)(generator);
  return std::ldexp(mantissa, exponent);
}

f8 any_step(std::mt19937& generator, int magnitude) {
  f8 v;
  for (int m = 0; m < 8; ++m) {
    const float x = any_float(generator);
    // Some totals mix all magnitudes, others keep to small ones, where partial sums stay below
    // the normal range of the scaled form.
    v[m] = magnitude == 0 ? x : std::ldexp(std::fabs(x), -200 + (m % 3));
  }
  return v;
}

bool same(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(Lanes, ScaledTotalsHaveTheBitsOfConvertedOnes) {
  std::mt19937 generator(7);
  for (int trial = 0; trial < 40; ++trial) {
    double_sum<f8, d4, sum_order::pairs, true> scaled;
    double_sum<f8, d4, sum_order::pairs, false> converted;
    const int magnitude = trial % 2;
    // A group as a loop of eight lanes visits it: a first step, steps alternating between the
    // halves of a stretch of sixteen, and a short last stretch.
    const f8 first = any_step(generator, magnitude);
    scaled.add(first, std::true_type{}, half_tag<0>{});
    converted.add(first, std::true_type{}, half_tag<0>{});
    for (int step = 0; step < 101; ++step) {
      const f8 v = any_step(generator, magnitude);
      if (step % 2 == 0) {
        scaled.add(v, std::false_type{}, half_tag<1>{});
        converted.add(v, std::false_type{}, half_tag<1>{});
      } else {
        scaled.add(v, std::false_type{}, half_tag<0>{});
        converted.add(v, std::false_type{}, half_tag<0>{});
      }
    }
    const f8 last = any_step(generator, magnitude);
    scaled.add(last, std::false_type{}, half_tag<2>{});
    converted.add(last, std::false_type{}, half_tag<2>{});
    EXPECT_TRUE(same(scaled.sum(), converted.sum()))
        << "trial " << trial << ": " << scaled.sum() << " vs " << converted.sum();
    EXPECT_TRUE(std::isfinite(scaled.sum()));
  }
}

}  // namespace

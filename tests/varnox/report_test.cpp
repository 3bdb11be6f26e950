#include "report.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

namespace {

using varnox::integer_image;
using varnox::real_image;

TEST(Report, RealImages) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float value;
    const char* image;
  };
  const Case cases[] = {
      {1.0f, " 1.00000E+00"},         {0.25f, " 2.50000E-01"},         {123456.7f, " 1.23457E+05"},
      {0.0f, " 0.00000E+00"},         {-0.0f, " 0.00000E+00"},         {-0.5f, "-5.00000E-01"},
      {FLT_MAX, " 3.40282E+38"},      {FLT_TRUE_MIN, " 1.40130E-45"},  {0.2f, " 2.00000E-01"},
      {20260275.0f, " 2.02603E+07"},  {inf, " +Inf*******"},           {-inf, "-Inf*******"},
      {std::nanf(""), "NaN********"}, {-std::nanf(""), "NaN********"},
  };
  for (const auto& c : cases) EXPECT_EQ(real_image(c.value), c.image) << c.value;
}

TEST(Report, IntegerImages) {
  EXPECT_EQ(integer_image(0), " 0");
  EXPECT_EQ(integer_image(20260275), " 20260275");
  EXPECT_EQ(integer_image(-3), "-3");
  EXPECT_EQ(integer_image(115111147200), " 115111147200");  // beyond 32 bits
}

}  // namespace

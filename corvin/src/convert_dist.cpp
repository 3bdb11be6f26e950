#include <corvin/distfunc.hpp>

#include <cmath>
#include <string>

namespace corvin::distfunc {

std::string_view image(dist_conv_type v) {
  static constexpr std::string_view names[] = {"NEG_LOG", "EXP",    "SQUARE", "SQUARE_ROOT",
                                               "RANGING", "ARCSIN", "NONE"};
  return names[static_cast<int>(v)];
}

namespace {

// The single-precision functions of the conversions: each is taken in double precision from a float
// argument and rounded back. Their results lie well inside the float range.

float sqrt_f(float x) {
  if (x < 0.0f) throw argument_error("square root of " + std::to_string(x));
  return static_cast<float>(std::sqrt(double{x}));
}

float log_f(float x) {
  if (x < 0.0f) throw argument_error("logarithm of " + std::to_string(x));
  if (x == 0.0f) throw range_error("logarithm of 0");
  return static_cast<float>(std::log(double{x}));
}

float exp_f(float x) { return static_cast<float>(std::exp(double{x})); }  // x <= 0 here

float asin_f(float x) {
  if (!(std::fabs(x) <= 1.0f)) throw argument_error("arc sine of " + std::to_string(x));
  return static_cast<float>(std::asin(double{x}));
}

// Converts every pair of the upper triangle in order and writes both triangles; the store of
// D(i, j) checks the value before anything of the pair is written.
template <class Conversion>
void convert_pairs(dist_mat_type& dist, Conversion convert) {
  const auto n = static_cast<std::size_t>(dist.ntax());
  for (std::size_t i = 0; i + 1 < n; ++i) {
    for (std::size_t j = i + 1; j < n; ++j) {
      const float v = convert(dist.distances(i, j));
      dist.distances.set(i, j, v);
      dist.distances.set(j, i, v);
    }
  }
}

}  // namespace

void convert_dist(dist_mat_type& dist, dist_conv_type conv) {
  switch (conv) {
    case dist_conv_type::NEG_LOG:
      convert_pairs(dist, [](float d) { return -log_f(1.0f - d); });
      return;
    case dist_conv_type::EXP: convert_pairs(dist, [](float d) { return 1.0f - exp_f(-d); }); return;
    case dist_conv_type::SQUARE:
      // Beyond about 1.8e19 the square is infinite and fails when stored.
      convert_pairs(dist, [](float d) { return d * d; });
      return;
    case dist_conv_type::SQUARE_ROOT:
      convert_pairs(dist, [](float d) { return sqrt_f(d); });
      return;
    case dist_conv_type::RANGING: {
      const float max = max_dist(dist);
      if (max == 0.0f) return;  // all zero: nothing to scale
      convert_pairs(dist, [max](float d) { return d / max; });
      return;
    }
    case dist_conv_type::ARCSIN:
      convert_pairs(dist, [](float d) {
        // Tested on d itself: just above 1, sqrt(d) rounds to 1 and would hide the fault.
        if (d > 1.0f) throw argument_error("arc sine of the square root of " + std::to_string(d));
        return asin_f(sqrt_f(d));
      });
      return;
    case dist_conv_type::NONE: return;
  }
}

}  // namespace corvin::distfunc

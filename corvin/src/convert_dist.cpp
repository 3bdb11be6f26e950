#include <corvin/distfunc.hpp>

#include "taxon_pair.hpp"

#include <cfloat>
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
// argument and rounded back; their results lie well inside the float range. A failure names the
// conversion, the distance and the pair of taxa.
struct pair_at {
  const dist_mat_type& dist;
  std::size_t i, j;
  float d;
  std::string operator()(const char* what) const {
    return std::string(what) + " (the distance " + number_text(d) + " of " +
           taxon_pair(dist, i, j) + ")";
  }
};

float sqrt_f(float x, const pair_at& at) {
  if (x < 0.0f) throw argument_error(at("square root of a negative number"));
  return static_cast<float>(std::sqrt(static_cast<double>(x)));
}

float log_f(float x, const pair_at& at) {
  if (x < 0.0f) throw argument_error(at("logarithm of a negative number"));
  if (x == 0.0f) throw range_error(at("logarithm of 0"));
  return static_cast<float>(std::log(static_cast<double>(x)));
}

float exp_f(float x) {
  return static_cast<float>(std::exp(static_cast<double>(x)));
}  // x <= 0 here

float asin_f(float x, const pair_at& at) {
  if (!(std::fabs(x) <= 1.0f)) throw argument_error(at("arc sine beyond 1"));
  return static_cast<float>(std::asin(static_cast<double>(x)));
}

// Converts every pair of the upper triangle in order and writes both triangles; the value is
// checked before anything of the pair is written.
template <class Conversion>
void convert_pairs(dist_mat_type& dist, Conversion convert) {
  const int n = dist.ntax();
  for (int i = 0; i + 1 < n; ++i) {
    for (int j = i + 1; j < n; ++j) {
      const float d = dist.at(i, j);
      const pair_at at{dist, static_cast<std::size_t>(i), static_cast<std::size_t>(j), d};
      const float v = convert(d, at);
      if (!is_nonneg_real(v)) throw range_error(at("a result that is not a non-negative real"));
      dist.set(i, j, v);
      dist.set(j, i, v);
    }
  }
}

}  // namespace

void convert_dist(dist_mat_type& dist, dist_conv_type conv) {
  switch (conv) {
    case dist_conv_type::NEG_LOG:
      convert_pairs(dist, [](float d, const pair_at& at) { return -log_f(1.0f - d, at); });
      return;
    case dist_conv_type::EXP:
      convert_pairs(dist, [](float d, const pair_at&) { return 1.0f - exp_f(-d); });
      return;
    case dist_conv_type::SQUARE:
      // Beyond about 1.8e19 the square is infinite and fails when stored.
      convert_pairs(dist, [](float d, const pair_at&) { return d * d; });
      return;
    case dist_conv_type::SQUARE_ROOT:
      convert_pairs(dist, [](float d, const pair_at& at) { return sqrt_f(d, at); });
      return;
    case dist_conv_type::RANGING: {
      const float max = max_dist(dist);
      if (max == 0.0f) return;  // all zero: nothing to scale
      convert_pairs(dist, [max](float d, const pair_at&) { return d / max; });
      return;
    }
    case dist_conv_type::ARCSIN:
      convert_pairs(dist, [](float d, const pair_at& at) {
        // Tested on d itself: just above 1, sqrt(d) rounds to 1 and would hide the fault.
        if (d > 1.0f) throw argument_error(at("arc sine beyond 1"));
        return asin_f(sqrt_f(d, at), at);
      });
      return;
    case dist_conv_type::NONE: return;
  }
}

}  // namespace corvin::distfunc

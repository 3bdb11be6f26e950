// Matrix summaries and counts, distances from character matrices, and distance conversions.
#pragma once

#include <corvin/core.hpp>

#include <cstdint>
#include <cstdio>
#include <string_view>

namespace corvin::distfunc {

// ------------------------------------------------------------------ summaries and counts

/// The largest distance of the upper triangle (0 for n <= 1).
float max_dist(const dist_mat_type& m);

/// The largest distance and the sum of squared distances over the upper triangle.
struct max_ssq {
  float max;
  float ssq;
};
/// One pass over the upper triangle. The squares are single precision; their sum is accumulated
/// in double precision and rounded once. range_error when the rounded sum is beyond single
/// precision.
max_ssq max_and_ssq(const fast_dist_mat_type& m);

/// floor((n-1)(n-2)(n-3) / 24) as a positive 32-bit count. When the product overflows 32 bits
/// (n >= 1293) or the result is not positive (n <= 4), writes "Too many quartets." to `err` and
/// throws range_error.
std::int32_t no_quartets(int n, std::FILE* err = stderr);

/// n(n-1)(n-2) / 6, the number of triplets, as a positive 32-bit count. When the product
/// overflows 32 bits (n >= 1292) or the result is not positive (n <= 2), writes
/// "Too many triplets." to `err` and throws range_error.
std::int32_t no_triplets(int n, std::FILE* err = stderr);

}  // namespace corvin::distfunc

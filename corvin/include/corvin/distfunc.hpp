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

// ------------------------------------------------------------------ distances from characters

/// The formula of make_dist.
enum class dist_form_type {
  EUKLIDEAN,
  STANDARDIZED_EUKLIDEAN,
  CHORD,
  CANBERRA,
  MANHATTAN,
  BRAY_CURTIS,
  EDGAR,
  PEARSON,
  EXCLUSIVE_EUKLIDEAN
};
/// The literal's name, in capitals as declared.
std::string_view image(dist_form_type v);

/// The smaller of two counts.
constexpr std::int32_t min_count(std::int32_t a, std::int32_t b) { return a < b ? a : b; }
/// The smaller of two count totals.
constexpr std::int64_t min_count(std::int64_t a, std::int64_t b) { return a < b ? a : b; }

/// True when make_dist takes `form` for a matrix of `kind`: QUANT every formula but BRAY_CURTIS
/// and EDGAR, CNTCH only those two, DISCR every formula (it always gets the fraction of differing
/// symbols).
bool supports(matrix_type kind, dist_form_type form);

/// Copies the labels of `chars` into `dist` and fills its n x n distances by `form`: a zero
/// diagonal and both triangles with the same value. QUANT takes every formula but BRAY_CURTIS
/// and EDGAR; CNTCH takes only BRAY_CURTIS and EDGAR; DISCR always gets the fraction of differing
/// symbols. Sums over characters run in double precision; each distance is rounded once to float.
/// A negative QUANT value means "missing" to EXCLUSIVE_EUKLIDEAN and is an ordinary value to the
/// other formulas.
/// Throws range_error when `dist` has another taxon count (nothing is written) and for a distance
/// that is not a non-negative real (a zero norm for CHORD, a constant row for PEARSON, no shared
/// character for EXCLUSIVE_EUKLIDEAN, zero count totals, no characters); formula_error for a
/// formula the kind does not take, when n >= 2. On failure the labels and the pairs before the
/// failing one are written.
void make_dist(const char_mat_type& chars, dist_form_type form, dist_mat_type& dist);

/// The conversion of convert_dist.
enum class dist_conv_type { NEG_LOG, EXP, SQUARE, SQUARE_ROOT, RANGING, ARCSIN, NONE };
/// The literal's name, in capitals as declared.
std::string_view image(dist_conv_type v);

/// Converts each distance D(i, j), i < j, in single precision and writes the result to D(i, j) and
/// D(j, i); the diagonal and the labels are untouched. NEG_LOG: -log(1 - d); EXP: 1 - exp(-d);
/// SQUARE: d * d; SQUARE_ROOT: sqrt(d); RANGING: d / max_dist (nothing when the maximum is 0);
/// ARCSIN: asin(sqrt(d)); NONE: nothing.
/// Throws range_error for NEG_LOG of 1 and for a result that is not a non-negative real (SQUARE
/// beyond single precision), argument_error for NEG_LOG or ARCSIN of a d above 1. A failure stops
/// at the failing pair: the pairs before it are converted, it and the later ones are unchanged.
void convert_dist(dist_mat_type& dist, dist_conv_type conv);

}  // namespace corvin::distfunc

// Distance quality statistics: how far a distance matrix departs from a tree (quartets of taxa)
// and from a metric, an ultrametric and a hierarchy (triplets of taxa). The routines compute and
// return plain result structures; printing them is the caller's business.
//
// Every measured value is single precision and rounds as the formula is written; totals run in
// double and are rounded once. The loops run eight quartets or triplets at a time (AVX2 where
// the processor has it), sixteen with AVX-512, and on several threads; the results are the same
// to the bit on every path and for every thread count.
#pragma once

#include <corvin/core.hpp>
#include <corvin/errors.hpp>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace corvin::stats {

/// The number of quartets (or triplets) cannot be formed as a positive 32-bit count: the
/// sampling fraction of more than 1292 taxa (or of a `max_taxa` of 4 or fewer), the triplets of
/// fewer than 3 or more than 1291 taxa.
struct count_error : range_error {
  explicit count_error(const std::string& detail) : range_error(detail) {}
};

/// Called after each finished block of work with the items (quartets or triplets) done so far
/// and the items in all; from whichever thread finished the block, one call at a time.
using progress_callback = std::function<void(std::int64_t done, std::int64_t total)>;

// ------------------------------------------------------------------ ties

/// How the comparisons that decide a tie treat two values: OFF, as equal only when they are;
/// otherwise as equal when they differ by at most a tolerance of an absolute part plus four units
/// in the last place of single precision at the larger of the values compared. The absolute part
/// is twice the matrix's decimal quantum (QUANTUM: each value written with d digits after the
/// point lies within half of 10^-d of the number it stands for, so two sums of two values whose
/// exact values tie lie within 2 · 10^-d of each other) or given (ABSOLUTE; 0 leaves the four
/// units alone, for values that are exact binary fractions). A matrix of unknown quantum (not
/// read from text) takes 0 under QUANTUM.
///
/// The ties decided: a quartet's Q is 0 when L - M is within the tolerance, and the quartet is
/// degenerate (R = 0) when L - S is; a triplet's m is 0 when its excess is, u is 0 when L - M
/// is, and h is 1 when M - S is. Every other value is as without ties.
enum class ties_type { OFF, QUANTUM, ABSOLUTE };

struct tie_options {
  ties_type mode = ties_type::OFF;
  /// The absolute part under ABSOLUTE: a non-negative real (argument_error otherwise).
  double absolute = 0.0;
};

/// The absolute part of the tolerance that `ties` gives for `m`, in single precision rounded
/// upward; NaN under OFF. argument_error for an absolute part that is negative, infinite or NaN.
float tie_absolute(const tie_options& ties, const fast_dist_mat_type& m);

// ------------------------------------------------------------------ quartets

/// Bins of the δ histogram: bin b counts the quartets whose δ lies in [b / 20, (b + 1) / 20)
/// (δ = 1 falls in the last bin).
inline constexpr int delta_bins = 20;

/// The taxon count above which quartets are sampled unless every quartet is asked for.
inline constexpr int default_max_taxa = 150;

struct quartet_options {
  /// Fill quartet_result::taxa.
  bool per_taxon = false;
  /// Compute the δ histogram, its standard deviation and the Q-residual (otherwise they are
  /// zero counts and NaN). Costs some time in the loop; nothing when off.
  bool distributions = false;
  /// Examine every quartet at any size; otherwise matrices of more than `max_taxa` taxa are
  /// examined on a sample.
  bool all = false;
  int max_taxa = default_max_taxa;
  /// The seed of the sampling generator (std::mt19937_64); none: the clock's time.
  std::optional<std::uint64_t> seed;
  /// Threads to run on; 0: every core. The results do not depend on it.
  int threads = 0;
  progress_callback progress;
  /// Ties within a tolerance; none by default.
  tie_options ties;
};

/// The values of one taxon over the examined quartets that hold it.
struct quartet_taxon {
  std::int64_t examined = 0;  // QE
  float delta_sum = 0.0f;     // Σ Q/R over its non-degenerate quartets
  float degenerate = 0.0f;    // its quartets whose three sums are equal
  float q_sum = 0.0f, r_sum = 0.0f;
  float delta_value = 0.0f;      // DV = delta_sum / examined
  float epsilon_value = 0.0f;    // EV = (delta_sum + degenerate) / examined
  float absolute_mean_q = 0.0f;  // AMQ = q_sum / examined
  float rescaled_mean_q = 0.0f;  // RMQ = AMQ / maximum distance
  float absolute_mean_r = 0.0f;  // AMR = r_sum / examined
  float rescaled_mean_r = 0.0f;  // RMR = AMR / maximum distance
  /// Mean of Q² over its quartets / (mean distance)²; NaN without distributions.
  float q_residual = 0.0f;
};

/// The quartet statistics of a matrix. A quartet (i, j, k, l) has the three sums
/// D(i,j) + D(k,l), D(i,k) + D(j,l), D(i,l) + D(j,k); with L >= M >= S the largest, middle and
/// smallest, Q = L - M and R = L - S, and its δ is Q / R (0 for a degenerate quartet, R = 0).
struct quartet_result {
  int ntax = 0;
  /// The ties asked for and the absolute part of their tolerance (NaN under OFF).
  ties_type ties = ties_type::OFF;
  float tie_absolute = 0.0f;
  std::int64_t examined = 0;      // quartets examined
  float fraction = 1.0f;          // the probability with which each first taxon was examined
  float sum_of_squares = 0.0f;    // Σ D(i,j)² over i < j
  float maximum_distance = 0.0f;  // max D(i,j)
  // Totals over the examined quartets, each rounded once from double.
  float delta_total = 0.0f;  // Σ δ
  float degenerate_total = 0.0f;
  float q_total = 0.0f, r_total = 0.0f;
  float q_squares = 0.0f, r_squares = 0.0f, rq_squares = 0.0f;  // Σ Q², Σ R², Σ (R - Q)²
  // The block's values, in its order.
  float delta_value = 0.0f;       // delta_total / examined
  float epsilon_value = 0.0f;     // (delta_total + degenerate_total) / examined
  float non_additivity = 0.0f;    // sqrt(q_squares / sum_of_squares)
  float additivity = 0.0f;        // sqrt(r_squares / sum_of_squares)
  float squared_r_q_diff = 0.0f;  // sqrt(rq_squares / sum_of_squares)
  float absolute_mean_q = 0.0f;   // q_total / examined
  float rescaled_mean_q = 0.0f;   // absolute_mean_q / maximum_distance
  float q_per_sqrt_ss = 0.0f;     // q_total / sqrt(sum_of_squares)
  float absolute_mean_r = 0.0f;   // r_total / examined
  float rescaled_mean_r = 0.0f;   // absolute_mean_r / maximum_distance
  float r_per_sqrt_ss = 0.0f;     // r_total / sqrt(sum_of_squares)
  // With distributions only.
  bool has_distributions = false;
  /// Quartets per bin: bin min(floor(20 δ), 19), 20 δ formed in double.
  std::array<std::int64_t, delta_bins> delta_histogram{};
  // These three are formed in double from the double totals and rounded once.
  /// Sample standard deviation of δ (divisor examined - 1); NaN for fewer than two quartets.
  float delta_sd = 0.0f;
  /// Mean of the n(n-1)/2 distances above the diagonal.
  float mean_distance = 0.0f;
  /// Mean of Q² over the examined quartets / mean_distance² (Gray et al. 2010).
  float q_residual = 0.0f;
  /// One entry per taxon in matrix order, with per_taxon.
  std::vector<quartet_taxon> taxa;
};

/// The quartet statistics of `m`. Throws range_error when a sum, Q, R or a total leaves the
/// non-negative reals (the sum of squares or a total beyond single precision, infinite sums);
/// count_error when the sampling fraction cannot be formed (1293 taxa or more without `all`).
quartet_result quartets(const fast_dist_mat_type& m, const quartet_options& options = {});

/// The probability with which each first taxon of n > max_taxa taxa is examined:
/// (max_taxa · (a / b)) / n in single precision with a, b = floor((m-1)(m-2)(m-3) / 24) for
/// m = max_taxa and n, close to C(max_taxa, 4) / C(n, 4). count_error when a or b is not a
/// positive 32-bit count.
float sampling_fraction(int n, int max_taxa);

// ------------------------------------------------------------------ triplets

struct triplet_options {
  /// Fill triplet_result::taxa.
  bool per_taxon = false;
  /// Threads to run on; 0: every core. The results do not depend on it.
  int threads = 0;
  progress_callback progress;
  /// Ties within a tolerance; none by default.
  tie_options ties;
};

/// The mean values of one taxon over the (n-1)(n-2)/2 triplets that hold it.
struct triplet_taxon {
  float h_sum = 0.0f, m_sum = 0.0f, u_sum = 0.0f;
  float non_hierarchicness = 0.0f;  // NH = h_sum / triplets
  float absolute_mean_m = 0.0f;     // AMM = m_sum / triplets
  float rescaled_mean_m = 0.0f;     // RMM = AMM / maximum distance
  float absolute_mean_u = 0.0f;     // AMU = u_sum / triplets
  float rescaled_mean_u = 0.0f;     // RMU = AMU / maximum distance
};

/// The triplet statistics of a matrix. A triplet i < j < k has x = D(i,j), y = D(i,k),
/// z = D(j,k); with L >= M >= S the largest, middle and smallest: h = S / M (1 when M = S),
/// m = the excess of the largest over the sum of the other two (0 when none exceeds it),
/// u = L - M.
struct triplet_result {
  int ntax = 0;
  /// The ties asked for and the absolute part of their tolerance (NaN under OFF).
  ties_type ties = ties_type::OFF;
  float tie_absolute = 0.0f;
  std::int32_t triplets = 0;        // n(n-1)(n-2)/6
  std::int32_t taxon_triplets = 0;  // TE: (n-1)(n-2)/2, the triplets that hold one taxon
  float sum_of_squares = 0.0f;
  float maximum_distance = 0.0f;
  float h_total = 0.0f, m_total = 0.0f, m_squares = 0.0f, u_total = 0.0f, u_squares = 0.0f;
  float non_hierarchicness = 0.0f;  // h_total / triplets
  float non_metricity = 0.0f;       // sqrt(m_squares / sum_of_squares)
  float non_ultrametricity = 0.0f;  // sqrt(u_squares / sum_of_squares)
  float absolute_mean_m = 0.0f;     // m_total / triplets
  float rescaled_mean_m = 0.0f;     // absolute_mean_m / maximum_distance
  float absolute_mean_u = 0.0f;     // u_total / triplets
  float rescaled_mean_u = 0.0f;     // absolute_mean_u / maximum_distance
  /// One entry per taxon in matrix order, with per_taxon.
  std::vector<triplet_taxon> taxa;
};

/// The triplet statistics of `m`. count_error for fewer than 3 or more than 1291 taxa;
/// range_error when the sum of squares or a total is beyond single precision.
triplet_result triplets(const fast_dist_mat_type& m, const triplet_options& options = {});

// ------------------------------------------------------------------ helpers

/// The square root of a quotient as the statistics take it: argument_error below zero, zero for
/// zero, otherwise the root in double precision rounded to single (a NaN stays NaN).
float root(float quotient);

/// The instruction sets the loops are compiled for, narrowest first: the x86-64 baseline, AVX2,
/// and AVX-512 (F, VL, DQ and BW; for matrices of 16 taxa or more).
enum class instruction_set { BASELINE, AVX2, AVX512 };

/// The widest instruction set the loops take: the processor's, up to the limit last given to
/// limit_instruction_set (AVX512 at first). Every version gives the same results to the bit; tests
/// and benchmarks lower the limit to compare them.
instruction_set loop_instruction_set();
void limit_instruction_set(instruction_set widest);

}  // namespace corvin::stats

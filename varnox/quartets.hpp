// Quartet statistics: how far a distance matrix departs from a tree, from the spread of the three
// sums of the four-point condition over sets of four taxa.
#pragma once

#include <corvin/core.hpp>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

namespace varnox {

/// Every failure inside distance_quality ends as this error; its message keeps the cause's
/// ("statistics error: range error: ...") and the cause is nested in it.
struct statistics_error : corvin::error {
  explicit statistics_error(const std::string& cause)
      : corvin::error("statistics error: " + cause) {}
};

/// The program examines matrices of more taxa than this on a sample of quartets.
inline constexpr int default_max_taxa = 150;

/// Writes the quartet block of `m` to `out` (fifteen labelled lines and an empty line), then,
/// with `per_taxon`, the table of values per taxon and an empty line. Above `max_taxa` taxa the
/// quartets are sampled in whole groups sharing their first taxon, each group with the
/// probability that makes the expected number examined close to that of `max_taxa` taxa; the
/// draws come from a generator seeded with `seed`, or from the clock when none is given.
/// Nothing of the block is written unless every value is in range. Throws statistics_error for
/// any failure; for a sampling fraction that cannot be formed it first writes
/// "Too many quartets." to `err` (after flushing `out`).
void distance_quality(const corvin::fast_dist_mat_type& m, int max_taxa, bool per_taxon,
                      std::FILE* out, std::FILE* err = stderr,
                      std::optional<std::uint64_t> seed = std::nullopt);

/// The square root of a quotient as the report takes it: argument_error below zero, zero for
/// zero, otherwise the root in double precision rounded to single (a NaN stays NaN).
float report_root(float quotient);

}  // namespace varnox

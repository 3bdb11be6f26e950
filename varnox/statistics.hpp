// The statistics of one matrix as the program runs them: the library's computation with the
// program's messages for the counts that cannot be formed, and the text blocks.
#pragma once

#include <corvin/core.hpp>
#include <corvin/stats.hpp>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

namespace varnox {

/// Every failure of the quartet statistics ends as this error; its message keeps the cause's
/// ("statistics error: range error: ...") and the cause is nested in it.
struct statistics_error : corvin::error {
  explicit statistics_error(const std::string& cause)
      : corvin::error("statistics error: " + cause) {}
};

/// The quartet statistics of `m`. Throws statistics_error for any failure; when the sampling
/// fraction cannot be formed it first writes "Too many quartets." twice to `err` (after flushing
/// `out`), once for each of the two counts behind it as the program always has.
corvin::stats::quartet_result quartet_statistics(const corvin::fast_dist_mat_type& m,
                                                 const corvin::stats::quartet_options& options,
                                                 std::FILE* out, std::FILE* err);

/// The triplet statistics of `m`. For fewer than 3 or more than 1291 taxa writes
/// "Too many triplets." to `err` (after flushing `out`) and passes the count_error on; passes on
/// the range_error of a total beyond single precision.
corvin::stats::triplet_result triplet_statistics(const corvin::fast_dist_mat_type& m,
                                                 const corvin::stats::triplet_options& options,
                                                 std::FILE* out, std::FILE* err);

/// Writes the quartet block of `m` to `out` (fifteen labelled lines and an empty line), then,
/// with `per_taxon`, the table of values per taxon and an empty line. Above `max_taxa` taxa the
/// quartets are sampled with a generator seeded with `seed`, or from the clock. Nothing of the
/// block is written unless every value is in range. Failures as quartet_statistics.
void distance_quality(const corvin::fast_dist_mat_type& m, int max_taxa, bool per_taxon,
                      std::FILE* out, std::FILE* err = stderr,
                      std::optional<std::uint64_t> seed = std::nullopt);

/// Writes the triplet block of `m` to `out` (ten labelled lines and an empty line), then, with
/// `per_taxon`, the table of mean values per taxon and an empty line. Nothing is written unless
/// every value is in range. Failures as triplet_statistics.
void triplet_quality(const corvin::fast_dist_mat_type& m, bool per_taxon, std::FILE* out,
                     std::FILE* err = stderr);

}  // namespace varnox

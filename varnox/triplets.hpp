// Triplet statistics: how far a distance matrix departs from a metric, an ultrametric and a
// hierarchical structure, over all sets of three taxa.
#pragma once

#include <corvin/core.hpp>

#include <cstdio>

namespace varnox {

/// Writes the triplet block of `m` to `out` (ten labelled lines and an empty line), then, with
/// `per_taxon`, the table of mean values per taxon and an empty line. Nothing is written unless
/// every value is in range. Passes on the failures of no_triplets (fewer than 3 or more than
/// 1291 taxa: "Too many triplets." on `err`, after `out` is flushed, then range_error) and of
/// max_and_ssq; range_error when a total is beyond single precision.
void triplet_quality(const corvin::fast_dist_mat_type& m, bool per_taxon, std::FILE* out,
                     std::FILE* err = stderr);

}  // namespace varnox

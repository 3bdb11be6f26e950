#include "statistics.hpp"

#include "report.hpp"

#include <exception>

namespace varnox {

namespace {

// Writes a count message to err after whatever the report holds so far.
void count_message(std::FILE* out, std::FILE* err, const char* line, int times) {
  std::fflush(out);
  for (int t = 0; t < times; ++t) std::fputs(line, err);
  std::fflush(err);
}

}  // namespace

corvin::stats::quartet_result quartet_statistics(const corvin::fast_dist_mat_type& m,
                                                 const corvin::stats::quartet_options& options,
                                                 std::FILE* out, std::FILE* err) {
  try {
    return corvin::stats::quartets(m, options);
  } catch (const corvin::stats::count_error& e) {
    count_message(out, err, "Too many quartets.\n", 2);
    std::throw_with_nested(statistics_error(e.what()));
  } catch (const std::exception& e) {
    std::throw_with_nested(statistics_error(e.what()));
  }
}

corvin::stats::triplet_result triplet_statistics(const corvin::fast_dist_mat_type& m,
                                                 const corvin::stats::triplet_options& options,
                                                 std::FILE* out, std::FILE* err) {
  try {
    return corvin::stats::triplets(m, options);
  } catch (const corvin::stats::count_error&) {
    count_message(out, err, "Too many triplets.\n", 1);
    throw;
  }
}

void distance_quality(const corvin::fast_dist_mat_type& m, int max_taxa, bool per_taxon,
                      std::FILE* out, std::FILE* err, std::optional<std::uint64_t> seed) {
  corvin::stats::quartet_options options;
  options.max_taxa = max_taxa;
  options.per_taxon = per_taxon;
  options.seed = seed;
  print_quartet_block(out, quartet_statistics(m, options, out, err), m.labels(), per_taxon);
}

void triplet_quality(const corvin::fast_dist_mat_type& m, bool per_taxon, std::FILE* out,
                     std::FILE* err) {
  corvin::stats::triplet_options options;
  options.per_taxon = per_taxon;
  print_triplet_block(out, triplet_statistics(m, options, out, err), m.labels(), per_taxon);
}

}  // namespace varnox

// The run driver of varnox: options, the loop over input files and the loop over the matrices of
// one input, the header lines, and the one handler that turns failures into messages and an
// exit status.
#pragma once

#include <corvin/core.hpp>
#include <corvin/stats.hpp>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace varnox {

/// The kind of statistics printed for every matrix.
enum class output_type { QUARTET_STATS, TRIPLET_STATS };

/// How the values of a matrix are laid out.
enum class shape_type { SQUARE, LOWER_TRIANGLE, CSV };

/// The form of the report: the labelled text blocks, tab-separated rows, or JSON objects.
enum class output_form { TEXT, TSV, JSONL };

/// The settings of one run, as the options leave them.
struct run_settings {
  output_type kind = output_type::QUARTET_STATS;
  corvin::dist_format_type format = corvin::dist_format_type::EXTENDED_PHYLIP;
  bool per_taxon = false;
  shape_type shape = shape_type::SQUARE;  // with `format` giving the labels of a lower triangle
  bool all_quartets = false;              // --all
  std::optional<std::uint64_t> seed;      // --seed=N
  int threads = 0;                        // -j N, --threads=N; 0: every core
  output_form output = output_form::TEXT;
  std::string plot_prefix;          // --plot=PREFIX; empty: no plots
  corvin::stats::tie_options ties;  // --ties (the matrix's quantum), --ties=ABS
};

/// Removes the options (-c, -e, -i, -l, -p, -t, -Q, -T, exactly two characters each; --all,
/// --seed=N, -j N, -jN, --threads=N, --output=FORM, --plot=PREFIX, --ties, --ties=ABS) from
/// `args`, which holds the arguments without the invocation name, and returns the settings they
/// give. The scan runs from the last argument to the first, so of two options for one setting the
/// leftmost wins. Throws argument_error for a value these options do not take.
run_settings parse_arguments(std::vector<std::string_view>& args);

/// Runs varnox: `argv` is the whole command line, the invocation name first. Writes the report
/// to `out`, and the usage text, messages and diagnostics to `err` (after flushing `out`, so the
/// two interleave in program order). Returns the exit status: 0 when every input was processed,
/// 1 after the usage text or any failure, a failed write to `out` included.
int run(std::span<char* const> argv, std::FILE* out, std::FILE* err);

}  // namespace varnox

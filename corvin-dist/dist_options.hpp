// The command line of corvin-dist: its settings, their parsing and the usage text.
#pragma once

#include <corvin/core.hpp>
#include <corvin/distfunc.hpp>
#include <corvin/seqdist.hpp>

#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace corvin_dist {

/// The layout of the input; DETECT chooses FASTA when the input starts with ">", NEXUS_DETECT
/// when its first word is "#NEXUS", else EXTENDED.
/// From SQUARE on, the input holds distance matrices, converted and written as they are.
enum class input_format {
  DETECT,
  FASTA,
  PHYLIP,
  EXTENDED,
  COMMENTED,
  NEXUS,
  NEXUS_ENCLOSED,
  PHYLIP_ALIGNMENT,
  NEXUS_ALIGNMENT,
  NEXUS_DISTANCES,
  NEXUS_DETECT,  ///< NEXUS text: its first DISTANCES, DATA or CHARACTERS block decides
  SQUARE,
  SQUARE_PHYLIP,
  SQUARE_TAB,
  LOWER,
  CSV,
  PAIRS
};

/// True for the formats of distance matrices.
bool holds_distances(input_format f);

/// What the command line asks for.
struct settings {
  input_format format = input_format::DETECT;
  corvin::matrix_type kind = corvin::matrix_type::QUANT;
  corvin::distfunc::dist_form_type distance = corvin::distfunc::dist_form_type::EUKLIDEAN;
  corvin::distfunc::dist_conv_type conversion = corvin::distfunc::dist_conv_type::NONE;
  corvin::dist_format_type output = corvin::dist_format_type::EXTENDED_PHYLIP;
  bool full_headers = false;  // FASTA names are whole header lines, not their first words
  // For aligned sequences.
  corvin::seqdist::model_type model = corvin::seqdist::model_type::RAW;
  corvin::seqdist::deletion_type deletion = corvin::seqdist::deletion_type::PAIRWISE;
  corvin::seqdist::alphabet_type alphabet = corvin::seqdist::alphabet_type::AUTO;
  std::optional<double> gamma;
  int threads = 0;                // every core
  bool sequence_options = false;  // -m, --deletion, --alphabet or --gamma was given
  std::string input = "-";        // "-" is standard input
  bool help = false;
  bool version = false;
};

/// A command line that cannot be followed: an unknown option or value, a missing argument, more
/// than one input. The message says what was wrong and what is accepted.
struct usage_error : corvin::error {
  explicit usage_error(const std::string& what) : corvin::error(what) {}
};

/// Parses `args` (the arguments after the program name) with the conventions of getopt_long:
/// short options with their value attached or in the next argument, long options with "=value"
/// or the value in the next argument, long names abbreviated to any unambiguous prefix, options
/// and the input name in any order, "--" ending the options and "-" naming standard input. Of
/// an option given twice the last wins. Stops at -h/--help or --version. Throws usage_error.
settings parse_options(std::span<const std::string_view> args);

/// The command-line name of a value, as the options take it ("euclidean", "neg-log", "count").
std::string_view option_name(corvin::distfunc::dist_form_type v);
std::string_view option_name(corvin::distfunc::dist_conv_type v);
std::string_view option_name(corvin::matrix_type v);
std::string_view option_name(corvin::seqdist::model_type v);

/// Writes the usage text to `out`.
void print_usage(std::FILE* out);

}  // namespace corvin_dist

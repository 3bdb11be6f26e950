#include "run.hpp"

#include "statistics.hpp"
#include "report.hpp"

#include <corvin/read.hpp>

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <unistd.h>
#include <utility>

namespace varnox {

namespace {

/// Standard output could not be written (a full disk, a closed pipe).
struct output_error : corvin::error {
  explicit output_error(const std::string& detail) : corvin::error("output error: " + detail) {}
};

struct run_state {
  run_settings settings;
  std::FILE* out;
  std::FILE* err;
  std::int64_t matrices = 0;  // numbers the matrices across all files of the run
};

void check_output(std::FILE* out) {
  if (std::ferror(out)) throw output_error(std::string("cannot write the report: ") +
                                           std::strerror(errno));
}

void print_usage(std::string_view program, std::FILE* to) {
  const std::string name(program);
  std::fprintf(to,
               "%s computes distance quality statistics.\n"
               "\n"
               "Usage: %s [options] inputfile(s)\n"
               "\n"
               "  -e  Input is in extended PHYLIP format (default).\n"
               "  -i  Print values per taxon.\n"
               "  -p  Input is in normal PHYLIP format.\n"
               "  -t  Input is in tab-separated format.\n"
               "  -Q  Compute quartet statistics (default).\n"
               "  -T  Compute triplet statistics.\n"
               "\n",
               name.c_str(), name.c_str());
}

// Prints the statistics of one matrix.
void report_matrix(corvin::fast_dist_mat_access matrix, run_state& state) {
  const run_settings& s = state.settings;
  if (s.kind == output_type::QUARTET_STATS) {
    distance_quality(*matrix, corvin::stats::default_max_taxa, s.per_taxon, state.out, state.err);
  } else {
    triplet_quality(*matrix, s.per_taxon, state.out, state.err);
  }
  matrix.reset();
  check_output(state.out);
}

// Every DISTANCES block of a NEXUS input; data_error when there is none.
void read_nexus_matrices(corvin::read::text_input& in, run_state& state) {
  corvin::read::nexus_reader reader(in);
  bool any = false;
  while (corvin::fast_dist_mat_access matrix = reader.next_distances()) {
    any = true;
    ++state.matrices;
    print_line(state.out, "Matrix_number:     ", integer_image(state.matrices));
    report_matrix(std::move(matrix), state);
  }
  if (!any) throw corvin::data_error(in.name() + " holds no DISTANCES block");
}

// Every matrix of one input, until nothing but blanks and line ends is left. An input whose
// first word is #NEXUS is read as NEXUS, whatever the format options say.
void read_matrices(corvin::read::text_input& in, run_state& state) {
  if (corvin::read::starts_nexus(in)) return read_nexus_matrices(in, state);
  const run_settings& s = state.settings;
  while (!in.only_blanks_left()) {
    const int n = corvin::read::read_dist_header(in, s.format);
    ++state.matrices;
    print_line(state.out, "Matrix_number:     ", integer_image(state.matrices));
    auto matrix = std::make_unique<corvin::fast_dist_mat_type>(n, std::int64_t{n} * n);
    corvin::read::read_fast_dist_mat(in, s.format, *matrix);
    report_matrix(std::move(matrix), state);
  }
}

void traverse_files(const std::vector<std::string_view>& names, run_state& state) {
  for (const std::string_view arg : names) {
    const std::string name(arg);
    // Standard input is never closed; a named file is opened before its name is printed.
    corvin::read::text_input in = name == "-"
                                      ? corvin::read::text_input(STDIN_FILENO, "standard input")
                                      : corvin::read::text_input::open(name);
    print_line(state.out, "Filename:          ", name);
    read_matrices(in, state);
    check_output(state.out);
  }
}

// Writes a message to err after whatever the report holds so far.
void report_failure(std::FILE* out, std::FILE* err, const std::string& message) {
  std::fflush(out);
  std::fputs(message.c_str(), err);
  std::fflush(err);
}

// The diagnostic line that follows a fixed message: the error's text without its name.
std::string diagnostic(const corvin::error& e) {
  const std::string_view what = e.what();
  const std::size_t colon = what.find(": ");
  return "varnox: " + std::string(colon == what.npos ? what : what.substr(colon + 2)) + "\n";
}

// What to do about the format that the text found suggests.
const char* advice(corvin::format_hint_type hint) {
  switch (hint) {
    case corvin::format_hint_type::LOWER_TRIANGLE: return " try -l";
    case corvin::format_hint_type::COMMA_SEPARATED: return " try -c";
    case corvin::format_hint_type::FASTA:
      return " varnox reads distance matrices; corvin-dist computes them from sequences";
  }
  return "";
}

}  // namespace

run_settings parse_arguments(std::vector<std::string_view>& args) {
  run_settings s;
  for (std::size_t k = args.size(); k-- > 0;) {
    const std::string_view a = args[k];
    if (a.size() != 2 || a[0] != '-') continue;
    switch (a[1]) {
      case 'e': s.format = corvin::dist_format_type::EXTENDED_PHYLIP; break;
      case 'i': s.per_taxon = true; break;
      case 'p': s.format = corvin::dist_format_type::PHYLIP; break;
      case 't': s.format = corvin::dist_format_type::TAB; break;
      case 'Q': s.kind = output_type::QUARTET_STATS; break;
      case 'T': s.kind = output_type::TRIPLET_STATS; break;
      default: continue;  // not an option: an input name
    }
    args.erase(args.begin() + static_cast<std::ptrdiff_t>(k));
  }
  return s;
}

int run(std::span<char* const> argv, std::FILE* out, std::FILE* err) {
  // An empty command line (no invocation name) is possible when the program is started by exec.
  const std::string_view program = argv.empty() || argv[0] == nullptr ? "varnox" : argv[0];
  try {
    std::vector<std::string_view> names;
    for (std::size_t k = 1; k < argv.size(); ++k) names.emplace_back(argv[k]);
    // Whole arguments only: "-hT" and "-help" keep their meaning as input names.
    for (const std::string_view a : names) {
      if (a == "-h" || a == "--help" || a == "--version") {
        if (a == "--version") {
          std::fputs("varnox " CORVIN_VERSION "\n", out);
        } else {
          print_usage(program, out);
        }
        if (std::fflush(out) != 0) check_output(out);
        return 0;
      }
    }
    run_state state{parse_arguments(names), out, err};
    if (names.empty()) {
      std::fflush(out);
      print_usage(program, err);
      return 1;
    }
    traverse_files(names, state);
    if (std::fflush(out) != 0) check_output(out);
    return 0;
  } catch (const corvin::name_error& e) {
    report_failure(out, err, "Invalid filename.\n" + diagnostic(e));
  } catch (const corvin::use_error& e) {
    report_failure(out, err, "Invalid filename.\n" + diagnostic(e));
  } catch (const corvin::format_hint_error& e) {
    std::string line = diagnostic(e);
    line.insert(line.size() - 1, advice(e.hint));
    report_failure(out, err, "Wrong file format.\n" + line);
  } catch (const corvin::data_error& e) {
    report_failure(out, err, "Wrong file format.\n" + diagnostic(e));
  } catch (const std::bad_alloc&) {
    report_failure(out, err, "varnox: out of memory\n");
  } catch (const std::exception& e) {
    report_failure(out, err, std::string("varnox: ") + e.what() + "\n");
  }
  return 1;
}

}  // namespace varnox

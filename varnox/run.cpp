#include "run.hpp"

#include "plot.hpp"
#include "report.hpp"
#include "statistics.hpp"

#include <corvin/read.hpp>
#include <corvin/write.hpp>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <type_traits>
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
  if (std::ferror(out))
    throw output_error(std::string("cannot write the report: ") + std::strerror(errno));
}

// The usage text; `help` (for -h and --help) adds the input shapes that came after the first six
// options, whose text stays as it always was.
void print_usage(std::string_view program, std::FILE* to, bool help = false) {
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
  if (!help) return;
  std::fputs("  -l  Input is a lower triangle, labels as -e, -p or -t say:\n"
             "        3\n"
             "        Ape\n"
             "        Bat 3\n"
             "        Cow 5.5 6.5\n"
             "  -c  Input is comma-separated with a header row of labels:\n"
             "        ,Ape,Bat,Cow\n"
             "        Ape,0,3,5.5\n"
             "        Bat,3,0,6.5\n"
             "        Cow,5.5,6.5,0\n"
             "  An input whose first word is #NEXUS is read as NEXUS DISTANCES blocks; gzip-\n"
             "  compressed input is read as it is.\n"
             "\n"
             "  --all             Examine every quartet, however many taxa.\n"
             "  --seed=N          Seed the sample of quartets above 150 taxa.\n"
             "  -j N, --threads=N Threads to run on (default: every core).\n"
             "  --output=FORM     text (default), tsv or jsonl.\n"
             "  --plot=PREFIX     Write a delta plot PREFIX-<matrix number>.svg per matrix.\n"
             "  --ties[=ABS]      Sums within 2q + 4 ulp are ties (q: the coarsest printed\n"
             "                    decimal, or ABS); for distances computed from counts.\n"
             "  -h, --help        Show this text.   --version  Show the version.\n"
             "\n",
             to);
}

// A warning on err when the two triangles of a square matrix differ by more than a rounding: the
// statistics read the upper one.
void warn_asymmetry(const corvin::fast_dist_mat_type& m, const run_state& state) {
  const corvin::read::asymmetry_type a = corvin::read::largest_asymmetry(m);
  if (a.i < 0) return;
  const auto shown = [](float x) {
    char text[corvin::write::max_real_image];
    return std::string(text, corvin::write::real_image(text, x));
  };
  const auto label = [&](int t) { return "'" + m.labels()[static_cast<std::size_t>(t)] + "'"; };
  const std::string message = "varnox: warning: matrix " + std::to_string(state.matrices) +
                              " is not symmetric; the largest difference: " + label(a.i) + " to " +
                              label(a.j) + " is " + shown(m.at(a.i, a.j)) + ", " + label(a.j) +
                              " to " + label(a.i) + " is " + shown(m.at(a.j, a.i)) +
                              "; the upper triangle is used\n";
  std::fflush(state.out);
  std::fputs(message.c_str(), state.err);
  std::fflush(state.err);
}

// A line on standard error that shows how far the statistics of one matrix have got, rewritten
// in place: only when standard error is a terminal, and only once the work looks like it will
// take more than about two seconds. Cleared when the matrix is done or fails.
class progress_line {
 public:
  progress_line(std::FILE* err, std::int64_t matrix, const char* items)
      : err_(err),
        matrix_(matrix),
        items_(items),
        terminal_(isatty(fileno(err)) != 0),
        start_(std::chrono::steady_clock::now()) {}
  progress_line(const progress_line&) = delete;
  progress_line& operator=(const progress_line&) = delete;
  ~progress_line() {
    if (shown_) {
      std::fputs("\r\033[K", err_);
      std::fflush(err_);
    }
  }
  corvin::stats::progress_callback callback() {
    if (!terminal_) return {};
    return [this](std::int64_t done, std::int64_t total) { show(done, total); };
  }

 private:
  void show(std::int64_t done, std::int64_t total) {
    const auto now = std::chrono::steady_clock::now();
    const double elapsed = std::chrono::duration<double>(now - start_).count();
    if (!shown_) {
      // The whole run at the rate so far.
      if (done <= 0 || elapsed < 0.25 ||
          elapsed * static_cast<double>(total) / static_cast<double>(done) < 2.0)
        return;
    } else if (std::chrono::duration<double>(now - last_).count() < 0.2 && done < total) {
      return;
    }
    shown_ = true;
    last_ = now;
    std::fprintf(err_, "\rvarnox: matrix %lld: %3.0f%% of %lld %s", static_cast<long long>(matrix_),
                 100.0 * static_cast<double>(done) / static_cast<double>(total),
                 static_cast<long long>(total), items_);
    std::fflush(err_);
  }

  std::FILE* err_;
  std::int64_t matrix_;
  const char* items_;
  bool terminal_;
  bool shown_ = false;
  std::chrono::steady_clock::time_point start_, last_;
};

// The statistics of one matrix, in the form the run asks for, and its plot.
// The statistics of one matrix in the form the run asks for.
template <class Result>
void print_result(std::FILE* out, const run_settings& s, const matrix_place& place, const Result& r,
                  const corvin::tax_lab_type& labels) {
  switch (s.output) {
    case output_form::TEXT:
      if constexpr (std::is_same_v<Result, corvin::stats::quartet_result>)
        print_quartet_block(out, r, labels, s.per_taxon);
      else
        print_triplet_block(out, r, labels, s.per_taxon);
      break;
    case output_form::TSV: print_tsv_rows(out, place, r, labels, s.per_taxon); break;
    case output_form::JSONL: print_json_line(out, place, r, labels, s.per_taxon); break;
  }
}

void report_matrix(corvin::fast_dist_mat_access matrix, std::string_view file, run_state& state) {
  const corvin::fast_dist_mat_type& m = *matrix;
  const run_settings& s = state.settings;
  const matrix_place place{file, state.matrices};
  const bool plot = !s.plot_prefix.empty() && s.kind == output_type::QUARTET_STATS;
  std::FILE* out = state.out;
  if (s.kind == output_type::QUARTET_STATS) {
    corvin::stats::quartet_options options;
    options.per_taxon = s.per_taxon || plot;
    options.distributions = s.output != output_form::TEXT || plot;
    options.all = s.all_quartets;
    options.seed = s.seed;
    options.threads = s.threads;
    options.ties = s.ties;
    corvin::stats::quartet_result r;
    {
      progress_line progress(state.err, state.matrices, "quartets");
      options.progress = progress.callback();
      r = quartet_statistics(m, options, out, state.err);
    }
    print_result(out, s, place, r, m.labels());
    if (plot) {
      const std::string path = s.plot_prefix + "-" + std::to_string(state.matrices) + ".svg";
      write_delta_plot(path, place, r, m.labels());
    }
  } else {
    corvin::stats::triplet_options options;
    options.per_taxon = s.per_taxon;
    options.threads = s.threads;
    options.ties = s.ties;
    corvin::stats::triplet_result r;
    {
      progress_line progress(state.err, state.matrices, "triplets");
      options.progress = progress.callback();
      r = triplet_statistics(m, options, out, state.err);
    }
    print_result(out, s, place, r, m.labels());
  }
  matrix.reset();
  check_output(state.out);
}

// Every DISTANCES block of a NEXUS input; data_error when there is none.
void read_nexus_matrices(corvin::read::text_input& in, std::string_view file, run_state& state) {
  corvin::read::nexus_reader reader(in);
  bool any = false;
  while (corvin::fast_dist_mat_access matrix = reader.next_distances()) {
    any = true;
    ++state.matrices;
    if (state.settings.output == output_form::TEXT)
      print_line(state.out, "Matrix_number:     ", integer_image(state.matrices));
    report_matrix(std::move(matrix), file, state);
  }
  if (!any) throw corvin::data_error(in.name() + " holds no DISTANCES block");
}

// Every matrix of one input, until nothing but blanks and line ends is left. An input whose
// first word is #NEXUS is read as NEXUS, whatever the format options say.
void read_matrices(corvin::read::text_input& in, std::string_view file, run_state& state) {
  if (corvin::read::starts_nexus(in)) return read_nexus_matrices(in, file, state);
  const run_settings& s = state.settings;
  while (!in.only_blanks_left()) {
    corvin::tax_lab_type csv_labels;
    int n = 0;
    if (s.shape == shape_type::CSV) {
      csv_labels = corvin::read::read_csv_header(in);
      n = static_cast<int>(csv_labels.size());
    } else {
      // The header of a lower triangle is the count whatever the labels.
      n = corvin::read::read_dist_header(
          in, s.shape == shape_type::SQUARE ? s.format : corvin::dist_format_type::EXTENDED_PHYLIP);
    }
    ++state.matrices;
    if (s.output == output_form::TEXT)
      print_line(state.out, "Matrix_number:     ", integer_image(state.matrices));
    auto matrix = std::make_unique<corvin::fast_dist_mat_type>(n, std::int64_t{n} * n);
    switch (s.shape) {
      case shape_type::SQUARE: corvin::read::read_fast_dist_mat(in, s.format, *matrix); break;
      case shape_type::LOWER_TRIANGLE:
        corvin::read::read_lower_dist_mat(in, corvin::read::label_format(s.format), *matrix);
        break;
      case shape_type::CSV: corvin::read::read_csv_dist_mat(in, csv_labels, *matrix); break;
    }
    // The square formats stay silent about asymmetry, as they always were.
    if (s.shape == shape_type::CSV) warn_asymmetry(*matrix, state);
    report_matrix(std::move(matrix), file, state);
  }
}

void traverse_files(const std::vector<std::string_view>& names, run_state& state) {
  for (const std::string_view arg : names) {
    const std::string name(arg);
    // Standard input is never closed; a named file is opened before its name is printed.
    corvin::read::text_input in = name == "-"
                                      ? corvin::read::text_input(STDIN_FILENO, "standard input")
                                      : corvin::read::text_input::open(name);
    if (state.settings.output == output_form::TEXT)
      print_line(state.out, "Filename:          ", name);
    read_matrices(in, name, state);
    check_output(state.out);
  }
}

// The value of `a` if it is the option `name=value`.
std::optional<std::string_view> option_value(std::string_view a, std::string_view name) {
  if (a.size() <= name.size() || a.substr(0, name.size()) != name || a[name.size()] != '=')
    return std::nullopt;
  return a.substr(name.size() + 1);
}

// A whole number in 1..max (0..max with `zero`) given to `option`.
std::uint64_t option_number(std::string_view option, std::string_view text, std::uint64_t max,
                            bool zero = false) {
  std::uint64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, failure] = std::from_chars(text.data(), end, value);
  if (text.empty() || failure != std::errc() || stop != end || value > max || (!zero && value == 0))
    throw corvin::argument_error("option " + std::string(option) + " takes a whole number from " +
                                 (zero ? "0" : "1") + " to " + std::to_string(max) + ", not " +
                                 corvin::quoted(text));
  return value;
}

// The absolute part of the tie tolerance given to --ties=: a non-negative real.
double option_tolerance(std::string_view text) {
  double value = 0.0;
  const char* end = text.data() + text.size();
  const auto [stop, failure] = std::from_chars(text.data(), end, value);
  if (text.empty() || failure != std::errc() || stop != end || !(value >= 0.0) ||
      !std::isfinite(value))
    throw corvin::argument_error("option --ties takes a non-negative number, not " +
                                 corvin::quoted(text));
  return value;
}

// Takes the run options of this program that are not single letters, at args[k] (with its
// value at args[k + 1] for "-j N") into `s`. Returns the number of arguments taken, 0 for any
// other argument.
std::size_t take_run_option(const std::vector<std::string_view>& args, std::size_t k,
                            run_settings& s) {
  constexpr int max_threads = 1024;
  const std::string_view a = args[k];
  if (a == "--all") {
    s.all_quartets = true;
  } else if (const auto seed = option_value(a, "--seed")) {
    s.seed = option_number("--seed", *seed, UINT64_MAX, true);
  } else if (const auto threads = option_value(a, "--threads")) {
    s.threads = static_cast<int>(option_number("--threads", *threads, max_threads));
  } else if (a == "-j") {
    if (k + 1 >= args.size()) throw corvin::argument_error("option -j needs a number of threads");
    s.threads = static_cast<int>(option_number("-j", args[k + 1], max_threads));
    return 2;
  } else if (a.size() > 2 && a.substr(0, 2) == "-j") {
    s.threads = static_cast<int>(option_number("-j", a.substr(2), max_threads));
  } else if (const auto form = option_value(a, "--output")) {
    if (*form == "text") {
      s.output = output_form::TEXT;
    } else if (*form == "tsv") {
      s.output = output_form::TSV;
    } else if (*form == "jsonl") {
      s.output = output_form::JSONL;
    } else {
      throw corvin::argument_error("option --output takes text, tsv or jsonl, not " +
                                   corvin::quoted(*form));
    }
  } else if (a == "--ties") {
    s.ties = {corvin::stats::ties_type::QUANTUM, 0.0};
  } else if (const auto absolute = option_value(a, "--ties")) {
    s.ties = {corvin::stats::ties_type::ABSOLUTE, option_tolerance(*absolute)};
  } else if (const auto prefix = option_value(a, "--plot")) {
    if (prefix->empty()) throw corvin::argument_error("option --plot needs a file name prefix");
    s.plot_prefix = std::string(*prefix);
  } else {
    return 0;
  }
  return 1;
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
    if (const std::size_t taken = take_run_option(args, k, s)) {
      const auto at = args.begin() + static_cast<std::ptrdiff_t>(k);
      args.erase(at, at + static_cast<std::ptrdiff_t>(taken));
      continue;
    }
    if (a.size() != 2 || a[0] != '-') continue;
    switch (a[1]) {
      case 'e': s.format = corvin::dist_format_type::EXTENDED_PHYLIP; break;
      case 'i': s.per_taxon = true; break;
      case 'p': s.format = corvin::dist_format_type::PHYLIP; break;
      case 't': s.format = corvin::dist_format_type::TAB; break;
      case 'Q': s.kind = output_type::QUARTET_STATS; break;
      case 'T': s.kind = output_type::TRIPLET_STATS; break;
      case 'l': s.shape = shape_type::LOWER_TRIANGLE; break;
      case 'c': s.shape = shape_type::CSV; break;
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
          print_usage(program, out, true);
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
    if (state.settings.output == output_form::TSV)
      print_tsv_header(out, state.settings.kind == output_type::QUARTET_STATS,
                       state.settings.per_taxon,
                       state.settings.ties.mode != corvin::stats::ties_type::OFF);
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

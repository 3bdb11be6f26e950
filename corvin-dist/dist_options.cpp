#include "dist_options.hpp"

#include <cctype>
#include <charconv>
#include <cmath>
#include <type_traits>

namespace corvin_dist {

namespace {

// An argument as a message shows it.
std::string shown(std::string_view arg) { return corvin::quoted(arg, '\''); }

using corvin::distfunc::dist_conv_type;
using corvin::distfunc::dist_form_type;

template <class T>
struct named {
  std::string_view name;
  T value;
};

constexpr named<input_format> input_formats[] = {
    {"fasta", input_format::FASTA},
    {"phylip", input_format::PHYLIP},
    {"extended", input_format::EXTENDED},
    {"commented", input_format::COMMENTED},
    {"nexus", input_format::NEXUS},
    {"nexus-enclosed", input_format::NEXUS_ENCLOSED},
    {"phylip-alignment", input_format::PHYLIP_ALIGNMENT},
    {"nexus-alignment", input_format::NEXUS_ALIGNMENT},
    {"nexus-distances", input_format::NEXUS_DISTANCES},
    // Distance matrices.
    {"square", input_format::SQUARE},
    {"square-phylip", input_format::SQUARE_PHYLIP},
    {"square-tab", input_format::SQUARE_TAB},
    {"lower", input_format::LOWER},
    {"csv", input_format::CSV},
    {"pairs", input_format::PAIRS}};

constexpr named<corvin::matrix_type> kinds[] = {{"quant", corvin::matrix_type::QUANT},
                                                {"discr", corvin::matrix_type::DISCR},
                                                {"count", corvin::matrix_type::CNTCH}};

constexpr named<dist_form_type> distances[] = {
    {"euclidean", dist_form_type::EUKLIDEAN},
    {"standardized-euclidean", dist_form_type::STANDARDIZED_EUKLIDEAN},
    {"chord", dist_form_type::CHORD},
    {"canberra", dist_form_type::CANBERRA},
    {"manhattan", dist_form_type::MANHATTAN},
    {"bray-curtis", dist_form_type::BRAY_CURTIS},
    {"edgar", dist_form_type::EDGAR},
    {"pearson", dist_form_type::PEARSON},
    {"exclusive-euclidean", dist_form_type::EXCLUSIVE_EUKLIDEAN}};

constexpr named<dist_conv_type> conversions[] = {{"none", dist_conv_type::NONE},
                                                 {"neg-log", dist_conv_type::NEG_LOG},
                                                 {"exp", dist_conv_type::EXP},
                                                 {"square", dist_conv_type::SQUARE},
                                                 {"square-root", dist_conv_type::SQUARE_ROOT},
                                                 {"ranging", dist_conv_type::RANGING},
                                                 {"arcsin", dist_conv_type::ARCSIN}};

constexpr named<corvin::dist_format_type> outputs[] = {
    {"extended", corvin::dist_format_type::EXTENDED_PHYLIP},
    {"phylip", corvin::dist_format_type::PHYLIP},
    {"tab", corvin::dist_format_type::TAB},
    {"csv", corvin::dist_format_type::CSV},
    {"lower", corvin::dist_format_type::LOWER_TRIANGLE}};

using corvin::seqdist::alphabet_type;
using corvin::seqdist::deletion_type;
using corvin::seqdist::model_type;

constexpr named<model_type> models[] = {
    {"raw", model_type::RAW},         {"N", model_type::N},          {"TS", model_type::TS},
    {"TV", model_type::TV},           {"JC69", model_type::JC69},    {"K80", model_type::K80},
    {"F81", model_type::F81},         {"TN93", model_type::TN93},    {"logdet", model_type::LOGDET},
    {"poisson", model_type::POISSON}, {"kimura", model_type::KIMURA}};

constexpr named<deletion_type> deletions[] = {{"pairwise", deletion_type::PAIRWISE},
                                              {"complete", deletion_type::COMPLETE}};

constexpr named<alphabet_type> alphabets[] = {{"auto", alphabet_type::AUTO},
                                              {"dna", alphabet_type::NUCLEOTIDE},
                                              {"protein", alphabet_type::AMINO_ACID}};

struct option_spec {
  char short_name;  // 0: none
  std::string_view long_name;
  bool takes_value;
};

constexpr option_spec option_specs[] = {
    {'f', "format", true},     {'k', "kind", true},   {'d', "distance", true},
    {'c', "convert", true},    {'o', "output", true}, {'m', "model", true},
    {0, "deletion", true},     {0, "gamma", true},    {0, "alphabet", true},
    {'j', "threads", true},    {'h', "help", false},  {0, "version", false},
    {0, "full-headers", false}};

constexpr std::string_view all_options =
    "-f/--format, -k/--kind, -d/--distance, -c/--convert, -o/--output, -m/--model, --deletion, "
    "--gamma, --alphabet, -j/--threads, -h/--help, --version, --full-headers";

std::string spelled(const option_spec& o) {
  std::string s;
  if (o.short_name != 0) s = std::string("-") + o.short_name + "/";
  return s + "--" + std::string(o.long_name);
}

template <class T, std::size_t N>
std::string listed(const named<T> (&table)[N]) {
  std::string s;
  for (const auto& entry : table) {
    if (!s.empty()) s += ", ";
    s += entry.name;
  }
  return s;
}

// Equal but for the case of letters.
bool same_letters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t k = 0; k < a.size(); ++k)
    if (std::tolower(static_cast<unsigned char>(a[k])) !=
        std::tolower(static_cast<unsigned char>(b[k])))
      return false;
  return true;
}

template <class T, std::size_t N>
T looked_up(const named<T> (&table)[N], std::string_view value, const option_spec& o,
            std::string_view what) {
  for (const auto& entry : table)
    if (entry.name == value) return entry.value;
  if constexpr (std::is_same_v<T, model_type>) {  // model names as the literature spells them
    for (const auto& entry : table)
      if (same_letters(entry.name, value)) return entry.value;
  }
  throw usage_error("unknown " + std::string(what) + " " + shown(value) + " for " + spelled(o) +
                    "; accepted: " + listed(table));
}

template <class T, std::size_t N>
std::string_view name_in(const named<T> (&table)[N], T value) {
  for (const auto& entry : table)
    if (entry.value == value) return entry.name;
  return "?";
}

// The values an option takes, for the message about a missing value.
std::string accepted_values(const option_spec& o) {
  if (o.long_name == "deletion") return listed(deletions);
  if (o.long_name == "alphabet") return listed(alphabets);
  if (o.long_name == "gamma") return "a positive number, the shape of the rate distribution";
  switch (o.short_name) {
    case 'm': return listed(models);
    case 'j': return "a number of threads, 1 or more";
    case 'f': return listed(input_formats);
    case 'k': return listed(kinds);
    case 'd': return listed(distances);
    case 'c': return listed(conversions);
    default: return listed(outputs);
  }
}

const option_spec& long_option(std::string_view name) {
  const option_spec* found = nullptr;
  for (const option_spec& o : option_specs) {
    if (o.long_name == name) return o;  // an exact name wins over a prefix of a longer one
    if (!name.empty() && o.long_name.starts_with(name)) {
      if (found != nullptr)
        throw usage_error("option " + shown("--" + std::string(name)) +
                          " is ambiguous; the options are " + std::string(all_options));
      found = &o;
    }
  }
  if (found == nullptr)
    throw usage_error("unknown option " + shown("--" + std::string(name)) + "; the options are " +
                      std::string(all_options));
  return *found;
}

const option_spec& short_option(char c) {
  for (const option_spec& o : option_specs)
    if (o.short_name == c && c != 0) return o;
  throw usage_error("unknown option " + shown("-" + std::string(1, c)) + "; the options are " +
                    std::string(all_options));
}

double positive_number(std::string_view value, const option_spec& o) {
  double x = 0.0;
  const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), x);
  if (ec != std::errc() || end != value.data() + value.size() || !(x > 0.0) || !std::isfinite(x))
    throw usage_error(spelled(o) + " needs a positive number, not " + shown(value));
  return x;
}

int thread_number(std::string_view value, const option_spec& o) {
  int x = 0;
  const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), x);
  if (ec != std::errc() || end != value.data() + value.size() || x < 1)
    throw usage_error(spelled(o) + " needs a number of threads, 1 or more, not " + shown(value));
  return x;
}

// Sets what the option says; false for -h and --version, after which parsing stops.
bool apply(settings& s, const option_spec& o, std::string_view value) {
  if (o.long_name == "deletion" || o.long_name == "alphabet" || o.long_name == "gamma" ||
      o.short_name == 'm')
    s.sequence_options = true;
  if (o.long_name == "deletion") {
    s.deletion = looked_up(deletions, value, o, "deletion");
    return true;
  }
  if (o.long_name == "alphabet") {
    s.alphabet = looked_up(alphabets, value, o, "alphabet");
    return true;
  }
  if (o.long_name == "gamma") {
    s.gamma = positive_number(value, o);
    return true;
  }
  switch (o.short_name) {
    case 'm': s.model = looked_up(models, value, o, "model"); return true;
    case 'j': s.threads = thread_number(value, o); return true;
    case 'f': s.format = looked_up(input_formats, value, o, "input format"); return true;
    case 'k': s.kind = looked_up(kinds, value, o, "character kind"); return true;
    case 'd': s.distance = looked_up(distances, value, o, "distance"); return true;
    case 'c': s.conversion = looked_up(conversions, value, o, "conversion"); return true;
    case 'o': s.output = looked_up(outputs, value, o, "output format"); return true;
    case 'h': s.help = true; return false;
    default: break;
  }
  if (o.long_name == "full-headers") {
    s.full_headers = true;
    return true;
  }
  s.version = true;
  return false;
}

}  // namespace

settings parse_options(std::span<const std::string_view> args) {
  settings s;
  bool input_given = false;
  bool options_ended = false;
  const auto next_value = [&](std::size_t& k, const option_spec& o) {
    if (k + 1 >= args.size())
      throw usage_error("option " + spelled(o) + " needs a value: " + accepted_values(o));
    return args[++k];
  };
  for (std::size_t k = 0; k < args.size(); ++k) {
    const std::string_view a = args[k];
    if (options_ended || a.size() < 2 || a[0] != '-') {  // the input, "-" included
      if (input_given)
        throw usage_error("only one input may be given, not both " + shown(s.input) + " and " +
                          shown(a));
      s.input = std::string(a);
      input_given = true;
    } else if (a == "--") {
      options_ended = true;
    } else if (a[1] == '-') {
      const std::string_view body = a.substr(2);
      const std::size_t eq = body.find('=');
      const option_spec& o = long_option(body.substr(0, eq));
      std::string_view value;
      if (!o.takes_value) {
        if (eq != std::string_view::npos)
          throw usage_error("option " + spelled(o) + " takes no value");
      } else {
        value = eq != std::string_view::npos ? body.substr(eq + 1) : next_value(k, o);
      }
      if (!apply(s, o, value)) return s;
    } else {
      // A cluster of short options; one that takes a value takes the rest of the argument, or
      // the next argument when nothing is left.
      for (std::size_t p = 1; p < a.size(); ++p) {
        const option_spec& o = short_option(a[p]);
        if (!o.takes_value) {
          if (!apply(s, o, {})) return s;
          continue;
        }
        const std::string_view value = p + 1 < a.size() ? a.substr(p + 1) : next_value(k, o);
        apply(s, o, value);
        break;
      }
    }
  }
  return s;
}

bool holds_distances(input_format f) {
  switch (f) {
    case input_format::SQUARE:
    case input_format::SQUARE_PHYLIP:
    case input_format::SQUARE_TAB:
    case input_format::LOWER:
    case input_format::CSV:
    case input_format::PAIRS: return true;
    default: return false;
  }
}

std::string_view option_name(dist_form_type v) { return name_in(distances, v); }
std::string_view option_name(dist_conv_type v) { return name_in(conversions, v); }
std::string_view option_name(corvin::matrix_type v) { return name_in(kinds, v); }
std::string_view option_name(model_type v) { return name_in(models, v); }

void print_usage(std::FILE* out) {
  std::fputs(
      "Usage: corvin-dist [options] [FILE]\n"
      "Computes a distance matrix from each character matrix in FILE, or from the aligned\n"
      "sequences of a FASTA file, and writes the matrices to standard output. Without FILE,\n"
      "or with \"-\", reads standard input. Distance matrices are converted (-c) and\n"
      "written in the output format.\n"
      "\n"
      "  -f, --format FMT    input format: fasta, phylip, extended, commented, nexus,\n"
      "                      nexus-enclosed, phylip-alignment, nexus-alignment,\n"
      "                      nexus-distances (default: fasta when the input starts with \">\",\n"
      "                      NEXUS alignment or distances when it starts with #NEXUS, else\n"
      "                      extended); distance matrices: square, square-phylip,\n"
      "                      square-tab, lower, csv, pairs\n"
      "      --full-headers  FASTA names are whole header lines (default: their first word)\n"
      "  -k, --kind KIND     character kind for matrices: quant (default), discr, count\n"
      "  -d, --distance F    euclidean (default), standardized-euclidean, chord, canberra,\n"
      "                      manhattan, bray-curtis, edgar, pearson, exclusive-euclidean\n"
      "  -c, --convert C     none (default), neg-log, exp, square, square-root, ranging, arcsin\n"
      "  -o, --output FMT    extended (default), phylip, tab, csv, lower\n"
      "  -m, --model M       for sequences: raw (default), N, TS, TV, JC69, K80, F81, TN93,\n"
      "                      logdet; for amino acids raw, N, poisson, kimura\n"
      "      --deletion D    pairwise (default: the sites both sequences know) or complete\n"
      "                      (the sites every sequence knows)\n"
      "      --gamma ALPHA   gamma-rate form of JC69, K80, F81 or TN93 with shape ALPHA\n"
      "      --alphabet A    auto (default), dna, protein\n"
      "  -j, --threads N     threads for sequence distances (default: every core)\n"
      "  -h, --help          print this help and exit\n"
      "      --version       print the version and exit\n"
      "\n"
      "Sequences get the distance of -m over the sites where the states are known (gaps, N, ?\n"
      "and ambiguity codes are missing data), whatever -d says. discr matrices get the\n"
      "fraction of differing symbols;\n"
      "count matrices take bray-curtis or edgar, quant matrices every other distance.\n",
      out);
}

}  // namespace corvin_dist

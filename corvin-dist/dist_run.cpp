#include "dist_run.hpp"

#include <corvin/distfunc.hpp>
#include <corvin/write.hpp>

#include <cerrno>
#include <cstring>
#include <new>
#include <string>
#include <unistd.h>

#ifndef CORVIN_VERSION
#define CORVIN_VERSION "unknown"
#endif

namespace corvin_dist {

namespace {

using corvin::char_mat_type;
using corvin::dist_mat_type;
using corvin::distfunc::dist_conv_type;
using corvin::distfunc::dist_form_type;
using corvin::read::text_input;

/// A failure whose message is complete: it names the input and what went wrong there.
struct input_error : corvin::error {
  explicit input_error(const std::string& what) : corvin::error(what) {}
};

/// The output could not be written.
struct output_error : corvin::error {
  explicit output_error(const std::string& what) : corvin::error(what) {}
};

// Converts `dist` by s.conversion; an undefined conversion is reported with the pair of taxa.
void convert(dist_mat_type& dist, const settings& s, const std::string& context) {
  try {
    corvin::distfunc::convert_dist(dist, s.conversion);
  } catch (const corvin::error& e) {
    throw input_error(context + ": undefined " + std::string(option_name(s.conversion)) +
                      " conversion: " + e.what());
  }
}

// The blanks that pad a PHYLIP label to its 10 characters are not part of the name.
template <class Matrix>
void trim_padding(Matrix& m) {
  for (int t = 0; t < m.ntax(); ++t) {
    std::string label = m.labels()[static_cast<std::size_t>(t)];
    label.erase(label.find_last_not_of(' ') + 1);
    m.set_label(t, std::move(label));
  }
}

// The distances of `chars` by s.distance, then converted by s.conversion. An undefined distance or
// conversion is reported with the pair of taxa; `context` names the input and the matrix.
dist_mat_type distances(const char_mat_type& chars, const settings& s, const std::string& context) {
  dist_mat_type dist(chars.ntax());
  const std::string name =
      chars.kind() == corvin::matrix_type::DISCR ? "" : std::string(option_name(s.distance)) + " ";
  try {
    corvin::distfunc::make_dist(chars, s.distance, dist);
  } catch (const corvin::formula_error& e) {
    throw input_error(context + ": " + e.what());
  } catch (const corvin::error& e) {
    throw input_error(context + ": undefined " + name + "distance: " + e.what());
  }
  convert(dist, s, context);
  return dist;
}

template <class Matrix>
void write_matrix(std::FILE* out, const Matrix& dist, const settings& s,
                  const std::string& context) {
  try {
    corvin::write::write_dist_mat(out, dist, s.output);
  } catch (const corvin::use_error& e) {
    throw output_error(std::string("cannot write the output: ") + e.what());
  } catch (const corvin::error& e) {
    throw input_error(context + ": " + e.what());
  }
  if (std::ferror(out))
    throw output_error(std::string("cannot write the output: ") + std::strerror(errno));
}

// The distances of `seqs` by s.model; `context` names the input.
corvin::fast_dist_mat_access sequence_distances(const corvin::sequence_vecs& seqs,
                                                const settings& s, const std::string& context) {
  corvin::seqdist::options o;
  o.model = s.model;
  o.deletion = s.deletion;
  o.alphabet = s.alphabet;
  o.gamma = s.gamma;
  o.threads = s.threads;
  try {
    return corvin::seqdist::distances(seqs, o);
  } catch (const corvin::seqdist::undefined_distance_error& e) {
    throw input_error(context + ": " + e.what() + " (-m raw)");
  } catch (const corvin::error& e) {
    throw input_error(context + ": " + e.what());
  }
}

// `fast` converted by s.conversion.
dist_mat_type converted(const corvin::fast_dist_mat_type& fast, const settings& s,
                        const std::string& context) {
  dist_mat_type dist = corvin::square_copy(fast);
  convert(dist, s, context);
  return dist;
}

// Refuses, before any input is read, sequence options that cannot apply.
void check_sequence_options(const settings& s) {
  if (s.gamma && !corvin::seqdist::takes_gamma(s.model))
    throw usage_error("--gamma applies to the models JC69, K80, F81 and TN93, not " +
                      std::string(option_name(s.model)));
}

corvin::char_format_type char_format(input_format f) {
  switch (f) {
    case input_format::PHYLIP: return corvin::char_format_type::PHYLIP;
    case input_format::COMMENTED: return corvin::char_format_type::COMMENTED_PHYLIP;
    case input_format::NEXUS: return corvin::char_format_type::NEXUS;
    case input_format::NEXUS_ENCLOSED: return corvin::char_format_type::NEXUS_ENCLOSED;
    default: return corvin::char_format_type::EXTENDED_PHYLIP;
  }
}

// Refuses, before any input is read, a distance that the kind of matrix does not take.
void check_distance(const settings& s) {
  if (corvin::distfunc::supports(s.kind, s.distance)) return;
  const std::string name(option_name(s.distance));
  if (s.kind == corvin::matrix_type::CNTCH)
    throw usage_error("the distance " + name +
                      " is not defined for count matrices; they take bray-curtis or edgar");
  throw usage_error("the distance " + name +
                    " is defined for count matrices only; give -k count or another distance");
}

// The next distance matrix of `in`, in the square, lower-triangular or CSV layout of s.format.
dist_mat_type read_matrix(text_input& in, const settings& s) {
  namespace read = corvin::read;
  if (s.format == input_format::CSV) {
    corvin::tax_lab_type labels = read::read_csv_header(in);
    dist_mat_type m(static_cast<int>(labels.size()));
    read::read_csv_dist_mat(in, labels, m);
    return m;
  }
  if (s.format == input_format::LOWER) {
    dist_mat_type m(read::read_dist_header(in, corvin::dist_format_type::EXTENDED_PHYLIP));
    read::read_lower_dist_mat(in, corvin::label_format_type::EXTENDED_PHYLIP, m);
    return m;
  }
  const corvin::dist_format_type format =
      s.format == input_format::SQUARE_PHYLIP ? corvin::dist_format_type::PHYLIP
      : s.format == input_format::SQUARE_TAB  ? corvin::dist_format_type::TAB
                                              : corvin::dist_format_type::EXTENDED_PHYLIP;
  dist_mat_type m(read::read_dist_header(in, format));
  read::read_dist_mat(in, format, m);
  if (format == corvin::dist_format_type::PHYLIP) trim_padding(m);
  return m;
}

// Writes each matrix that `next` gives (nullptr at the end) in s.output, converted by
// s.conversion; usage_error when there is none.
template <class Next>
void dist_mats_to_dist(text_input& in, const settings& s, std::FILE* out, Next next) {
  int number = 0;
  while (const corvin::fast_dist_mat_access m = next()) {
    ++number;
    const std::string context = in.name() + ", matrix " + std::to_string(number);
    dist_mat_type dist(m->ntax());
    for (int i = 0; i < m->ntax(); ++i) {
      dist.set_label(i, m->labels()[static_cast<std::size_t>(i)]);
      for (int j = 0; j < m->ntax(); ++j) dist.set(i, j, m->at(i, j));
    }
    try {
      corvin::distfunc::convert_dist(dist, s.conversion);
    } catch (const corvin::error& e) {
      throw input_error(context + ": undefined " + std::string(option_name(s.conversion)) +
                        " conversion: " + e.what());
    }
    write_matrix(out, dist, s, context);
  }
  if (number == 0) throw input_error(in.name() + " holds no DISTANCES block");
}

// NEXUS text: the first DISTANCES, DATA or CHARACTERS block decides what it holds, unless
// s.format has said so.
void nexus_to_dist(text_input& in, const settings& s, std::FILE* out) {
  corvin::read::nexus_reader reader(in);
  using corvin::read::nexus_block_type;
  nexus_block_type first = nexus_block_type::NONE;
  for (;;) {
    first = reader.next_block();
    if (first == nexus_block_type::NONE || s.format == input_format::NEXUS_DETECT) break;
    if ((first == nexus_block_type::DISTANCES) == (s.format == input_format::NEXUS_DISTANCES))
      break;
  }
  if (first == nexus_block_type::CHARACTERS) {
    corvin::sequence_vecs seqs;
    reader.read_characters(seqs);
    sequences_to_dist(in, std::move(seqs), s, out);
    return;
  }
  if (first == nexus_block_type::NONE && s.format != input_format::NEXUS_DISTANCES)
    throw input_error(in.name() + (s.format == input_format::NEXUS_ALIGNMENT
                                       ? " holds no DATA or CHARACTERS block"
                                       : " holds no DISTANCES, DATA or CHARACTERS block"));
  bool pending = first == nexus_block_type::DISTANCES;
  dist_mats_to_dist(in, s, out, [&]() -> corvin::fast_dist_mat_access {
    if (pending) {
      pending = false;
      return reader.read_distances();
    }
    return reader.next_distances();
  });
}

// A failure to read a character matrix whose text looks like sequences: the hint names the
// alignment format.
[[noreturn]] void rethrow_with_hint(const corvin::data_error& e, const settings& s) {
  const std::string what = e.what();
  const std::size_t from = what.find("found '");
  if (s.kind != corvin::matrix_type::DISCR && from != std::string::npos) {
    const std::size_t start = from + 7;
    const std::size_t end = what.find('\'', start);
    const std::string found = what.substr(start, end - start);
    bool letters = end != std::string::npos && !found.empty();
    for (const char c : found)
      letters = letters && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' ||
                            c == '?' || c == '.' || c == '*');
    if (letters) throw input_error(what + "; a PHYLIP alignment? try -f phylip-alignment");
  }
  throw;
}

void convert_input(text_input& in, const settings& s, std::FILE* out) {
  check_sequence_options(s);
  if (holds_distances(s.format)) return dist_input_to_dist(in, s, out);
  switch (s.format) {
    case input_format::FASTA: fasta_to_dist(in, s, out); return;
    case input_format::PHYLIP_ALIGNMENT: {
      corvin::sequence_vecs seqs;
      corvin::read::read_phylip_alignment(in, seqs);
      sequences_to_dist(in, std::move(seqs), s, out);
      return;
    }
    case input_format::NEXUS_ALIGNMENT:
    case input_format::NEXUS_DISTANCES:
    case input_format::NEXUS_DETECT: nexus_to_dist(in, s, out); return;
    default: break;
  }
  if (s.format != input_format::EXTENDED) return char_mats_to_dist(in, s, out);
  try {
    char_mats_to_dist(in, s, out);
  } catch (const corvin::data_error& e) {
    rethrow_with_hint(e, s);
  }
}

std::string one_line(std::string_view message) {
  std::string line;
  for (const char c : message) {
    const auto u = static_cast<unsigned char>(c);
    line += u < 32 || u == 127 ? ' ' : c;
  }
  return line;
}

}  // namespace

void fasta_to_dist(text_input& in, const settings& s, std::FILE* out) {
  corvin::sequence_vecs seqs;
  corvin::read::read_fasta(in, seqs,
                           s.full_headers ? corvin::read::fasta_label_type::WHOLE_LINE
                                          : corvin::read::fasta_label_type::FIRST_WORD);
  sequences_to_dist(in, std::move(seqs), s, out);
}

void sequences_to_dist(text_input& in, corvin::sequence_vecs seqs, const settings& s,
                       std::FILE* out) {
  const corvin::sequence_type& first = seqs.first();
  if (first.data.empty()) {
    if (seqs.size() == 1 && first.label.empty())
      throw input_error(in.name() + " holds no sequence");
    throw input_error(in.name() + ": the first sequence, " + corvin::quoted(first.label) +
                      ", has no sites");
  }
  const std::size_t sites = first.data.size();
  if (!corvin::read::is_aligned(seqs)) {
    for (std::size_t t = 1; t < seqs.size(); ++t) {
      const corvin::sequence_type& q = seqs.at(t);
      if (q.data.size() != sites)
        throw input_error(in.name() + ": sequence " + std::to_string(t + 1) + ", " +
                          corvin::quoted(q.label) + ", has " + std::to_string(q.data.size()) +
                          " sites, the first, " + corvin::quoted(first.label) + ", has " +
                          std::to_string(sites) + ": the sequences are not aligned");
    }
  }
  const corvin::fast_dist_mat_access fast = sequence_distances(seqs, s, in.name());
  seqs = corvin::sequence_vecs();  // the alignment is no longer needed while writing
  if (s.conversion == dist_conv_type::NONE)
    write_matrix(out, *fast, s, in.name());
  else
    write_matrix(out, converted(*fast, s, in.name()), s, in.name());
}

void char_mats_to_dist(text_input& in, const settings& s, std::FILE* out) {
  if (s.sequence_options)
    throw usage_error("-m/--model, --deletion, --gamma and --alphabet apply to aligned "
                      "sequences; the input is read as character matrices (-f fasta reads "
                      "sequences)");
  check_distance(s);
  const corvin::char_format_type format = char_format(s.format);
  int number = 0;
  while (!in.only_blanks_left()) {
    ++number;
    const corvin::read::char_mat_header h = corvin::read::read_header(in);
    char_mat_type chars(h.ntax, h.nchar, s.kind);
    corvin::read::read_char_mat(in, format, chars);
    if (s.format == input_format::PHYLIP) trim_padding(chars);
    const std::string context = in.name() + ", matrix " + std::to_string(number);
    write_matrix(out, distances(chars, s, context), s, context);
  }
  if (number == 0) throw input_error(in.name() + " holds no matrix");
}

void dist_input_to_dist(text_input& in, const settings& s, std::FILE* out) {
  if (s.format == input_format::PAIRS) {
    dist_mat_type m = corvin::read::read_pair_list(in);
    convert(m, s, in.name());
    write_matrix(out, m, s, in.name());
    return;
  }
  int number = 0;
  while (!in.only_blanks_left()) {
    ++number;
    dist_mat_type m = read_matrix(in, s);
    const std::string context = in.name() + ", matrix " + std::to_string(number);
    convert(m, s, context);
    write_matrix(out, m, s, context);
  }
  if (number == 0) throw input_error(in.name() + " holds no matrix");
}

int run(std::span<char* const> argv, std::FILE* out, std::FILE* err) {
  try {
    std::vector<std::string_view> args;
    for (std::size_t k = 1; k < argv.size(); ++k) args.emplace_back(argv[k]);
    settings s = parse_options(args);
    if (s.help) {
      print_usage(out);
    } else if (s.version) {
      std::fputs("corvin-dist " CORVIN_VERSION "\n", out);
    } else {
      text_input in =
          s.input == "-" ? text_input(STDIN_FILENO, "standard input") : text_input::open(s.input);
      if (s.format == input_format::DETECT)
        s.format = in.peek_black() == '>'           ? input_format::FASTA
                   : corvin::read::starts_nexus(in) ? input_format::NEXUS_DETECT
                                                    : input_format::EXTENDED;
      convert_input(in, s, out);
    }
    if (std::fflush(out) != 0 || std::ferror(out))
      throw output_error(std::string("cannot write the output: ") + std::strerror(errno));
    return 0;
  } catch (const std::bad_alloc&) {
    std::fflush(out);
    std::fputs("corvin-dist: out of memory\n", err);
  } catch (const std::exception& e) {
    std::fflush(out);
    std::fprintf(err, "corvin-dist: %s\n", one_line(e.what()).c_str());
  }
  std::fflush(err);
  return 1;
}

}  // namespace corvin_dist

#include <corvin/read.hpp>

#include "read_cells.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

namespace corvin::read {

namespace {

[[noreturn]] void throw_count(const char* what, std::int64_t value, int hi, const text_input& in) {
  throw range_error(std::string(what) + " " + std::to_string(value) + " is outside 1.." +
                    std::to_string(hi) + " (" + in.where_last_number() + ")");
}

// The failure of the header's taxon count, with what the text found there suggests.
[[noreturn, gnu::cold]] void throw_not_count(text_input& in) {
  const std::string word(in.found().word);
  const std::string message = in.unexpected("an integer");
  if (!word.empty() && word[0] == '>')
    throw format_hint_error(format_hint_type::FASTA, message + "; FASTA sequences?");
  if (word.find(',') != std::string::npos)
    throw format_hint_error(format_hint_type::COMMA_SEPARATED,
                            message + "; comma-separated values?");
  throw data_error(message);
}

// The failure of value j of row i, with what the text found there suggests.
[[noreturn, gnu::cold]] void throw_not_value(text_input& in, const tax_lab_type& labels, int i,
                                             int j) {
  const text_input::found_text f = in.found();
  const std::string word(f.word);
  const std::string message = in.unexpected("a number");
  const auto label = [&](int k) { return quoted(labels[static_cast<std::size_t>(k)], '\''); };
  if (cells::is_missing(word)) {
    const std::string place = j <= i ? "for the pair " + label(i) + " and " + label(j)
                                     : "in row " + label(i) + ", column " + std::to_string(j + 1);
    throw data_error(message + "; a missing distance " + place + ": every pair needs a value");
  }
  const bool digits_after =
      word.size() > 1 &&
      std::all_of(word.begin() + 1, word.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (f.joined && word[0] == ',' && digits_after)
    throw data_error(message + "; a decimal comma? numbers take a decimal point");
  if (word.find(',') != std::string::npos)
    throw format_hint_error(format_hint_type::COMMA_SEPARATED,
                            message + "; comma-separated values?");
  // A lower triangle's first row holds at most one value, so the next row's label comes first.
  if (i == 0 && j <= 1 && f.starts_line)
    throw format_hint_error(format_hint_type::LOWER_TRIANGLE,
                            message + "; rows of a lower-triangular matrix?");
  throw data_error(message);
}

// Reads n rows of a label and n values each, handing the values to `store` in row-major order,
// and records the coarsest decimal quantum of the values off the diagonal (a diagonal written
// "0" beside values with decimals says nothing of theirs, and no statistic reads it).
template <class Matrix, class Store>
void read_rows(text_input& in, dist_format_type format, Matrix& m, Store store) {
  const label_format_type labels_as = label_format(format);
  const int n = m.ntax();
  in.reset_quantum();
  for (int i = 0; i < n; ++i) {
    m.set_label(i, read_label(in, labels_as));
    int off_diagonal = 0;
    for (int j = 0; j < n; ++j) {
      if (j == i) off_diagonal = in.coarsest_decimals();
      const float v = in.get_real_or_nan();  // finite, or NaN for text that is no number
      if (!(v >= 0.0f)) [[unlikely]] {
        if (v != v) throw_not_value(in, m.labels(), i, j);
        throw range_error("distance " + number_text(v) + " is negative (" + in.where_last_number() +
                          ")");
      }
      if (j == i) in.reset_quantum(off_diagonal);
      store(i, j, v);
    }
    in.skip_line();
  }
  m.set_quantum_decimals(in.coarsest_decimals());
}

}  // namespace

label_format_type label_format(dist_format_type format) {
  switch (format) {
    case dist_format_type::PHYLIP: return label_format_type::PHYLIP;
    case dist_format_type::TAB: return label_format_type::TAB_SEPARATED;
    default: return label_format_type::EXTENDED_PHYLIP;
  }
}

int read_dist_header(text_input& in, dist_format_type format) {
  if (format == dist_format_type::TAB) {
    // The whole header line is counted, however long; nothing of it is left to be read as a row.
    std::string at = in.where();
    const std::size_t tabs = in.count_in_line('\t');
    if (tabs < 1 || tabs > static_cast<std::size_t>(max_ntax)) {
      throw range_error("tab-separated header line holds " + std::to_string(tabs) +
                        " tabs: taxon count outside 1.." + std::to_string(max_ntax) + " (" + at +
                        ")");
    }
    return static_cast<int>(tabs);
  }
  const std::optional<std::int32_t> n = in.try_int();
  if (!n) throw_not_count(in);
  if (*n < 1 || *n > max_ntax) throw_count("taxon count", *n, max_ntax, in);
  in.skip_line();
  return *n;
}

void read_fast_dist_mat(text_input& in, dist_format_type format, fast_dist_mat_type& m) {
  const auto n = static_cast<std::size_t>(m.ntax());
  read_rows(in, format, m, [&](int i, int j, float v) {
    m.set_cell(static_cast<std::size_t>(i) * n + static_cast<std::size_t>(j), v);
  });
}

void read_dist_mat(text_input& in, dist_format_type format, dist_mat_type& m) {
  read_rows(in, format, m, [&](int i, int j, float v) { m.set(i, j, v); });
}

namespace {

// Which bytes belong to a word: those outside the separator set and, for labels, the
// continuation bytes that complete a UTF-8 character even where they lie in the set. Codes
// 128..159 are control characters in Latin-1 but continuation bytes of many UTF-8 characters, and
// a label must not be cut inside a character.
class word_bytes {
 public:
  word_bytes(const char_set& set, bool utf8) : set_(set), utf8_(utf8) {}
  bool keeps(char c) {
    const auto u = static_cast<unsigned char>(c);
    const bool continuation = pending_ > 0 && (u & 0xC0) == 0x80;
    if (!continuation && set_.contains(c)) {
      pending_ = 0;
      return false;
    }
    pending_ = continuation ? pending_ - 1 : utf8_ ? continuations(u) : 0;
    return true;
  }

 private:
  // How many continuation bytes follow a UTF-8 lead byte: 0 for a byte that leads no character.
  static int continuations(unsigned char lead) {
    if (lead >= 0xC2 && lead <= 0xDF) return 1;
    if (lead >= 0xE0 && lead <= 0xEF) return 2;
    if (lead >= 0xF0 && lead <= 0xF4) return 3;
    return 0;
  }
  const char_set& set_;
  bool utf8_;
  int pending_ = 0;  // continuation bytes still to come of the last UTF-8 character
};

// The word loop shared by get_word, skip_word and the label reader: separators (and line ends)
// before the word are passed over; the word ends at a separator, which is consumed, or at the
// end of its line.
template <class Keep>
void scan_word(text_input& in, const char_set& set, bool utf8, Keep keep) {
  word_bytes bytes(set, utf8);
  bool started = false;
  for (;;) {
    if (started && in.end_of_line()) return;
    const char c = in.get_char();
    if (bytes.keeps(c)) {
      keep(c);
      started = true;
    } else if (started) {
      return;
    }
  }
}

// A label: a word, kept whole across UTF-8 characters.
std::string label_word(text_input& in, const char_set& set) {
  std::string word;
  scan_word(in, set, true, [&](char c) { word.push_back(c); });
  return word;
}

}  // namespace

bool is_label_word(std::string_view label, const char_set& set) {
  word_bytes bytes(set, true);
  for (const char c : label)
    if (!bytes.keeps(c)) return false;
  return !label.empty();
}

std::string read_label(text_input& in, label_format_type format) {
  switch (format) {
    case label_format_type::PHYLIP: {
      std::string label(10, ' ');
      for (char& c : label) c = in.get_char();
      return label;
    }
    case label_format_type::EXTENDED_PHYLIP: return label_word(in, whitespace);
    case label_format_type::COMMENTED_PHYLIP: {
      std::string label = label_word(in, whitespace);
      skip_word(in, whitespace);
      return label;
    }
    case label_format_type::TAB_SEPARATED: return label_word(in, controlchr);
  }
  return {};
}

std::string get_word(text_input& in, const char_set& set) {
  std::string word;
  scan_word(in, set, false, [&](char c) { word.push_back(c); });
  return word;
}

void skip_word(text_input& in, const char_set& set) {
  scan_word(in, set, false, [](char) {});
}

char get_black(text_input& in, const char_set& set) {
  for (;;) {
    const char c = in.get_char();
    if (!set.contains(c)) return c;
  }
}

void append_black(std::string& target, std::string_view item, const char_set& set) {
  for (char c : item)
    if (!set.contains(c)) target.push_back(c);
}

std::string black_only(std::string_view item, const char_set& set) {
  std::string out;
  append_black(out, item, set);
  return out;
}

char_mat_header read_header(text_input& in) {
  const std::int32_t ntax = in.get_int();
  if (ntax < 1 || ntax > max_ntax) throw_count("taxon count", ntax, max_ntax, in);
  const std::int32_t nchar = in.get_int();
  if (nchar < 1 || nchar > max_nchar) throw_count("character count", nchar, max_nchar, in);
  in.skip_line();
  return {ntax, nchar};
}

}  // namespace corvin::read

namespace corvin::read {

asymmetry_type largest_asymmetry(const fast_dist_mat_type& m) {
  const auto n = static_cast<std::size_t>(m.ntax());
  const float* d = m.values().data();
  asymmetry_type worst;
  // Square tiles, so that the column walk of the lower triangle stays in the cache.
  constexpr std::size_t tile = 64;
  for (std::size_t ib = 0; ib < n; ib += tile) {
    for (std::size_t jb = ib; jb < n; jb += tile) {
      for (std::size_t i = ib; i < std::min(ib + tile, n); ++i) {
        const float* row_i = d + i * n;
        for (std::size_t j = std::max(jb, i + 1); j < std::min(jb + tile, n); ++j) {
          const float upper = row_i[j];
          const float lower = d[j * n + i];
          const float difference = std::fabs(upper - lower);
          if (difference >= worst.difference && difference > 1e-5f * std::max(upper, lower))
              [[unlikely]] {
            const auto r = static_cast<int>(i), c = static_cast<int>(j);
            if (difference > worst.difference || worst.i < 0 || r < worst.i ||
                (r == worst.i && c < worst.j))
              worst = {difference, r, c};
          }
        }
      }
    }
  }
  return worst;
}

}  // namespace corvin::read

// NEXUS input: the TAXA block's labels, the matrices of DISTANCES blocks and the sequences of
// DATA and CHARACTERS blocks; every other block is passed over.
#include "nexus_tokens.hpp"

#include <corvin/read.hpp>

#include <algorithm>
#include <limits>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace corvin::read {

using nexus::token;
using nexus::tokenizer;

namespace {

// The largest NCHAR taken: sequences are stored as they arrive, so memory follows the data.
constexpr int max_sequence_length = std::numeric_limits<int>::max() / 2;

std::string quoted_label(const std::string& label) { return "'" + label + "'"; }

// Passes over the rest of a command, up to and including its ";".
void skip_command(tokenizer& tokens) {
  while (!tokens.next().is(';')) {
  }
}

// Reads the commands of a block up to and including "END;" or "ENDBLOCK;": `command` is given
// each command's first word and reads the rest, or returns false to have it passed over.
template <class F>
void for_each_command(tokenizer& tokens, F command) {
  for (;;) {
    const token t = tokens.next();
    if (t.is("end") || t.is("endblock")) {
      tokens.expect(';');
      return;
    }
    if (!t.is(';') && !command(t)) skip_command(tokens);
  }
}

void skip_block(tokenizer& tokens) {
  for_each_command(tokens, [](const token&) { return false; });
}

// One item of a command's option list: a word, perhaps with "= value".
struct option_item {
  token key;
  bool has_value = false;
  token value;
  std::string where;

  bool value_is(std::string_view v) const { return has_value && value.is(v); }
};

// Calls `f` with each option of a command up to its ";" (consumed). A value in double quotes
// (SYMBOLS="0 1") is the words between them, joined by blanks.
template <class F>
void for_each_option(tokenizer& tokens, F f) {
  for (;;) {
    option_item item;
    item.key = tokens.next();
    if (item.key.is(';')) return;
    item.where = tokens.where();
    if (tokens.peek_black() == '=') {
      tokens.expect('=');
      item.has_value = true;
      item.value = tokens.next();
      if (item.value.is('"')) {
        item.value = token{};
        for (token t = tokens.next(); !t.is('"'); t = tokens.next()) {
          if (t.is(';')) tokens.unexpected(t, "a closing '\"'");
          if (!item.value.text.empty()) item.value.text += ' ';
          item.value.text += t.text;
        }
      }
    }
    f(item);
  }
}

// YES/NO values of options written with a value (INTERLEAVE=NO, DIAGONAL=YES).
bool yes_or_no(const option_item& item) {
  if (!item.has_value || item.value.is("yes")) return true;
  if (item.value.is("no")) return false;
  throw data_error("expected YES or NO after " + item.key.text + "=, found " +
                   nexus::shown(item.value) + " (" + item.where + ")");
}

// A single symbol given to MISSING=, GAP= or MATCHCHAR=.
char symbol(const option_item& item) {
  if (!item.has_value || item.value.text.size() != 1)
    throw data_error("expected one symbol after " + item.key.text + "=" +
                     (item.has_value ? ", found " + nexus::shown(item.value) : std::string()) +
                     " (" + item.where + ")");
  return item.value.text[0];
}

// The words of a TAXLABELS command up to its ";" (consumed); data_error for a repeated label.
std::vector<std::string> read_taxlabels(tokenizer& tokens) {
  std::vector<std::string> labels;
  std::unordered_map<std::string, int> seen;
  for (token t = tokens.next(); !t.is(';'); t = tokens.next()) {
    if (t.punctuation || t.text.empty()) tokens.unexpected(t, "a taxon label");
    if (!seen.emplace(t.text, 0).second)
      throw data_error("taxon label " + quoted_label(t.text) + " appears twice (" + tokens.where() +
                       ")");
    if (labels.size() == static_cast<std::size_t>(max_ntax))
      throw range_error("more than " + std::to_string(max_ntax) + " taxon labels (" +
                        tokens.where() + ")");
    labels.push_back(std::move(t.text));
  }
  return labels;
}

// The taxon count and labels that a DISTANCES or CHARACTERS block works with: its own
// TAXLABELS, else the TAXA block's (unless NEWTAXA), else none known (read from the matrix).
struct block_taxa {
  int ntax = -1;  // from DIMENSIONS NTAX=
  std::string ntax_where;
  bool newtaxa = false;
  std::vector<std::string> own;

  // Settles the labels before MATRIX; `labels` is left empty when the matrix must name them.
  int settle(const std::vector<std::string>& taxa_block, std::vector<std::string>& labels,
             const std::string& block, const std::string& matrix_where) const {
    if (!own.empty()) {
      labels = own;
    } else if (!newtaxa && !taxa_block.empty()) {
      labels = taxa_block;
    } else {
      labels.clear();
      if (ntax < 0)
        throw data_error("the " + block +
                         " block needs DIMENSIONS NTAX= or a TAXA block before "
                         "its MATRIX (" +
                         matrix_where + ")");
      return ntax;
    }
    const int n = static_cast<int>(labels.size());
    if (ntax >= 0 && ntax != n)
      throw data_error("NTAX=" + std::to_string(ntax) + " in the " + block + " block, but " +
                       std::to_string(n) + " taxon labels (" + ntax_where + ")");
    return n;
  }
};

// DIMENSIONS of a DISTANCES or CHARACTERS block; NCHAR, where the block has it, goes to `nchar`.
void read_dimensions(tokenizer& tokens, block_taxa& taxa, int* nchar) {
  for_each_option(tokens, [&](const option_item& item) {
    if (item.key.is("newtaxa")) {
      taxa.newtaxa = true;
    } else if (item.key.is("ntax") && item.has_value) {
      taxa.ntax = nexus::to_count(item.value, max_ntax, "NTAX", item.where);
      if (taxa.ntax == 0)
        throw range_error("NTAX=0: a matrix needs at least one taxon (" + item.where + ")");
      taxa.ntax_where = item.where;
    } else if (item.key.is("nchar") && item.has_value && nchar != nullptr) {
      *nchar = nexus::to_count(item.value, max_sequence_length, "NCHAR", item.where);
    }
  });
}

// The row labels of a matrix: checked against known labels, or collected when none are known.
class row_labels {
 public:
  row_labels(std::vector<std::string> known, int n)
      : labels_(std::move(known)), known_(!labels_.empty()), defined_(labels_.size(), 1) {
    if (!known_) {
      labels_.resize(static_cast<std::size_t>(n));
      defined_.resize(static_cast<std::size_t>(n), 0);
    }
    for (std::size_t i = 0; i < labels_.size() && known_; ++i)
      index_.emplace(labels_[i], static_cast<int>(i));
  }
  bool known() const { return known_; }
  const std::vector<std::string>& labels() const { return labels_; }
  const std::string& operator[](int i) const { return labels_[static_cast<std::size_t>(i)]; }
  bool is_defined(int i) const { return defined_[static_cast<std::size_t>(i)] != 0; }

  // Reads the label of row i: the known label (or its number), or a new one.
  void read_row(tokenizer& tokens, int i) {
    const token t = tokens.next();
    if (t.punctuation || t.text.empty())
      tokens.unexpected(t, "the label of taxon " + std::to_string(i + 1));
    if (defined_[static_cast<std::size_t>(i)] != 0) {
      if (t.text != labels_[static_cast<std::size_t>(i)] && t.text != std::to_string(i + 1))
        tokens.unexpected(t, "the label " + quoted_label(labels_[static_cast<std::size_t>(i)]) +
                                 " of taxon " + std::to_string(i + 1));
      return;
    }
    define(tokens, i, t.text);
  }

  // The row a label names, defining it as row `next_new` when no label is known yet and
  // `next_new` is a row; -1 when it names no row.
  int find_or_define(tokenizer& tokens, const token& t, int next_new) {
    if (const auto it = index_.find(t.text); it != index_.end()) return it->second;
    if (!known_ && next_new >= 0 && next_new < static_cast<int>(labels_.size())) {
      define(tokens, next_new, t.text);
      return next_new;
    }
    return -1;
  }

 private:
  void define(tokenizer& tokens, int i, const std::string& label) {
    if (!index_.emplace(label, i).second)
      throw data_error("taxon label " + quoted_label(label) + " appears twice (" + tokens.where() +
                       ")");
    labels_[static_cast<std::size_t>(i)] = label;
    defined_[static_cast<std::size_t>(i)] = 1;
  }
  std::vector<std::string> labels_;
  bool known_;
  std::vector<char> defined_;  // whether each row's label is known, from before or the matrix
  std::unordered_map<std::string, int> index_;
};

// ------------------------------------------------------------------ DISTANCES

enum class triangle_type { LOWER, UPPER, BOTH };

struct distances_format {
  triangle_type triangle = triangle_type::LOWER;
  bool diagonal = true;
  bool labels = true;
  std::string missing = "?";
  bool interleave = false;
};

void read_distances_format(tokenizer& tokens, distances_format& f) {
  for_each_option(tokens, [&](const option_item& item) {
    const token& k = item.key;
    if (k.is("triangle")) {
      if (item.value_is("lower"))
        f.triangle = triangle_type::LOWER;
      else if (item.value_is("upper"))
        f.triangle = triangle_type::UPPER;
      else if (item.value_is("both"))
        f.triangle = triangle_type::BOTH;
      else
        throw data_error("expected TRIANGLE=LOWER, UPPER or BOTH" +
                         (item.has_value ? ", found " + nexus::shown(item.value) : std::string()) +
                         " (" + item.where + ")");
    } else if (k.is("diagonal")) {
      f.diagonal = yes_or_no(item);
    } else if (k.is("nodiagonal")) {
      f.diagonal = false;
    } else if (k.is("labels")) {
      if (item.value_is("left") || item.value_is("yes") || !item.has_value) {
        f.labels = true;
      } else if (item.value_is("no") || item.value_is("none")) {
        f.labels = false;
      } else {
        throw data_error("expected LABELS, LABELS=LEFT or NOLABELS, found LABELS=" +
                         item.value.text + " (" + item.where + ")");
      }
    } else if (k.is("nolabels")) {
      f.labels = false;
    } else if (k.is("missing")) {
      f.missing = std::string(1, symbol(item));
    } else if (k.is("interleave")) {
      f.interleave = yes_or_no(item);
    } else if (k.is("nointerleave")) {
      f.interleave = false;
    }
  });
}

// The cells of the rows of a triangle or square, in reading order.
class row_shape {
 public:
  row_shape(const distances_format& f, int n) : f_(f), n_(n) {}
  // How many cells row i holds.
  int count(int i) const {
    const int d = f_.diagonal ? 1 : 0;
    switch (f_.triangle) {
      case triangle_type::LOWER: return i + d;
      case triangle_type::UPPER: return n_ - i - 1 + d;
      case triangle_type::BOTH: break;
    }
    return n_ - 1 + d;
  }
  // The column of the k-th cell of row i.
  int column(int i, int k) const {
    const int d = f_.diagonal ? 0 : 1;
    switch (f_.triangle) {
      case triangle_type::LOWER: return k;
      case triangle_type::UPPER: return i + d + k;
      case triangle_type::BOTH: break;
    }
    return f_.diagonal || k < i ? k : k + 1;
  }

 private:
  const distances_format& f_;
  int n_;
};

class distances_matrix_reader {
 public:
  distances_matrix_reader(tokenizer& tokens, const distances_format& f, row_labels& labels, int n)
      : tokens_(tokens),
        in_(tokens.input()),
        f_(f),
        labels_(labels),
        n_(n),
        shape_(f, n),
        m_(std::make_unique<fast_dist_mat_type>(n, std::int64_t{n} * n)) {}

  fast_dist_mat_access read() {
    in_.reset_quantum();
    if (f_.interleave) {
      read_interleaved();
    } else {
      for (int i = 0; i < n_; ++i) {
        if (f_.labels) labels_.read_row(tokens_, i);
        for (int k = 0; k < shape_.count(i); ++k) {
          const int c = tokens_.peek_black();
          if (c < 0 || c == ';') short_row(i, k);
          read_cell(i, shape_.column(i, k));
        }
      }
    }
    m_->set_quantum_decimals(in_.coarsest_decimals());
    tokens_.expect(';');
    for (int i = 0; i < n_; ++i) m_->set_label(i, labels_[i]);
    return std::move(m_);
  }

 private:
  [[noreturn]] void short_row(int i, int k) {
    throw data_error("the row of taxon " + std::to_string(i + 1) + " ends after " +
                     std::to_string(k) + " of its " + std::to_string(shape_.count(i)) +
                     " values (" + tokens_.here() + ")");
  }

  std::string pair(int i, int j) const {
    const auto name = [&](int t) {
      return labels_.known() || !labels_[t].empty() ? quoted_label(labels_[t])
                                                    : "taxon " + std::to_string(t + 1);
    };
    return name(i) + " and " + name(j);
  }

  // Reads the value of D(i, j) at the next non-blank character, and stores it symmetrically for
  // a triangle.
  void read_cell(int i, int j) {
    if (in_.next_word_is(f_.missing))
      throw data_error("the distance between " + pair(i, j) + " is missing (" + tokens_.here() +
                       ")");
    const int c = in_.peek_char();
    if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+')) {
      const token t = tokens_.next();
      if (!t.quoted && t.text == f_.missing)
        throw data_error("the distance between " + pair(i, j) + " is missing (" + tokens_.where() +
                         ")");
      tokens_.unexpected(t, "the distance between " + pair(i, j));
    }
    // The quantum is that of the values off the diagonal.
    const int off_diagonal = in_.coarsest_decimals();
    const float v = in_.get_real();
    if (i == j) in_.reset_quantum(off_diagonal);
    const int after = in_.peek_char();
    if (!(after < 0 || whitespace.contains(static_cast<char>(after)) || after == ';' ||
          after == '[' || after == ','))
      throw data_error("expected the distance between " + pair(i, j) + ", found more after " +
                       "the number (" + in_.where() + ")");
    if (v < 0.0f)
      throw range_error("the distance between " + pair(i, j) + " is negative (" +
                        in_.where_last_number() + ")");
    if (i == j && f_.triangle != triangle_type::BOTH && v != 0.0f)
      throw data_error("the diagonal value of taxon " + std::to_string(i + 1) + " is not 0 (" +
                       in_.where_last_number() + ")");
    m_->set(i, j, v);
    if (f_.triangle != triangle_type::BOTH) m_->set(j, i, v);
  }

  // Interleaved: each block holds, one line each, the rows that have cells in its columns. A row
  // that ends inside the block fixes the block's last column; the rows that still have cells up
  // to it follow in order.
  void read_interleaved() {
    std::vector<int> next(static_cast<std::size_t>(n_), 0);  // the next cell of each row
    bool first_block = true;
    for (;;) {
      bool any = false;
      int last_column = std::numeric_limits<int>::max();  // unknown
      for (int i = 0; i < n_; ++i) {
        const int count = shape_.count(i);
        int& k = next[static_cast<std::size_t>(i)];
        if (count == 0 && first_block && f_.labels) {
          read_empty_row(i);
          continue;
        }
        if (k >= count || shape_.column(i, k) > last_column) continue;
        any = true;
        skip_empty_lines();
        if (f_.labels) labels_.read_row(tokens_, i);
        const int from = k;
        for (;;) {
          const int c = tokens_.peek_in_line();
          if (c < 0 || c == '\n' || c == ';') break;
          if (k == count || shape_.column(i, k) > last_column)
            throw data_error("the line of taxon " + std::to_string(i + 1) +
                             " holds more values than its block has columns (" + tokens_.here() +
                             ")");
          read_cell(i, shape_.column(i, k));
          ++k;
        }
        if (k == from) short_row(i, k);
        if (k < count) {
          // The row goes on in a later block; its next cell lies beyond this one (past a
          // diagonal left out, where the row ends a column early).
          if (last_column == std::numeric_limits<int>::max()) {
            last_column = shape_.column(i, k - 1);
          } else if (shape_.column(i, k) <= last_column) {
            short_row(i, k);
          }
        }
      }
      first_block = false;
      if (!any) return;
    }
  }

  // A row without cells (the first of a lower triangle without diagonal) may stand alone on its
  // line in the first block; its label is needed when no TAXLABELS name it.
  void read_empty_row(int i) {
    skip_empty_lines();
    if (labels_.known() && !in_.next_word_is(labels_[i])) return;
    labels_.read_row(tokens_, i);
  }

  void skip_empty_lines() {
    while (tokens_.peek_in_line() == '\n') in_.advance();
  }

  tokenizer& tokens_;
  text_input& in_;
  const distances_format& f_;
  row_labels& labels_;
  int n_;
  row_shape shape_;
  fast_dist_mat_access m_;
};

// ------------------------------------------------------------------ DATA and CHARACTERS

struct characters_format {
  char missing = '?';
  char gap = '-';
  char matchchar = 0;  // none
  bool interleave = false;
  bool labels = true;
};

void read_characters_format(tokenizer& tokens, characters_format& f) {
  for_each_option(tokens, [&](const option_item& item) {
    const token& k = item.key;
    if (k.is("missing")) {
      f.missing = symbol(item);
    } else if (k.is("gap")) {
      f.gap = symbol(item);
    } else if (k.is("matchchar")) {
      f.matchchar = symbol(item);
    } else if (k.is("interleave") || k.is("interleaved")) {
      f.interleave = yes_or_no(item);
    } else if (k.is("nolabels")) {
      f.labels = false;
    } else if (k.is("labels")) {
      f.labels = item.value_is("left") || yes_or_no(item);
    } else if (k.is("transpose")) {
      throw data_error("a transposed matrix (TRANSPOSE) is not read (" + item.where + ")");
    } else if (k.is("tokens")) {
      throw data_error("a matrix of multi-character tokens (TOKENS) is not read (" + item.where +
                       ")");
    }
  });
}

// The characters a sequence may hold as written: what is stored, and '.' for a gap.
constexpr char_set sequence_symbols = alignment_set | char_set(".");

class characters_matrix_reader {
 public:
  characters_matrix_reader(tokenizer& tokens, const characters_format& f, row_labels& labels, int n,
                           int nchar)
      : tokens_(tokens),
        in_(tokens.input()),
        f_(f),
        labels_(labels),
        n_(n),
        nchar_(nchar),
        rows_(static_cast<std::size_t>(n)) {}

  void read(sequence_vecs& seqs) {
    if (f_.interleave) {
      read_interleaved();
    } else {
      std::vector<char> done(static_cast<std::size_t>(n_), 0);
      for (int i = 0; i < n_; ++i) {
        const int row = read_label(i);
        if (done[static_cast<std::size_t>(row)]++ != 0)
          throw data_error("the sequence of " + quoted_label(labels_[row]) +
                           " appears twice in the matrix (" + tokens_.where() + ")");
        std::string& data = rows_[static_cast<std::size_t>(row)];
        while (data.size() < static_cast<std::size_t>(nchar_)) {
          // A sequence may go on over lines, but a short one followed by the next taxon's
          // label on a new line is reported as short, not read on into that label.
          const bool new_line = tokens_.peek_in_line() == '\n';
          const int c = tokens_.peek_black();
          if (c < 0 || c == ';') break;
          if (new_line && f_.labels && i + 1 < n_ && labels_.is_defined(i + 1) &&
              in_.next_word_is(labels_[i + 1]))
            break;
          read_site(row);
        }
        check_length(row);
      }
    }
    tokens_.expect(';');
    for (int i = 0; i < n_; ++i) check_length(i);
    for (int i = 0; i < n_; ++i)
      seqs.append(sequence_type{labels_[i], "", std::move(rows_[static_cast<std::size_t>(i)])});
  }

 private:
  // The row of the next label: with labels, the row it names (rows may come in any order once
  // their labels are known), else row `i`.
  int read_label(int i) {
    if (!f_.labels) return i;
    const token t = tokens_.next();
    if (t.punctuation || t.text.empty()) tokens_.unexpected(t, "a taxon label");
    int row = labels_.find_or_define(tokens_, t, defined_);
    if (row < 0 && !t.quoted && !t.text.empty() &&
        t.text.find_first_not_of("0123456789") == std::string::npos && t.text.size() < 6)
      row = std::stoi(t.text) - 1;  // a taxon number
    if (row < 0 || row >= n_)
      tokens_.unexpected(t, labels_.known() || defined_ >= n_ ? "the label of a taxon"
                                                              : "a taxon label");
    if (row == defined_) ++defined_;
    return row;
  }

  void check_length(int row) {
    const std::size_t len = rows_[static_cast<std::size_t>(row)].size();
    if (len != static_cast<std::size_t>(nchar_))
      throw data_error("the sequence of " + quoted_label(labels_[row]) + " has " +
                       std::to_string(len) + " characters, not NCHAR=" + std::to_string(nchar_) +
                       " (" + tokens_.here() + ")");
  }

  // Reads one site of `row` at the next non-blank character.
  void read_site(int row) {
    std::string& data = rows_[static_cast<std::size_t>(row)];
    if (data.size() >= static_cast<std::size_t>(nchar_))
      throw data_error("the sequence of " + quoted_label(labels_[row]) + " is longer than NCHAR=" +
                       std::to_string(nchar_) + " (" + tokens_.here() + ")");
    const char c = static_cast<char>(in_.peek_char());
    if (c == '{' || c == '(') {
      // A set of states (a polymorphism or an uncertainty): one site of unknown state.
      const char close = c == '{' ? '}' : ')';
      const std::string start = in_.where();
      in_.advance();
      for (int d = tokens_.peek_black(); d != close; d = tokens_.peek_black()) {
        if (d < 0 || d == ';' || d == '{' || d == '(')
          throw data_error("a state set that begins at " + start + " is not closed");
        in_.advance();
      }
      in_.advance();
      data.push_back('?');
      return;
    }
    char stored = c;
    if (c == f_.matchchar && c != 0) {
      const std::string& first = rows_[0];
      if (row == 0 || first.size() <= data.size())
        throw data_error("the match character " + quoted_label(std::string(1, c)) +
                         " has no character of the first taxon above it (" + in_.where() + ")");
      stored = first[data.size()];
    } else if (c == f_.missing) {
      stored = '?';
    } else if (c == f_.gap) {
      stored = '-';
    } else if (!sequence_symbols.contains(c)) {
      throw data_error("invalid character " + quoted_label(std::string(1, c)) +
                       " in the sequence of " + quoted_label(labels_[row]) + " (" + in_.where() +
                       ")");
    } else if (c == '.') {
      stored = '-';
    }
    data.push_back(stored);
    in_.advance();
  }

  // Interleaved: each line holds a label and a piece of that taxon's sequence.
  void read_interleaved() {
    for (int line = 0;; ++line) {
      int c = tokens_.peek_black();
      if (c < 0 || c == ';') return;
      const int row = read_label(line % n_);
      for (c = tokens_.peek_in_line(); c >= 0 && c != '\n' && c != ';'; c = tokens_.peek_in_line())
        read_site(row);
    }
  }

  tokenizer& tokens_;
  text_input& in_;
  const characters_format& f_;
  row_labels& labels_;
  int n_;
  int nchar_;
  std::vector<std::string> rows_;
  int defined_ = 0;  // rows whose label the matrix has given so far, when none were known
};

// The commands that DISTANCES and character blocks share, up to their END: DIMENSIONS (NCHAR
// into `nchar` where the block has it), FORMAT (read by `read_format`), TAXLABELS, and one
// MATRIX, which `matrix` reads with the format, the settled row labels and the taxon count.
template <class Format, class ReadFormat, class ReadMatrix>
void read_data_block(tokenizer& tokens, const std::vector<std::string>& taxa_block,
                     const std::string& block, int* nchar, ReadFormat read_format,
                     ReadMatrix matrix) {
  block_taxa taxa;
  Format format;
  bool read = false;
  for_each_command(tokens, [&](const token& t) {
    if (t.is("dimensions")) {
      read_dimensions(tokens, taxa, nchar);
    } else if (t.is("format")) {
      read_format(tokens, format);
    } else if (t.is("taxlabels")) {
      taxa.own = read_taxlabels(tokens);
    } else if (t.is("matrix")) {
      if (read)
        throw data_error("a second MATRIX in one " + block + " block (" + tokens.where() + ")");
      if (nchar != nullptr && *nchar < 0)
        throw data_error("the " + block + " block needs DIMENSIONS NCHAR= before its MATRIX (" +
                         tokens.where() + ")");
      std::vector<std::string> known;
      const int n = taxa.settle(taxa_block, known, block, tokens.where());
      if (known.empty() && !format.labels)
        throw data_error("a matrix without labels (NOLABELS) needs TAXLABELS (" + tokens.where() +
                         ")");
      row_labels labels(std::move(known), n);
      matrix(format, labels, n);
      read = true;
    } else {
      return false;
    }
    return true;
  });
  if (!read) throw data_error("a " + block + " block without MATRIX (" + tokens.where() + ")");
}

}  // namespace

// ------------------------------------------------------------------ the reader

struct nexus_reader::state {
  explicit state(text_input& in) : tokens(in) {}
  tokenizer tokens;
  std::vector<std::string> taxa;                   // the labels of the last TAXA block
  nexus_block_type open = nexus_block_type::NONE;  // the block next_block stopped in
};

bool starts_nexus(text_input& in) { return in.next_word_is("#nexus"); }

nexus_reader::nexus_reader(text_input& in) : state_(std::make_unique<state>(in)) {
  const token t = state_->tokens.next();
  if (!t.is("#nexus")) state_->tokens.unexpected(t, "#NEXUS");
}

nexus_reader::~nexus_reader() = default;
nexus_reader::nexus_reader(nexus_reader&&) noexcept = default;

namespace {

void read_taxa_block(tokenizer& tokens, std::vector<std::string>& taxa) {
  int ntax = -1;
  std::string ntax_where;
  std::vector<std::string> labels;
  for_each_command(tokens, [&](const token& t) {
    if (t.is("dimensions")) {
      for_each_option(tokens, [&](const option_item& item) {
        if (item.key.is("ntax") && item.has_value) {
          ntax = nexus::to_count(item.value, max_ntax, "NTAX", item.where);
          ntax_where = item.where;
        }
      });
    } else if (t.is("taxlabels")) {
      labels = read_taxlabels(tokens);
    } else {
      return false;
    }
    return true;
  });
  if (ntax >= 0 && static_cast<std::size_t>(ntax) != labels.size())
    throw data_error("NTAX=" + std::to_string(ntax) + " in the TAXA block, but " +
                     std::to_string(labels.size()) + " taxon labels (" + ntax_where + ")");
  taxa = std::move(labels);
}

}  // namespace

nexus_block_type nexus_reader::next_block() {
  tokenizer& tokens = state_->tokens;
  if (state_->open != nexus_block_type::NONE) {
    skip_block(tokens);  // the block found before was not read
    state_->open = nexus_block_type::NONE;
  }
  while (!tokens.only_blanks_left()) {
    const token begin = tokens.next();
    if (!begin.is("begin")) tokens.unexpected(begin, "BEGIN");
    const token name = tokens.next();
    tokens.expect(';');
    if (name.is("taxa")) {
      read_taxa_block(tokens, state_->taxa);
    } else if (name.is("distances")) {
      return state_->open = nexus_block_type::DISTANCES;
    } else if (name.is("data") || name.is("characters")) {
      return state_->open = nexus_block_type::CHARACTERS;
    } else {
      skip_block(tokens);
    }
  }
  return nexus_block_type::NONE;
}

fast_dist_mat_access nexus_reader::read_distances() {
  if (state_->open != nexus_block_type::DISTANCES)
    throw use_error("read_distances: next_block has not found a DISTANCES block");
  state_->open = nexus_block_type::NONE;
  fast_dist_mat_access m;
  read_data_block<distances_format>(
      state_->tokens, state_->taxa, "DISTANCES", nullptr, read_distances_format,
      [&](const distances_format& format, row_labels& labels, int n) {
        m = distances_matrix_reader(state_->tokens, format, labels, n).read();
      });
  return m;
}

void nexus_reader::read_characters(sequence_vecs& seqs) {
  if (state_->open != nexus_block_type::CHARACTERS)
    throw use_error("read_characters: next_block has not found a DATA or CHARACTERS block");
  state_->open = nexus_block_type::NONE;
  int nchar = -1;
  read_data_block<characters_format>(
      state_->tokens, state_->taxa, "character", &nchar, read_characters_format,
      [&](const characters_format& format, row_labels& labels, int n) {
        characters_matrix_reader(state_->tokens, format, labels, n, nchar).read(seqs);
      });
}

fast_dist_mat_access nexus_reader::next_distances() {
  for (;;) {
    const nexus_block_type b = next_block();
    if (b == nexus_block_type::NONE) return nullptr;
    if (b == nexus_block_type::DISTANCES) return read_distances();
  }
}

void read_nexus_alignment(text_input& in, sequence_vecs& seqs) {
  nexus_reader reader(in);
  for (;;) {
    const nexus_block_type b = reader.next_block();
    if (b == nexus_block_type::NONE)
      throw data_error("no DATA or CHARACTERS block in " + in.name());
    if (b == nexus_block_type::CHARACTERS) return reader.read_characters(seqs);
  }
}

}  // namespace corvin::read

#include "read_cells.hpp"

#include <corvin/read.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <unordered_map>
#include <vector>

namespace corvin::read {

namespace {

bool is_digit(int c) { return c >= '0' && c <= '9'; }

// Whether `text` is a whole number as get_real reads numbers: [+|-]digits[.[digits]] or
// [+|-].digits, then [(E|e)[+|-]digits].
bool is_number(std::string_view text) {
  std::size_t k = 0;
  const auto digits = [&] {
    const std::size_t from = k;
    while (k < text.size() && is_digit(text[k])) ++k;
    return k - from;
  };
  if (k < text.size() && (text[k] == '+' || text[k] == '-')) ++k;
  std::size_t mantissa = digits();
  if (k < text.size() && text[k] == '.') {
    ++k;
    mantissa += digits();
  }
  if (mantissa == 0) return false;
  if (k < text.size() && (text[k] == 'e' || text[k] == 'E')) {
    ++k;
    if (k < text.size() && (text[k] == '+' || text[k] == '-')) ++k;
    if (digits() == 0) return false;
  }
  return k == text.size();
}

// The text of the field at the read position, up to a separator or the line end; consumes nothing.
std::string peek_field(text_input& in, char separator) {
  std::string text;
  for (std::size_t k = 0;; ++k) {
    const int c = in.peek_byte(k);
    if (c < 0 || c == '\n' || c == '\r' || c == ' ' || c == '\t' || c == separator) return text;
    text.push_back(static_cast<char>(c));
  }
}

// The separator of a pair list, from its first line: a tab when it holds one, else a comma when
// it holds one, else blanks.
char separator_of(text_input& in) {
  char separator = ' ';
  for (std::size_t k = 0;; ++k) {
    const int c = in.peek_byte(k);
    if (c < 0 || c == '\n') return separator;
    if (c == '\t') return '\t';
    if (c == ',') separator = ',';
  }
}

// The pairs given so far: the taxa in order of their first appearance, and each value at the
// cell of the direction it was given in; a cell never given holds NaN.
class pair_table {
 public:
  int index(const std::string& label, text_input& in) {
    const auto [at, added] = index_.try_emplace(label, static_cast<int>(labels_.size()));
    if (added) {
      if (labels_.size() == static_cast<std::size_t>(max_ntax))
        throw range_error("the pair list names more than " + std::to_string(max_ntax) + " taxa (" +
                          in.where() + ")");
      if (labels_.size() == capacity_) grow();
      labels_.push_back(label);
    }
    return at->second;
  }

  void record(int i, int j, float v, text_input& in) {
    const std::string a = cells::taxon(labels_[std::size_t(i)], i);
    if (i == j) {
      if (v != 0.0f)
        throw data_error("the taxon " + a + " is paired with itself at distance " + number_text(v) +
                         "; only 0 may be given (" + in.where_last_number() + ")");
      return;
    }
    float& cell = cells_[std::size_t(i) * capacity_ + std::size_t(j)];
    const float other = cells_[std::size_t(j) * capacity_ + std::size_t(i)];
    const std::string b = cells::taxon(labels_[std::size_t(j)], j);
    if (!std::isnan(cell))
      throw data_error("the pair " + a + " and " + b + " is given twice (" +
                       in.where_last_number() + ")");
    if (!std::isnan(other) && other != v)
      throw data_error("the pair " + a + " and " + b + " has distance " + number_text(v) +
                       " here but " + number_text(other) + " the other way (" +
                       in.where_last_number() + ")");
    cell = v;
  }

  dist_mat_type matrix(const text_input& in) const {
    const auto n = labels_.size();
    if (n == 0) throw data_error("no pair of taxa in " + in.name());
    dist_mat_type m(static_cast<int>(n));
    for (std::size_t i = 0; i < n; ++i) m.set_label(int(i), labels_[i]);
    for (std::size_t i = 0; i < n; ++i) {
      for (std::size_t j = i + 1; j < n; ++j) {
        const float given = cells_[i * capacity_ + j];
        const float v = std::isnan(given) ? cells_[j * capacity_ + i] : given;
        if (std::isnan(v))
          throw data_error("the pair " + cells::taxon(labels_[i], int(i)) + " and " +
                           cells::taxon(labels_[j], int(j)) + " is missing from " + in.name());
        m.set(int(i), int(j), v);
        m.set(int(j), int(i), v);
      }
    }
    return m;
  }

 private:
  void grow() {
    const std::size_t wider =
        std::min(std::max<std::size_t>(2 * capacity_, 64), static_cast<std::size_t>(max_ntax));
    std::vector<float> cells(wider * wider, std::numeric_limits<float>::quiet_NaN());
    for (std::size_t i = 0; i < labels_.size(); ++i)
      std::copy_n(cells_.begin() + std::ptrdiff_t(i * capacity_), labels_.size(),
                  cells.begin() + std::ptrdiff_t(i * wider));
    cells_ = std::move(cells);
    capacity_ = wider;
  }

  std::unordered_map<std::string, int> index_;
  std::vector<std::string> labels_;
  std::vector<float> cells_;  // capacity_ * capacity_, row-major
  std::size_t capacity_ = 0;
};

}  // namespace

dist_mat_type read_pair_list(text_input& in) {
  while (in.peek_byte() >= 0 && cells::line_ends(in)) in.skip_line();  // empty lines first
  const char separator = separator_of(in);
  pair_table pairs;
  bool first = true;
  in.reset_quantum();
  while (!in.only_blanks_left()) {
    if (cells::line_ends(in)) {
      in.skip_line();
      continue;
    }
    const std::string a = cells::read_cell(in, separator);
    const bool two = cells::next_cell(in, separator);
    const std::string b = two ? cells::read_cell(in, separator) : std::string();
    if (!two || !cells::next_cell(in, separator))
      throw data_error("expected two labels and a distance on the line (" + in.where() + ")");
    const std::string value = peek_field(in, separator);
    if (first && !value.empty() && !is_number(value) && !cells::is_missing(value)) {
      first = false;  // a header
      in.skip_line();
      continue;
    }
    first = false;
    if (a.empty() || b.empty()) throw data_error("an empty label in a pair (" + in.where() + ")");
    const int i = pairs.index(a, in);
    const int j = pairs.index(b, in);
    const int c = cells::skip_blanks(in, separator);
    if (c == separator || in.end_of_line())
      cells::throw_empty(in, cells::taxon(a, i), cells::taxon(b, j));
    const int off_diagonal = in.coarsest_decimals();
    const float v =
        cells::get_distance(in, [&] { return std::pair(cells::taxon(a, i), cells::taxon(b, j)); });
    if (i == j) in.reset_quantum(off_diagonal);  // the quantum of the values off the diagonal
    pairs.record(i, j, v, in);
    in.skip_line();  // the fields after the distance
  }
  dist_mat_type m = pairs.matrix(in);
  m.set_quantum_decimals(in.coarsest_decimals());
  return m;
}

}  // namespace corvin::read

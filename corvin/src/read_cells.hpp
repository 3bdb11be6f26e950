// What the readers of the several matrix shapes share: cells of a line, blanks within a line, and
// the refusal of a missing value.
#pragma once

#include <corvin/read.hpp>

#include <string>
#include <string_view>
#include <utility>

namespace corvin::read::cells {

/// Passes over blanks (space, and tab unless it is the `separator` of cells), never a line end;
/// returns the next byte, -1 at the end.
inline int skip_blanks(text_input& in, char separator = ' ') {
  for (;;) {
    const int c = in.peek_byte();
    if (c != ' ' && (c != '\t' || separator == '\t')) return c;
    in.get_char();
  }
}

/// True when the input stands at a line end or at its end, after blanks are passed over.
inline bool line_ends(text_input& in) {
  skip_blanks(in);
  return in.end_of_line();
}

/// Reads one cell of a line whose cells are separated by `separator` (',' or '\t'), or by runs
/// of blanks when it is ' ', and stops before the separator or the line end. Blanks around a cell
/// are dropped. A cell in double quotes holds everything up to the closing quote, "" standing for
/// one quote; data_error when the line ends inside the quotes or text follows the closing quote.
std::string read_cell(text_input& in, char separator);

/// Passes over the separator after a cell: true when there was one, false at the line end
/// (not consumed). data_error when something else follows the cell.
bool next_cell(text_input& in, char separator);

/// The marks that producers write for a missing value: NA, N/A, nan (in any case), ? and -.
bool is_missing(std::string_view text);

/// The name of a taxon in a message: its label in single quotes when known, else its number.
std::string taxon(std::string_view label, int index);

/// Throws the data_error of an empty cell where the distance of the pair of taxa named `row` and
/// `column` (as taxon() names them) belongs, at the current place of `in`.
[[noreturn, gnu::cold]] void throw_empty(text_input& in, const std::string& row,
                                         const std::string& column);

/// Throws the data_error of text that is no number where the distance of the pair belongs; for a
/// missing-value mark it names the pair.
[[noreturn, gnu::cold]] void refuse_value(text_input& in, const std::string& row,
                                          const std::string& column);

/// A negative distance at the place of the number last read: range_error.
[[noreturn]] void throw_negative(const text_input& in, float v);

/// Reads a distance as get_real does: text that is no number is a data_error, which for a
/// missing-value mark names the pair that `names` gives (a std::pair of taxon() names, made only
/// then); a negative value is a range_error.
template <class Names>
float get_distance(text_input& in, Names names) {
  const float v = in.get_real_or_nan();  // finite, or NaN for text that is no number
  if (!(v >= 0.0f)) [[unlikely]] {
    if (v != v) {
      const auto [row, column] = names();
      refuse_value(in, row, column);
    }
    throw_negative(in, v);
  }
  return v;
}

}  // namespace corvin::read::cells

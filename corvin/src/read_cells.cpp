#include "read_cells.hpp"

#include <corvin/core.hpp>

#include <cctype>

namespace corvin::read::cells {

namespace {

bool is_line_end(text_input& in, int c) { return c < 0 || in.end_of_line(); }

}  // namespace

std::string read_cell(text_input& in, char separator) {
  std::string cell;
  int c = skip_blanks(in, separator);
  if (c == '"') {
    const std::string at = in.where();
    in.get_char();
    for (;;) {
      if (in.end_of_line())
        throw data_error("a quoted cell that began at " + at + " runs to the end of its line (" +
                         in.where() + ")");
      const char q = in.get_char();
      if (q != '"') {
        cell.push_back(q);
      } else if (in.peek_byte() == '"') {
        cell.push_back(in.get_char());
      } else {
        break;
      }
    }
    c = skip_blanks(in, separator);
    if (!is_line_end(in, c) && c != separator && separator != ' ')
      throw data_error("expected " + std::string(separator == ',' ? "a comma" : "a tab") +
                       " after a quoted cell, found " + quoted(std::string(1, char(c))) + " (" +
                       in.where() + ")");
    return cell;
  }
  const char_set ends = separator == ' ' ? char_set(" \t") : char_set(std::string(1, separator));
  while (!is_line_end(in, c) && !ends.contains(static_cast<char>(c))) {
    cell.push_back(in.get_char());
    c = in.peek_byte();
  }
  cell.erase(cell.find_last_not_of(" \t") + 1);
  return cell;
}

bool next_cell(text_input& in, char separator) {
  const int c = skip_blanks(in, separator);
  if (is_line_end(in, c)) return false;
  if (separator == ' ') return true;  // the blanks were the separator
  if (c != separator)
    throw data_error("expected " + std::string(separator == ',' ? "a comma" : "a tab") +
                     " or the line end after a cell, found " +
                     quoted(std::string(1, static_cast<char>(c))) + " (" + in.where() + ")");
  in.get_char();
  return true;
}

bool is_missing(std::string_view text) {
  std::string lower;
  for (const char c : text)
    lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  return lower == "na" || lower == "nan" || lower == "n/a" || lower == "?" || lower == "-";
}

std::string taxon(std::string_view label, int index) {
  if (label.empty()) return "taxon " + std::to_string(index + 1);
  return quoted(label, '\'');
}

namespace {

std::string missing(const std::string& row, const std::string& column) {
  return "; a missing distance for the pair " + row + " and " + column +
         ": every pair needs a value";
}

}  // namespace

void throw_empty(text_input& in, const std::string& row, const std::string& column) {
  throw data_error("expected a number, found an empty cell (" + in.where() + ")" +
                   missing(row, column));
}

void refuse_value(text_input& in, const std::string& row, const std::string& column) {
  std::string_view word = in.found().word;
  word = word.substr(0, word.find(','));  // a cell of comma-separated text ends at its comma
  const std::string message = in.unexpected("a number");
  if (is_missing(word)) throw data_error(message + missing(row, column));
  throw data_error(message);
}

void throw_negative(const text_input& in, float v) {
  throw range_error("distance " + number_text(v) + " is negative (" + in.where_last_number() + ")");
}

}  // namespace corvin::read::cells

// PHYLIP alignments, sequential and interleaved, with relaxed or strict 10-character names.
#include <corvin/read.hpp>

#include <cstdint>
#include <deque>
#include <limits>
#include <string>
#include <unordered_set>
#include <utility>

namespace corvin::read {

namespace {

constexpr std::size_t strict_name_length = 10;
constexpr char_set line_blanks(" \t\r\v\f");
// The characters a sequence may hold as written: what is stored, and '.' for a gap.
constexpr char_set sequence_symbols = alignment_set | char_set(".");

struct line_type {
  std::string text;
  std::int64_t number = 0;
};

// The lines of the alignment, read on demand, with a look ahead.
class line_source {
 public:
  explicit line_source(text_input& in) : in_(in) {}
  // The k-th line from here that holds more than blanks; nullptr when the input ends first.
  const line_type* peek(std::size_t k = 0) {
    while (ahead_.size() <= k) {
      if (in_.at_eof()) return nullptr;
      line_type line;
      line.number = in_.line_number();
      in_.get_line(line.text, std::numeric_limits<std::size_t>::max());
      if (line.text.find_first_not_of(" \t\r\v\f") != std::string::npos)
        ahead_.push_back(std::move(line));
    }
    return &ahead_[k];
  }
  line_type take() {
    line_type line = std::move(ahead_.front());
    ahead_.pop_front();
    return line;
  }
  const std::string& name() const { return in_.name(); }

 private:
  text_input& in_;
  std::deque<line_type> ahead_;
};

// Where the sequence characters of a name line begin, for each way of reading names.
std::size_t relaxed_data_start(const std::string& text) {
  std::size_t p = 0;
  while (p < text.size() && line_blanks.contains(text[p])) ++p;
  while (p < text.size() && !line_blanks.contains(text[p])) ++p;
  return p;
}
std::size_t data_start(const std::string& text, bool strict) {
  return strict ? std::min(text.size(), strict_name_length) : relaxed_data_start(text);
}

std::string name_of(const std::string& text, bool strict) {
  const std::size_t end = data_start(text, strict);
  std::size_t from = 0;
  while (from < end && line_blanks.contains(text[from])) ++from;
  std::size_t to = end;
  while (to > from && line_blanks.contains(text[to - 1])) --to;
  return text.substr(from, to - from);
}

std::size_t count_data(const std::string& text, std::size_t from) {
  std::size_t n = 0;
  for (std::size_t p = from; p < text.size(); ++p) n += !line_blanks.contains(text[p]);
  return n;
}

class phylip_alignment_reader {
 public:
  phylip_alignment_reader(line_source& lines, int ntax, std::size_t nchar)
      : lines_(lines), ntax_(ntax), nchar_(nchar) {}

  void read(sequence_vecs& seqs) {
    const line_type* first = lines_.peek();
    if (first == nullptr) fail_end(0);
    // The first line settles how names end and whether rows are interleaved.
    const std::size_t relaxed = count_data(first->text, data_start(first->text, false));
    const std::size_t strict = count_data(first->text, data_start(first->text, true));
    if (relaxed == nchar_ || strict == nchar_) {
      strict_ = relaxed != nchar_;
      read_sequential();
    } else if (const line_type* second = lines_.peek(1);
               second != nullptr && !line_blanks.contains(second->text[0]) &&
               (same_width(*first, *second, false) || same_width(*first, *second, true))) {
      strict_ = !same_width(*first, *second, false);
      read_interleaved();
    } else {
      strict_ = !fits_sequential(false) && fits_sequential(true);
      read_sequential();
    }
    for (std::size_t i = 0; i < rows_.size(); ++i)
      seqs.append(sequence_type{std::move(names_[i]), "", std::move(rows_[i])});
  }

 private:
  bool same_width(const line_type& a, const line_type& b, bool strict) const {
    const std::size_t w = count_data(a.text, data_start(a.text, strict));
    return w > 0 && w < nchar_ && count_data(b.text, data_start(b.text, strict)) == w;
  }

  // Whether the first row, its names read one way, ends exactly at the end of a line.
  bool fits_sequential(bool strict) {
    std::size_t total = 0;
    for (std::size_t k = 0;; ++k) {
      const line_type* line = lines_.peek(k);
      if (line == nullptr) return false;
      total += count_data(line->text, k == 0 ? data_start(line->text, strict) : 0);
      if (total >= nchar_) return total == nchar_;
    }
  }

  // The input ends inside row `row`, or before its name line when it has none yet.
  [[noreturn]] void fail_end(std::size_t row) const {
    if (row < names_.size())
      throw end_of_input_error("the input ends with the sequence of '" + names_[row] + "' at " +
                               std::to_string(rows_[row].size()) + " of the " +
                               std::to_string(nchar_) + " characters the header gives (" +
                               lines_.name() + ")");
    throw end_of_input_error("the input ends after " + std::to_string(row) + " of the " +
                             std::to_string(ntax_) + " sequences the header gives (" +
                             lines_.name() + ")");
  }

  std::string where(const line_type& line, std::size_t column) const {
    return lines_.name() + ", line " + std::to_string(line.number) + ", column " +
           std::to_string(column + 1);
  }

  void add_name(const line_type& line) {
    std::string name = name_of(line.text, strict_);
    if (name.empty()) throw data_error("expected a sequence name (" + where(line, 0) + ")");
    if (!seen_.insert(name).second)
      throw data_error("the sequence name '" + name + "' appears twice (" + where(line, 0) + ")");
    names_.push_back(std::move(name));
    rows_.emplace_back();
  }

  // Appends the sequence characters of `line` from `from` on to row `row`.
  void add_data(std::size_t row, const line_type& line, std::size_t from) {
    std::string& data = rows_[row];
    for (std::size_t p = from; p < line.text.size(); ++p) {
      const char c = line.text[p];
      if (line_blanks.contains(c)) continue;
      if (!sequence_symbols.contains(c))
        throw data_error("invalid character '" + std::string(1, c) + "' in the sequence of '" +
                         names_[row] + "' (" + where(line, p) + ")");
      if (data.size() == nchar_)
        throw data_error("the sequence of '" + names_[row] + "' is longer than the " +
                         std::to_string(nchar_) + " characters the header gives (" +
                         where(line, p) + ")");
      data.push_back(c == '.' ? '-' : c);
    }
  }

  void read_sequential() {
    for (std::size_t row = 0; row < static_cast<std::size_t>(ntax_); ++row) {
      if (lines_.peek() == nullptr) fail_end(row);
      const line_type line = lines_.take();
      add_name(line);
      add_data(row, line, data_start(line.text, strict_));
      while (rows_[row].size() < nchar_) {
        const line_type* next = lines_.peek();
        if (next == nullptr) fail_end(row);
        if (rows_[row].size() + count_data(next->text, 0) > nchar_)
          throw data_error("the sequence of '" + names_[row] + "' has " +
                           std::to_string(rows_[row].size()) + " characters where the header " +
                           "gives " + std::to_string(nchar_) + ", and the line after it holds " +
                           std::to_string(count_data(next->text, 0)) + " more (" + where(*next, 0) +
                           ")");
        add_data(row, lines_.take(), 0);
      }
    }
  }

  void read_interleaved() {
    for (std::size_t row = 0; row < static_cast<std::size_t>(ntax_); ++row) {
      if (lines_.peek() == nullptr) fail_end(row);
      const line_type line = lines_.take();
      add_name(line);
      add_data(row, line, data_start(line.text, strict_));
    }
    // The later blocks: one line per row, in the first block's order, until every row is full.
    for (std::size_t row = 0;; row = (row + 1) % rows_.size()) {
      bool full = true;
      for (const std::string& r : rows_) full = full && r.size() == nchar_;
      if (full) return;
      if (lines_.peek() == nullptr) {
        for (std::size_t r = 0; r < rows_.size(); ++r)
          if (rows_[r].size() != nchar_) fail_end(r);
      }
      const line_type line = lines_.take();
      add_data(row, line, 0);
    }
  }

  line_source& lines_;
  int ntax_;
  std::size_t nchar_;
  bool strict_ = false;
  std::vector<std::string> names_;
  std::vector<std::string> rows_;
  std::unordered_set<std::string> seen_;
};

}  // namespace

void read_phylip_alignment(text_input& in, sequence_vecs& seqs) {
  const std::int32_t ntax = in.get_int();
  if (ntax < 1 || ntax > max_ntax)
    throw range_error("taxon count " + std::to_string(ntax) + " is outside 1.." +
                      std::to_string(max_ntax) + " (" + in.where_last_number() + ")");
  const std::int32_t nchar = in.get_int();
  if (nchar < 1)
    throw range_error("sequence length " + std::to_string(nchar) + " is not positive (" +
                      in.where_last_number() + ")");
  in.skip_line();
  line_source lines(in);
  phylip_alignment_reader(lines, ntax, static_cast<std::size_t>(nchar)).read(seqs);
}

}  // namespace corvin::read

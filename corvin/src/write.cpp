#include <corvin/write.hpp>

#include <corvin/read.hpp>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>

namespace corvin::write {

namespace {

// Whether the reader, which converts the text in double precision and rounds that to float, gives
// back x.
bool reads_back(const char* first, const char* last, float x) {
  const bool negative = *first == '-';
  double value = 0.0;
  std::from_chars(first + negative, last, value, std::chars_format::general);
  return static_cast<float>(negative ? -value : value) == x;
}

// ------------------------------------------------------------------ labels

std::string_view format_name(dist_format_type format) {
  switch (format) {
    case dist_format_type::PHYLIP: return "PHYLIP";
    case dist_format_type::TAB: return "tab-separated";
    case dist_format_type::CSV: return "CSV";
    case dist_format_type::LOWER_TRIANGLE: return "a lower triangle";
    default: return "extended PHYLIP";
  }
}

bool written(dist_format_type format) {
  return format == dist_format_type::EXTENDED_PHYLIP || format == dist_format_type::PHYLIP ||
         format == dist_format_type::TAB || format == dist_format_type::CSV ||
         format == dist_format_type::LOWER_TRIANGLE;
}

std::string why_not(dist_format_type format, std::string_view label) {
  if (format == dist_format_type::PHYLIP) {
    if (label.size() > 10)
      return "has " + std::to_string(label.size()) + " characters, more than the 10 of PHYLIP";
    return "holds a line feed or a form feed, which PHYLIP cannot carry";
  }
  if (label.empty()) return "is empty, which " + std::string(format_name(format)) + " cannot carry";
  if ((format == dist_format_type::EXTENDED_PHYLIP || format == dist_format_type::LOWER_TRIANGLE) &&
      label.find(' ') != std::string_view::npos)
    return "holds a blank, which " + std::string(format_name(format)) + " cannot carry";
  return "holds a control character, which " + std::string(format_name(format)) + " cannot carry";
}

// Refuses, before anything is written, a format the writer does not write and every label the
// format cannot carry, naming a format that can.
void check(const tax_lab_type& labels, dist_format_type format) {
  if (!written(format))
    throw argument_error(
        "distance matrices are written as EXTENDED_PHYLIP, PHYLIP, TAB, CSV or LOWER_TRIANGLE, "
        "not " +
        std::string(image(format)));
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const std::string& label = labels[i];
    if (carries(format, label)) continue;
    std::string alternative = "no output format can carry it";
    for (const dist_format_type other :
         {dist_format_type::EXTENDED_PHYLIP, dist_format_type::TAB, dist_format_type::PHYLIP}) {
      if (other != format && carries(other, label)) {
        alternative = "write the matrix as " + std::string(format_name(other));
        break;
      }
    }
    throw range_error("the label " + quoted(label) + " of row " + std::to_string(i + 1) + " " +
                      why_not(format, label) + "; " + alternative);
  }
}

// ------------------------------------------------------------------ output

// Collects text in a fixed buffer and hands it to a file or a string in large pieces, so that the
// value loop neither allocates nor calls into stdio.
class sink {
 public:
  explicit sink(std::FILE* file) : file_(file) {}
  explicit sink(std::string& text) : text_(&text) {}
  sink(const sink&) = delete;
  sink& operator=(const sink&) = delete;

  /// Room for at least k <= capacity characters at the returned place; commit the end.
  char* room(std::size_t k) {
    if (buf_.size() - used_ < k) [[unlikely]]
      flush();
    return buf_.data() + used_;
  }
  void commit(char* end) { used_ = static_cast<std::size_t>(end - buf_.data()); }
  void put(char c) {
    *room(1) = c;
    ++used_;
  }
  void put(std::string_view s) {
    while (!s.empty()) {
      const std::size_t k = std::min(s.size(), buf_.size() / 2);
      std::memcpy(room(k), s.data(), k);
      used_ += k;
      s.remove_prefix(k);
    }
  }
  void flush() {
    if (used_ == 0) return;
    if (text_ != nullptr) {
      text_->append(buf_.data(), used_);
    } else if (std::fwrite(buf_.data(), 1, used_, file_) != used_) {
      throw use_error(std::string("cannot write the distance matrix: ") + std::strerror(errno));
    }
    used_ = 0;
  }

 private:
  std::FILE* file_ = nullptr;
  std::string* text_ = nullptr;
  std::array<char, std::size_t{1} << 16> buf_;
  std::size_t used_ = 0;
};

void put_value(sink& out, char separator, float x) {
  char* p = out.room(1 + max_real_image);
  *p = separator;
  out.commit(real_image(p + 1, x));
}

// A CSV cell that the reader gives back as `label`: in double quotes when it holds a comma or a
// quote, or begins or ends with a blank.
void put_csv_cell(sink& out, std::string_view label) {
  const bool plain = label.find_first_of(",\"") == std::string_view::npos && label.front() != ' ' &&
                     label.back() != ' ' && label.front() != '\t' && label.back() != '\t';
  if (plain) return out.put(label);
  out.put('"');
  for (const char c : label) {
    if (c == '"') out.put('"');
    out.put(c);
  }
  out.put('"');
}

template <class Matrix>
void write_csv(sink& out, const Matrix& m) {
  const auto n = static_cast<std::size_t>(m.ntax());
  for (const std::string& label : m.labels()) {
    out.put(',');
    put_csv_cell(out, label);
  }
  out.put('\n');
  for (std::size_t i = 0; i < n; ++i) {
    put_csv_cell(out, m.labels()[i]);
    const float* row = m.values().data() + i * n;
    for (std::size_t j = 0; j < n; ++j) put_value(out, ',', row[j]);
    out.put('\n');
  }
  out.flush();
}

// Each pair's value from the upper triangle, the one the statistics read.
template <class Matrix>
void write_lower(sink& out, const Matrix& m) {
  const auto n = static_cast<std::size_t>(m.ntax());
  for (std::size_t i = 0; i < n; ++i) {
    const float diagonal = m.values()[i * n + i];
    if (diagonal != 0.0f)
      throw range_error("the diagonal value of row " + std::to_string(i + 1) + ", " +
                        quoted(m.labels()[i]) + ", is " + number_text(diagonal) +
                        ", which a lower triangle without diagonal cannot carry");
  }
  out.put(std::to_string(n));
  out.put('\n');
  for (std::size_t i = 0; i < n; ++i) {
    out.put(m.labels()[i]);
    for (std::size_t j = 0; j < i; ++j) put_value(out, ' ', m.values()[j * n + i]);
    out.put('\n');
  }
  out.flush();
}

template <class Matrix>
void write_matrix(sink& out, const Matrix& m, dist_format_type format) {
  const auto n = static_cast<std::size_t>(m.ntax());
  check(m.labels(), format);
  if (format == dist_format_type::CSV) return write_csv(out, m);
  if (format == dist_format_type::LOWER_TRIANGLE) return write_lower(out, m);
  const char separator = format == dist_format_type::TAB ? '\t' : ' ';
  if (format == dist_format_type::TAB) {
    for (const std::string& label : m.labels()) {
      out.put('\t');
      out.put(label);
    }
  } else {
    out.put(std::to_string(n));
  }
  out.put('\n');
  for (std::size_t i = 0; i < n; ++i) {
    const std::string& label = m.labels()[i];
    out.put(label);
    if (format == dist_format_type::PHYLIP)
      for (std::size_t k = label.size(); k < 10; ++k) out.put(' ');
    const float* row = m.values().data() + i * n;
    for (std::size_t j = 0; j < n; ++j) put_value(out, separator, row[j]);
    out.put('\n');
  }
  out.flush();
}

}  // namespace

char* real_image(char* first, float x) {
  if (x == 0.0f) {
    *first = '0';
    return first + 1;
  }
  // The shortest text that reads back as x when converted straight to float is also read back as
  // x through double, as the reader converts, for every float but these: their shortest text lies
  // so close to the midpoint between x and a neighbour that rounding it to double lands on the
  // midpoint, which then rounds to the neighbour. An exhaustive test over every float, through
  // the reader, finds exactly this one (and its negative).
  static constexpr std::uint32_t lost_through_double[] = {0x15ae43fdu};  // 7.038531e-26
  const std::uint32_t magnitude = std::bit_cast<std::uint32_t>(x) & 0x7fffffffu;
  bool lost = false;
  for (const std::uint32_t bits : lost_through_double) lost |= magnitude == bits;
  if (!lost) [[likely]]
    return std::to_chars(first, first + max_real_image, x).ptr;
  // The nearest decimal of enough digits lies well inside the interval that rounds to x; nine
  // digits always do.
  char* last = first;
  for (int digits = 1; digits <= 9; ++digits) {
    last = std::to_chars(first, first + max_real_image, static_cast<double>(x),
                         std::chars_format::general, digits)
               .ptr;
    if (reads_back(first, last, x)) break;
  }
  return last;
}

bool carries(dist_format_type format, std::string_view label) {
  switch (format) {
    case dist_format_type::PHYLIP:
      return label.size() <= 10 && label.find_first_of("\n\f") == std::string_view::npos;
    case dist_format_type::TAB:
    case dist_format_type::CSV: return read::is_label_word(label, controlchr);
    case dist_format_type::EXTENDED_PHYLIP:
    case dist_format_type::LOWER_TRIANGLE: return read::is_label_word(label, whitespace);
    default: return false;
  }
}

void write_dist_mat(std::FILE* out, const dist_mat_type& m, dist_format_type format) {
  sink s(out);
  write_matrix(s, m, format);
}

void write_dist_mat(std::FILE* out, const fast_dist_mat_type& m, dist_format_type format) {
  sink s(out);
  write_matrix(s, m, format);
}

void write_dist_mat(std::string& out, const dist_mat_type& m, dist_format_type format) {
  sink s(out);
  write_matrix(s, m, format);
}

void write_dist_mat(std::string& out, const fast_dist_mat_type& m, dist_format_type format) {
  sink s(out);
  write_matrix(s, m, format);
}

}  // namespace corvin::write

#include <corvin/core.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <utility>

namespace corvin {

namespace {

// The length of the UTF-8 character at the start of `text` if it is one a message can show (not
// a control character), 0 otherwise.
std::size_t printable_utf8_length(std::string_view text) {
  const auto u = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = u(0);
  std::size_t len = lead >= 0xC2 && lead <= 0xDF   ? 2
                    : lead >= 0xE0 && lead <= 0xEF ? 3
                    : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                   : 0;
  if (len == 0 || text.size() < len) return 0;
  for (std::size_t k = 1; k < len; ++k)
    if ((u(k) & 0xC0) != 0x80) return 0;
  // Overlong forms, surrogates, code points beyond U+10FFFF, and the C1 controls.
  if ((lead == 0xE0 && u(1) < 0xA0) || (lead == 0xED && u(1) >= 0xA0) ||
      (lead == 0xF0 && u(1) < 0x90) || (lead == 0xF4 && u(1) >= 0x90) ||
      (lead == 0xC2 && u(1) < 0xA0))
    return 0;
  return len;
}

}  // namespace

std::string quoted(std::string_view text, char mark) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string q(1, mark);
  for (std::size_t k = 0; k < text.size();) {
    const auto u = static_cast<unsigned char>(text[k]);
    std::size_t len = u >= 32 && u < 127 ? 1 : u >= 128 ? printable_utf8_length(text.substr(k)) : 0;
    if (len > 0) {
      q.append(text, k, len);
      k += len;
    } else {
      q += "\\x";
      q += hex[u >> 4];
      q += hex[u & 15];
      ++k;
    }
  }
  return q + mark;
}

namespace {
template <class Real>
std::string shortest_text(Real x) {
  if (std::isnan(x)) return "not a number";
  char text[32];
  return std::string(text, std::to_chars(text, text + sizeof text, x).ptr);  // "inf", "-inf" too
}
}  // namespace

std::string number_text(float x) { return shortest_text(x); }
std::string number_text(double x) { return shortest_text(x); }

std::string char_map::operator()(std::string_view s) const {
  std::string out(s);
  apply(out);
  return out;
}

void char_map::apply(std::string& s) const {
  for (char& c : s) c = (*this)(c);
}

std::string_view image(dist_format_type v) {
  static constexpr std::string_view names[] = {"PHYLIP",         "EXTENDED_PHYLIP", "TAB", "NEXUS",
                                               "NEXUS_ENCLOSED", "ONE_COLUMN",      "RAW", "CSV",
                                               "LOWER_TRIANGLE"};
  return names[static_cast<int>(v)];
}

std::string_view image(label_format_type v) {
  static constexpr std::string_view names[] = {"PHYLIP", "EXTENDED_PHYLIP", "COMMENTED_PHYLIP",
                                               "TAB_SEPARATED"};
  return names[static_cast<int>(v)];
}

std::string_view image(matrix_type v) {
  static constexpr std::string_view names[] = {"QUANT", "DISCR", "CNTCH"};
  return names[static_cast<int>(v)];
}

std::string_view image(char_format_type v) {
  static constexpr std::string_view names[] = {"PHYLIP", "EXTENDED_PHYLIP", "NEXUS",
                                               "NEXUS_ENCLOSED", "COMMENTED_PHYLIP"};
  return names[static_cast<int>(v)];
}

namespace {

[[noreturn]] void throw_index(std::size_t i, std::size_t size) {
  throw index_error("index " + std::to_string(i) + " is outside 0.." +
                    (size == 0 ? std::string("(empty)") : std::to_string(size - 1)));
}

std::size_t checked(long long i, std::size_t size) {
  if (i < 0 || static_cast<unsigned long long>(i) >= size) {
    if (i < 0) throw index_error("index " + std::to_string(i) + " is negative");
    throw_index(static_cast<std::size_t>(i), size);
  }
  return static_cast<std::size_t>(i);
}

void check_ntax(long long n, int lo) {
  if (n < lo || n > max_ntax)
    throw range_error("taxon count " + std::to_string(n) + " is outside " + std::to_string(lo) +
                      ".." + std::to_string(max_ntax));
}

}  // namespace

// ------------------------------------------------------------------ labels and matrices

std::string& tax_lab_type::at(std::size_t i) {
  return labels_[checked(static_cast<long long>(i), size())];
}
const std::string& tax_lab_type::at(std::size_t i) const {
  return labels_[checked(static_cast<long long>(i), size())];
}

float fast_positive_matrix::at(std::size_t k) const {
  return cells_[checked(static_cast<long long>(k), size())];
}

void fast_positive_matrix::throw_index(std::size_t k) const { corvin::throw_index(k, size()); }

float positive_matrix::at(std::size_t i, std::size_t j) const {
  return cells_[checked(static_cast<long long>(i), n_) * n_ +
                checked(static_cast<long long>(j), n_)];
}

void positive_matrix::set(std::size_t i, std::size_t j, float x) {
  const std::size_t k =
      checked(static_cast<long long>(i), n_) * n_ + checked(static_cast<long long>(j), n_);
  cells_[k] = nonneg(x);
}

double decimal_quantum_of(int d) {
  if (d == no_quantum_decimals) return std::numeric_limits<double>::quiet_NaN();
  return std::pow(10.0, -static_cast<double>(d));
}

double dist_mat_type::decimal_quantum() const { return decimal_quantum_of(quantum_decimals_); }

double fast_dist_mat_type::decimal_quantum() const { return decimal_quantum_of(quantum_decimals_); }

dist_mat_type::dist_mat_type(int ntax)
    : labels_((check_ntax(ntax, 1), static_cast<std::size_t>(ntax))),
      distances_(static_cast<std::size_t>(ntax)),
      ntax_(ntax) {}

std::span<const float> dist_mat_type::row(int i) const {
  const auto n = static_cast<std::size_t>(ntax_);
  return {distances_.row(checked(i, n)), n};
}

std::size_t dist_mat_type::idx(int i) {
  if (i < 0) throw index_error("index " + std::to_string(i) + " is negative");
  return static_cast<std::size_t>(i);
}

namespace {
int checked_fast_ntax(int ntax, std::int64_t ncells) {
  check_ntax(ntax, 1);
  if (ncells < 1 || ncells > max_ncells)
    throw range_error("cell count " + std::to_string(ncells) + " is outside 1.." +
                      std::to_string(max_ncells));
  if (ncells != std::int64_t{ntax} * ntax)
    throw range_error("cell count " + std::to_string(ncells) + " is not " + std::to_string(ntax) +
                      " squared");
  return ntax;
}
}  // namespace

namespace {
template <class To, class From>
To copy_as(const From& from) {
  const int n = from.ntax();
  To to(n);
  for (int i = 0; i < n; ++i) {
    to.set_label(i, from.labels()[static_cast<std::size_t>(i)]);
    for (int j = 0; j < n; ++j) to.set(i, j, from.at(i, j));
  }
  to.set_quantum_decimals(from.quantum_decimals());
  return to;
}
}  // namespace

dist_mat_type square_copy(const fast_dist_mat_type& m) { return copy_as<dist_mat_type>(m); }
fast_dist_mat_type flat_copy(const dist_mat_type& m) { return copy_as<fast_dist_mat_type>(m); }

fast_dist_mat_type::fast_dist_mat_type(int ntax, std::int64_t ncells)
    : labels_(static_cast<std::size_t>(checked_fast_ntax(ntax, ncells))),
      distances_(static_cast<std::size_t>(ncells)),
      ntax_(ntax) {}

void fast_dist_mat_type::set_label(int i, std::string label) {
  labels_[checked(i, labels_.size())] = std::move(label);
}

std::span<const float> fast_dist_mat_type::row(int i) const {
  const auto n = static_cast<std::size_t>(ntax_);
  return {distances_.data() + checked(i, n) * n, n};
}

std::size_t fast_dist_mat_type::cell(int i, int j) const {
  const auto n = static_cast<std::size_t>(ntax_);
  return checked(i, n) * n + checked(j, n);
}

float fast_dist_mat_type::at(int i, int j) const { return distances_[cell(i, j)]; }

void fast_dist_mat_type::set(int i, int j, float x) { distances_.set(cell(i, j), x); }

// ------------------------------------------------------------------ character matrices

namespace {
template <class T>
std::vector<T> block(int ntax, int nchar) {
  return std::vector<T>(static_cast<std::size_t>(ntax) * static_cast<std::size_t>(nchar));
}

[[noreturn]] void throw_kind(matrix_type have, matrix_type want) {
  throw discriminant_error("a " + std::string(image(have)) + " matrix has no " +
                           std::string(image(want)) + " values");
}
}  // namespace

char_mat_type::char_mat_type(int ntax, int nchar, matrix_type kind)
    : labels_((check_ntax(ntax, 0), static_cast<std::size_t>(ntax))),
      tax_remarks_(static_cast<std::size_t>(ntax)),
      ntax_(ntax),
      nchar_(nchar),
      kind_(kind) {
  if (nchar < 0 || nchar > max_nchar)
    throw range_error("character count " + std::to_string(nchar) + " is outside 0.." +
                      std::to_string(max_nchar));
  switch (kind) {
    case matrix_type::QUANT: values_ = block<float>(ntax, nchar); break;
    case matrix_type::DISCR: values_ = block<char>(ntax, nchar); break;
    case matrix_type::CNTCH: values_ = block<std::int32_t>(ntax, nchar); break;
  }
}

char_mat_type::char_mat_type(char_mat_type&& o) noexcept
    : remark(std::move(o.remark)),
      labels_(std::move(o.labels_)),
      tax_remarks_(std::move(o.tax_remarks_)),
      ntax_(std::exchange(o.ntax_, 0)),
      nchar_(std::exchange(o.nchar_, 0)),
      kind_(o.kind_),
      values_(std::move(o.values_)) {
  // A moved-from block whose sizes still claimed rows would let checked access run off its end.
  o.labels_ = tax_lab_type();
  o.tax_remarks_ = tax_lab_type();
  std::visit([](auto& v) { std::remove_reference_t<decltype(v)>().swap(v); }, o.values_);
}

char_mat_type& char_mat_type::operator=(char_mat_type&& o) noexcept {
  if (this != &o) {
    char_mat_type taken(std::move(o));
    remark.swap(taken.remark);
    std::swap(labels_, taken.labels_);
    std::swap(tax_remarks_, taken.tax_remarks_);
    std::swap(ntax_, taken.ntax_);
    std::swap(nchar_, taken.nchar_);
    std::swap(kind_, taken.kind_);
    values_.swap(taken.values_);
  }
  return *this;
}

std::size_t char_mat_type::cell(int i, int j) const {
  return checked(i, static_cast<std::size_t>(ntax_)) * static_cast<std::size_t>(nchar_) +
         checked(j, static_cast<std::size_t>(nchar_));
}

template <class T>
const std::vector<T>& char_mat_type::values(matrix_type want) const {
  if (kind_ != want) throw_kind(kind_, want);
  return std::get<std::vector<T>>(values_);
}

template <class T>
std::vector<T>& char_mat_type::values(matrix_type want) {
  if (kind_ != want) throw_kind(kind_, want);
  return std::get<std::vector<T>>(values_);
}

float char_mat_type::quant(int i, int j) const {
  const auto& v = values<float>(matrix_type::QUANT);
  return v[cell(i, j)];
}
void char_mat_type::set_quant(int i, int j, float x) {
  auto& v = values<float>(matrix_type::QUANT);
  v[cell(i, j)] = x;
}
char char_mat_type::discr(int i, int j) const {
  const auto& v = values<char>(matrix_type::DISCR);
  return v[cell(i, j)];
}
void char_mat_type::set_discr(int i, int j, char x) {
  auto& v = values<char>(matrix_type::DISCR);
  v[cell(i, j)] = x;
}
std::int32_t char_mat_type::count(int i, int j) const {
  const auto& v = values<std::int32_t>(matrix_type::CNTCH);
  return v[cell(i, j)];
}
void char_mat_type::set_count(int i, int j, std::int32_t x) {
  auto& v = values<std::int32_t>(matrix_type::CNTCH);
  const std::size_t k = cell(i, j);
  if (x < 0) throw range_error("count " + std::to_string(x) + " is negative");
  v[k] = x;
}

std::span<const float> char_mat_type::quant_row(int i) const {
  const auto& v = values<float>(matrix_type::QUANT);
  const auto m = static_cast<std::size_t>(nchar_);
  return std::span<const float>(v).subspan(checked(i, static_cast<std::size_t>(ntax_)) * m, m);
}
std::span<const char> char_mat_type::discr_row(int i) const {
  const auto& v = values<char>(matrix_type::DISCR);
  const auto m = static_cast<std::size_t>(nchar_);
  return std::span<const char>(v).subspan(checked(i, static_cast<std::size_t>(ntax_)) * m, m);
}
std::span<const std::int32_t> char_mat_type::count_row(int i) const {
  const auto& v = values<std::int32_t>(matrix_type::CNTCH);
  const auto m = static_cast<std::size_t>(nchar_);
  return std::span<const std::int32_t>(v).subspan(checked(i, static_cast<std::size_t>(ntax_)) * m,
                                                  m);
}
std::span<float> char_mat_type::quant_block() { return values<float>(matrix_type::QUANT); }
std::span<char> char_mat_type::discr_block() { return values<char>(matrix_type::DISCR); }
std::span<const std::int32_t> char_mat_type::count_block() const {
  return values<std::int32_t>(matrix_type::CNTCH);
}

void char_mat_type::set_label(int i, std::string label) {
  labels_[checked(i, labels_.size())] = std::move(label);
}
void char_mat_type::set_tax_remark(int i, std::string text) {
  tax_remarks_[checked(i, tax_remarks_.size())] = std::move(text);
}

bool operator==(const char_mat_type& a, const char_mat_type& b) {
  if (a.ntax_ != b.ntax_ || a.nchar_ != b.nchar_ || a.kind_ != b.kind_) return false;
  if (a.remark != b.remark || a.labels_ != b.labels_ || a.tax_remarks_ != b.tax_remarks_)
    return false;
  switch (a.kind_) {
    case matrix_type::QUANT: {
      const auto& x = std::get<std::vector<float>>(a.values_);
      const auto& y = std::get<std::vector<float>>(b.values_);
      // Numeric comparison: a NaN cell is never equal, +0 equals -0.
      return std::equal(x.begin(), x.end(), y.begin());
    }
    case matrix_type::DISCR: {
      const auto& x = std::get<std::vector<char>>(a.values_);
      const auto& y = std::get<std::vector<char>>(b.values_);
      return x.empty() || std::memcmp(x.data(), y.data(), x.size()) == 0;
    }
    case matrix_type::CNTCH: {
      const auto& x = std::get<std::vector<std::int32_t>>(a.values_);
      const auto& y = std::get<std::vector<std::int32_t>>(b.values_);
      return x.empty() || std::memcmp(x.data(), y.data(), x.size() * sizeof(std::int32_t)) == 0;
    }
  }
  return false;
}

}  // namespace corvin

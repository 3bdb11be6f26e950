#include <corvin/read.hpp>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <new>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>
#include <zlib.h>

namespace corvin::read {

namespace {

constexpr std::size_t initial_buffer = std::size_t{1} << 18;
constexpr std::size_t compressed_buffer = std::size_t{1} << 16;
constexpr std::size_t max_found = 40;  // the longest text a failure message shows
constexpr float no_number = std::numeric_limits<float>::quiet_NaN();  // text that is no number

// Doubles at or beyond this magnitude round to infinity in single precision: the largest float
// plus half a unit in its last place (ties go to even, which is infinity).

bool is_digit(int c) { return c >= '0' && c <= '9'; }

// Whether the bytes begin with the gzip signature.
bool is_compressed(const char* p, std::size_t len) {
  return len >= 2 && p[0] == '\x1f' && p[1] == '\x8b';
}

}  // namespace

// The decompression state: zlib's stream and the compressed bytes read ahead of it.
struct text_input::inflater {
  z_stream z{};
  std::vector<unsigned char> in;
  bool member_ended = false;  // the last member ended; another may follow
  bool source_ended = false;  // every compressed byte has been read

  explicit inflater(std::span<const char> first) : in(first.begin(), first.end()) {
    in.resize(std::max(in.size(), compressed_buffer));
    // 16 + the window size: a gzip member with its header and trailer, nothing else.
    if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) throw std::bad_alloc();
    z.next_in = in.data();
    z.avail_in = static_cast<uInt>(first.size());
  }
  ~inflater() { inflateEnd(&z); }
  inflater(const inflater&) = delete;
  inflater& operator=(const inflater&) = delete;
};

void text_input::inflater_deleter::operator()(inflater* z) const noexcept { delete z; }

text_input::text_input(int fd, std::string name)
    : name_(std::move(name)), fd_(fd), buf_(initial_buffer) {}

text_input::text_input(std::string name, std::vector<char> data)
    : name_(std::move(name)), buf_(std::move(data)) {
  end_ = buf_.size();
  if (is_compressed(buf_.data(), end_)) {
    // Decompressed as it is read, so that damaged data fail a read, not the construction.
    inflater_.reset(new inflater({buf_.data(), end_}));
    buf_.assign(initial_buffer, '\0');
    end_ = 0;
    return;
  }
  prime();
  eof_ = true;
  buf_.resize(end_);  // without a byte-order mark passed over
  if (end_ > 0 && buf_[end_ - 1] != '\n') {
    buf_.push_back('\n');  // the last line is read as if it had its line end
    ++end_;
  }
}

text_input text_input::open(const std::string& path) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  const std::string shown_path = quoted(path, '\'');
  if (fd < 0) throw name_error("cannot open " + shown_path + ": " + std::strerror(errno));
  owned_fd owned(fd);
  struct stat st;
  if (::fstat(fd, &st) != 0)
    throw name_error("cannot examine " + shown_path + ": " + std::strerror(errno));
  if (S_ISDIR(st.st_mode)) throw name_error("cannot read " + shown_path + ": it is a directory");
  text_input in(fd, "file " + path);
  in.owned_ = std::move(owned);
  return in;
}

text_input::owned_fd::~owned_fd() {
  if (fd >= 0) ::close(fd);
}

text_input text_input::from_string(std::string_view data, std::string name) {
  return text_input(std::move(name), std::vector<char>(data.begin(), data.end()));
}

void text_input::prime() {
  primed_ = true;
  constexpr std::size_t mark_len = 3;  // the longest mark looked for
  while (end_ < mark_len && fill_raw()) {
  }
  if (!inflater_ && is_compressed(buf_.data(), end_)) {
    inflater_.reset(new inflater({buf_.data(), end_}));
    end_ = 0;
  }
  if (inflater_) {
    while (end_ < mark_len && fill()) {
    }
  }
  if (end_ >= mark_len && std::memcmp(buf_.data(), "\xEF\xBB\xBF", mark_len) == 0) {
    std::memmove(buf_.data(), buf_.data() + mark_len, end_ - mark_len);
    end_ -= mark_len;
  }
}

bool text_input::refill() {
  if (eof_) return false;
  if (!primed_) [[unlikely]] {
    prime();
    if (end_ > 0) return true;
  }
  if (pos_ > 0) {
    // Drop what has been read, keeping count of its lines for diagnostics.
    count_lines(pos_);
    dropped_lines_ += counted_lines_;
    dropped_column_ = counted_lines_ > 0 ? static_cast<std::int64_t>(pos_ - line_start_)
                                         : dropped_column_ + static_cast<std::int64_t>(pos_);
    counted_ = line_start_ = 0;
    counted_lines_ = 0;
    number_at_ = number_at_ >= pos_ ? number_at_ - pos_ : 0;
    last_dropped_ = buf_[pos_ - 1];
    std::memmove(buf_.data(), buf_.data() + pos_, end_ - pos_);
    end_ -= pos_;
    pos_ = 0;
  }
  if (end_ == buf_.size()) buf_.resize(buf_.size() * 2);  // a lookahead longer than the buffer
  if (fill()) return true;
  eof_ = true;
  if ((end_ > 0 ? buf_[end_ - 1] : last_dropped_) != '\n') {
    buf_[end_++] = '\n';  // the last line is read as if it had its line end
    return true;
  }
  return false;
}

bool text_input::fill_raw() {
  if (fd_ < 0) return false;
  if (end_ == buf_.size()) buf_.resize(buf_.size() * 2);
  for (;;) {
    const ssize_t got = ::read(fd_, buf_.data() + end_, buf_.size() - end_);
    if (got > 0) {
      end_ += static_cast<std::size_t>(got);
      return true;
    }
    if (got == 0) return false;
    if (errno != EINTR) throw use_error("cannot read " + name_ + ": " + std::strerror(errno));
  }
}

bool text_input::fill() {
  if (!inflater_) return fill_raw();
  z_stream& z = inflater_->z;
  for (;;) {
    if (z.avail_in == 0 && !inflater_->source_ended) {
      std::vector<unsigned char>& in = inflater_->in;
      ssize_t got = 0;
      if (fd_ >= 0) {
        do {
          got = ::read(fd_, in.data(), in.size());
        } while (got < 0 && errno == EINTR);
        if (got < 0) throw use_error("cannot read " + name_ + ": " + std::strerror(errno));
      }
      inflater_->source_ended = got == 0;
      z.next_in = in.data();
      z.avail_in = static_cast<uInt>(got);
    }
    if (z.avail_in == 0) {
      if (inflater_->member_ended) return false;
      throw data_error("the compressed data end early, so the text is incomplete (" +
                       where_at(end_) + ")");
    }
    if (inflater_->member_ended) {
      // Members written one after another (cat a.gz b.gz) make one text.
      inflateReset(&z);
      inflater_->member_ended = false;
    }
    const std::size_t room = std::min<std::size_t>(buf_.size() - end_, UINT_MAX);
    z.next_out = reinterpret_cast<unsigned char*>(buf_.data() + end_);
    z.avail_out = static_cast<uInt>(room);
    const int status = inflate(&z, Z_NO_FLUSH);
    const std::size_t made = room - z.avail_out;
    end_ += made;
    if (status == Z_STREAM_END) {
      inflater_->member_ended = true;
    } else if (status == Z_MEM_ERROR) {
      throw std::bad_alloc();
    } else if (status != Z_OK && status != Z_BUF_ERROR) {
      throw data_error(std::string("the compressed data are corrupt: ") +
                       (z.msg ? z.msg : "unknown error") + " (" + where_at(end_) + ")");
    }
    if (made > 0) return true;
  }
}

void text_input::count_lines(std::size_t upto) const {
  if (upto <= counted_) return;
  const char* b = buf_.data();
  const char* p = b + counted_;
  const char* const e = b + upto;
  while (const void* lf = std::memchr(p, '\n', static_cast<std::size_t>(e - p))) {
    p = static_cast<const char*>(lf) + 1;
    ++counted_lines_;
    line_start_ = static_cast<std::size_t>(p - b);
  }
  counted_ = upto;
}

std::string text_input::where_at(std::size_t at) const {
  if (at < counted_) {  // an earlier place than the count has reached: count afresh
    counted_ = line_start_ = 0;
    counted_lines_ = 0;
  }
  count_lines(at);
  const std::int64_t column = counted_lines_ > 0 ? static_cast<std::int64_t>(at - line_start_)
                                                 : dropped_column_ + static_cast<std::int64_t>(at);
  return name_ + ", line " + std::to_string(dropped_lines_ + counted_lines_ + 1) + ", column " +
         std::to_string(column + 1);
}

std::int64_t text_input::line_number() const {
  if (pos_ < counted_) {
    counted_ = line_start_ = 0;
    counted_lines_ = 0;
  }
  count_lines(pos_);
  return dropped_lines_ + counted_lines_ + 1;
}

bool text_input::next_word_is(std::string_view word) {
  std::size_t k = 0;
  for (;;) {
    const int c = peek(k);
    if (c == ' ' || c == '\t' || c == '\n' || c == '\f' || (c == '\r' && peek(k + 1) == '\n')) {
      ++k;
    } else {
      break;
    }
  }
  const auto lower = [](int c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
  for (const char w : word)
    if (lower(peek(k++)) != lower(static_cast<unsigned char>(w))) return false;
  const int after = peek(k);
  return after < 0 || whitespace.contains(static_cast<char>(after));
}

void text_input::throw_end(const char* wanted) const {
  throw end_of_input_error(std::string("expected ") + wanted + " (" + where() + ")");
}

text_input::found_text text_input::found() {
  found_text f;
  const int first = peek(0);
  if (first < 0) return f;
  std::size_t k = 1;  // the first byte, even a separator that is no line end after all
  for (; k <= max_found; ++k) {
    const int c = peek(k);
    if (c < 0 || separator_set.contains(static_cast<unsigned char>(c))) break;
  }
  f.cut = k > max_found;
  f.word = std::string_view(buf_.data() + pos_, std::min(k, max_found));
  const char before = pos_ > 0 ? buf_[pos_ - 1] : last_dropped_;
  f.starts_line = before == '\n' || before == '\f';
  f.joined = !separator_set.contains(before) && (pos_ > 0 || dropped_lines_ + dropped_column_ > 0);
  return f;
}

std::string text_input::unexpected(std::string_view wanted) {
  const found_text f = found();
  const std::string what =
      f.word.empty() ? "the end of the input" : quoted(f.word, '\'') + (f.cut ? "..." : "");
  return "expected " + std::string(wanted) + ", found " + what + " (" + where() + ")";
}

void text_input::throw_not_number(const char* wanted) { throw data_error(unexpected(wanted)); }

int text_input::peek_black() {
  for (std::size_t k = 0;;) {
    const int c = peek(k);
    if (c < 0 || !separator_set.contains(static_cast<unsigned char>(c))) return c;
    if (c != '\r') {
      ++k;
    } else if (peek(k + 1) == '\n') {
      k += 2;
    } else {
      return c;
    }
  }
}

void text_input::skip_line() {
  if (peek(0) < 0) throw_end("a line");
  for (;;) {
    const char* b = buf_.data();
    if (const void* lf = std::memchr(b + pos_, '\n', end_ - pos_)) {
      pos_ = static_cast<std::size_t>(static_cast<const char*>(lf) - b) + 1;
      return;
    }
    pos_ = end_;
    if (!refill()) return;
  }
}

std::size_t text_input::scan_line(std::string* line, std::size_t max, char counted) {
  if (line) line->clear();
  if (peek(0) < 0) throw_end("a line");
  std::size_t stored = 0;
  std::size_t count = 0;
  for (;;) {
    if (stored == max) return count;  // full: the rest of the line stays
    if (pos_ == end_ && !refill()) return count;
    const char* p = buf_.data() + pos_;
    const std::size_t avail = end_ - pos_;
    const char* lf = static_cast<const char*>(std::memchr(p, '\n', avail));
    std::size_t text = lf ? static_cast<std::size_t>(lf - p) : avail;
    bool at_line_end = lf != nullptr;
    bool held_cr = false;
    if (text > 0 && p[text - 1] == '\r') {
      // A carriage return before the line feed belongs to the line end; one at the end of the
      // bytes read may be followed by a line feed still to come.
      --text;
      held_cr = !at_line_end;
    }
    const std::size_t take = std::min(text, max - stored);
    if (line) line->append(p, take);
    count += static_cast<std::size_t>(std::count(p, p + take, counted));
    stored += take;
    pos_ += take;
    // Full: the rest of the line, or its line end alone, stays in the input.
    if (take < text || stored == max) return count;
    if (at_line_end) {
      pos_ = static_cast<std::size_t>(lf - buf_.data()) + 1;
      return count;
    }
    if (held_cr) {
      // The carriage return alone is left: find out what follows it.
      if (peek(1) == '\n') {
        pos_ += 2;
        return count;
      }
      if (stored == max) return count;
      if (line) line->push_back('\r');
      count += counted == '\r';
      ++stored;
      ++pos_;
    }
  }
}

std::size_t text_input::get_line(std::string& line, std::size_t max) {
  scan_line(&line, max, '\0');
  return line.size();
}

std::size_t text_input::count_in_line(char c) { return scan_line(nullptr, SIZE_MAX, c); }

void text_input::skip_separators_slowly() {
  for (;;) {
    if (pos_ == end_ && !refill()) [[unlikely]]
      throw_end("a number");
    const char c = buf_[pos_];
    if (!separator_set.contains(c)) return;
    if (c != '\r') {
      ++pos_;
    } else if (peek(1) == '\n') {
      pos_ += 2;
    } else {
      return;
    }
  }
}

std::optional<std::int32_t> text_input::try_int() {
  skip_separators();
  std::size_t k = 0;
  const int sign = peek(0);
  if (sign == '+' || sign == '-') ++k;
  const std::size_t digits_from = k;
  while (is_digit(peek(k))) ++k;
  if (k == digits_from) return std::nullopt;
  // from_chars takes a minus sign but not a plus sign.
  const char* first = buf_.data() + pos_ + (sign == '+' ? 1 : 0);
  std::int32_t value = 0;
  const auto [ptr, ec] = std::from_chars(first, buf_.data() + pos_ + k, value);
  if (ec != std::errc()) throw_not_number("a 32-bit integer");
  number_at_ = pos_;
  pos_ += k;
  return value;
}

namespace {

// For a decimal text that from_chars found out of range in double precision: whether it is too
// large (rather than too small). `digits` is the text without sign, `int_len` the length of its
// integer part, `exponent` its explicit exponent, saturated.
bool overflows(std::string_view digits, std::size_t int_len, std::int64_t exponent) {
  // The decimal exponent of the first significant digit decides.
  std::int64_t first = 0;
  std::size_t i = 0;
  for (; i < int_len && digits[i] == '0'; ++i) {
  }
  if (i < int_len) {
    first = static_cast<std::int64_t>(int_len - i);
  } else {
    std::size_t j = int_len + 1;  // past the point
    while (j < digits.size() && digits[j] == '0') ++j;
    first = -static_cast<std::int64_t>(j - int_len - 1);
  }
  return first + exponent > 0;
}

}  // namespace

namespace {

// The extent of a real number at the start of [p, e): sign, mantissa, exponent.
struct real_text {
  std::size_t int_from, int_digits, frac_digits, mantissa_to, length;
  bool point, exponent_mark;
  std::size_t exponent_digits;
  std::int64_t exponent;  // saturated
  bool cut;               // the bytes ended before the number could end
};

real_text scan_real(const char* p, const char* e) {
  real_text t{};
  const char* const b = p;
  auto digits = [&](std::size_t& count) {
    while (p < e && is_digit(*p)) ++p, ++count;
  };
  if (p < e && (*p == '+' || *p == '-')) ++p;
  t.int_from = static_cast<std::size_t>(p - b);
  digits(t.int_digits);
  if (p < e && *p == '.') {
    t.point = true;
    ++p;
    digits(t.frac_digits);
  }
  t.mantissa_to = static_cast<std::size_t>(p - b);
  if (p < e && (*p == 'e' || *p == 'E') && (t.int_digits > 0 || t.frac_digits > 0)) {
    t.exponent_mark = true;
    ++p;
    bool negative = false;
    if (p < e && (*p == '+' || *p == '-')) negative = *p++ == '-';
    while (p < e && is_digit(*p)) {
      t.exponent = std::min<std::int64_t>(t.exponent * 10 + (*p - '0'), 1000000000);
      ++p, ++t.exponent_digits;
    }
    if (negative) t.exponent = -t.exponent;
  }
  t.cut = p == e;
  t.length = static_cast<std::size_t>(p - b);
  return t;
}

}  // namespace

namespace {
constexpr double exact_powers_of_ten[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                          1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
}  // namespace

float text_input::get_real_or_nan() {
  skip_separators();
  for (;;) {
    const char* const b = buf_.data() + pos_;
    const char* const e = buf_.data() + end_;
    const char* p = b + (*b == '+' || *b == '-');
    // Fastest path, for the usual plain decimals of at most 15 digits: the digits form an exact
    // integer m < 2^53 and 10^f is exact, so m / 10^f is the correctly rounded double, the same
    // value that the general conversion gives.
    std::uint64_t m = 0;
    int digits = 0, fraction = 0;
    while (p < e && is_digit(*p) && digits < 16) m = m * 10 + std::uint64_t(*p++ - '0'), ++digits;
    if (p < e && *p == '.') {
      ++p;
      while (p < e && is_digit(*p) && digits < 16)
        m = m * 10 + std::uint64_t(*p++ - '0'), ++digits, ++fraction;
    }
    if (p == e) {
      if (refill()) continue;  // the number may go on in the bytes not yet read
      break;
    }
    if (digits == 16 || fraction == 0 || is_digit(*p) || *p == '.' || *p == 'e' || *p == 'E') break;
    double value = static_cast<double>(m) / exact_powers_of_ten[fraction];
    if (*b == '-') value = -value;
    note_decimals(fraction);
    number_at_ = pos_;
    pos_ += static_cast<std::size_t>(p - b);
    return static_cast<float>(value);
  }
  for (;;) {
    // Fast path: from_chars finds the number's end itself; the few texts where its idea of a
    // number differs from ours ("7e", out of range) go to the careful path below.
    const char* const b = buf_.data() + pos_;
    const char* const e = buf_.data() + end_;
    const char* p = b + (*b == '+' || *b == '-');
    if (p == e || !(is_digit(*p) || *p == '.')) break;
    double value = 0.0;
    const auto [ptr, ec] = std::from_chars(p, e, value, std::chars_format::general);
    if (ptr == e) {
      if (refill()) continue;
      break;
    }
    if (ec != std::errc() || *ptr == 'e' || *ptr == 'E') break;
    if (*b == '-') value = -value;
    if (std::fabs(value) >= float_overflow) break;
    const real_text t = scan_real(b, ptr);  // rarer forms: integers, exponents, long mantissas
    note_decimals(static_cast<std::int64_t>(t.frac_digits) - t.exponent);
    number_at_ = pos_;
    pos_ += static_cast<std::size_t>(ptr - b);
    return static_cast<float>(value);
  }
  return get_real_carefully();
}

float text_input::get_real_carefully() {
  real_text t = scan_real(buf_.data() + pos_, buf_.data() + end_);
  while (t.cut && refill())  // rare: the number runs to the end of the bytes read so far
    t = scan_real(buf_.data() + pos_, buf_.data() + end_);
  const std::size_t k = t.length;
  // A lone point is no number, "5." is one (as C and most languages read it), "7e" is not.
  if (t.int_digits == 0 && t.frac_digits == 0) return no_number;
  if (t.exponent_mark && t.exponent_digits == 0) return no_number;
  const char* text = buf_.data() + pos_;
  double value = 0.0;
  const auto [ptr, ec] =
      std::from_chars(text + t.int_from, text + k, value, std::chars_format::general);
  if (ec == std::errc::result_out_of_range) {
    const std::string_view digits(text + t.int_from, t.mantissa_to - t.int_from);
    if (overflows(digits, t.int_digits, t.exponent))
      throw_not_number("a number within single precision");
    value = 0.0;  // below the smallest double, so zero in single precision too
  } else if (ec != std::errc() || ptr != text + k) [[unlikely]] {
    return no_number;
  }
  if (text[0] == '-') value = -value;
  if (std::fabs(value) >= float_overflow) throw_not_number("a number within single precision");
  note_decimals(static_cast<std::int64_t>(t.frac_digits) - t.exponent);
  number_at_ = pos_;
  pos_ += k;
  return static_cast<float>(value);
}

void text_input::get_black_run(std::span<char> out, const char_set& skip) {
  // Bytes that end a plain run: those to discard and those that may start a line end.
  std::array<unsigned char, 256> stop{};
  for (std::size_t c = 0; c < 256; ++c)
    stop[c] = skip.contains(static_cast<unsigned char>(c)) ||
              line_break_set.contains(static_cast<unsigned char>(c));
  // With none of the printable ASCII symbols to stop at (the usual white-space sets), eight bytes
  // at a time can be tested by arithmetic instead of eight table lookups.
  bool graphic_plain = true;
  for (std::size_t c = 33; c < 127; ++c) graphic_plain = graphic_plain && !stop[c];
  const std::size_t n = out.size();
  std::size_t k = 0;
  while (k < n) {
    if (pos_ == end_ && !refill()) throw_end("a character");
    const char* b = buf_.data();
    std::size_t p = pos_;
    const std::size_t e = end_;
    while (p < e && k < n) {
      const std::size_t limit = std::min(e - p, n - k);
      std::size_t r = 0;
      // Runs of symbols written together are the common case. The word test stores each word it
      // passes, so that the bytes are read once.
      if (graphic_plain) {
        constexpr std::uint64_t ones = 0x0101010101010101, highs = 0x8080808080808080;
        while (r + 8 <= limit) {
          std::uint64_t w;
          std::memcpy(&w, b + p + r, 8);
          const std::uint64_t below = (w - ones * 33) & ~w & highs;  // some byte below 33
          const std::uint64_t above = ((w + ones) | w) & highs;      // some byte from 127 on
          if (below | above) break;
          std::memcpy(out.data() + k + r, &w, 8);
          r += 8;
        }
      }
      const std::size_t stored = r;
      while (r + 8 <= limit) {
        const auto* q = reinterpret_cast<const unsigned char*>(b + p + r);
        if (stop[q[0]] | stop[q[1]] | stop[q[2]] | stop[q[3]] | stop[q[4]] | stop[q[5]] |
            stop[q[6]] | stop[q[7]])
          break;
        r += 8;
      }
      while (r < limit && !stop[static_cast<unsigned char>(b[p + r])]) ++r;
      std::memcpy(out.data() + k + stored, b + p + stored, r - stored);
      k += r;
      p += r;
      if (k == n || p == e) break;
      const char c = b[p];
      if (skip.contains(c) || c != '\r') {
        ++p;  // discarded, or a line feed or page mark
      } else if (p + 1 == e) {
        break;  // a carriage return whose follower is not read yet: get_char decides below
      } else if (b[p + 1] == '\n') {
        p += 2;
      } else {
        out[k++] = c;
        ++p;
      }
    }
    pos_ = p;
    if (k < n && pos_ + 1 == end_ && buf_[pos_] == '\r') {
      const char c = get_char();
      if (!skip.contains(c)) out[k++] = c;
    }
  }
}

}  // namespace corvin::read

#include "nexus_tokens.hpp"

#include <charconv>

namespace corvin::read::nexus {

namespace {

constexpr char_set punctuation_set("(){}/\\,;:=*\"`<>");
// Blanks: the space and the ASCII control characters but the line feed. Bytes 128..159 are not
// among them: they continue UTF-8 characters in labels.
constexpr char_set blank_set = (char_set::range(0, 32) | char_set("\x7f")) - char_set("\n");

int lower(int c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

}  // namespace

bool token::is(std::string_view keyword) const {
  if (punctuation || quoted || text.size() != keyword.size()) return false;
  for (std::size_t k = 0; k < text.size(); ++k)
    if (lower(static_cast<unsigned char>(text[k])) != lower(static_cast<unsigned char>(keyword[k])))
      return false;
  return true;
}

std::string shown(const token& t) {
  if (t.quoted) {
    std::string s = "'";
    for (const char c : t.text) s += c == '\'' ? std::string("''") : std::string(1, c);
    return s + "'";
  }
  return "'" + t.text + "'";
}

void tokenizer::skip_comment() {
  const std::string start = in_.where();
  int depth = 0;
  for (;;) {
    const int c = in_.peek_char();
    if (c < 0) throw end_of_input_error("a comment that begins at " + start + " is never closed");
    skip_char();
    if (c == '[') ++depth;
    if (c == ']' && --depth == 0) return;
  }
}

void tokenizer::skip_char() { in_.advance(); }

int tokenizer::peek_in_line() {
  for (;;) {
    const int c = in_.peek_char();
    if (c >= 0 && blank_set.contains(static_cast<char>(c))) {
      in_.advance();
    } else if (c == '[') {
      skip_comment();
    } else {
      return c;
    }
  }
}

int tokenizer::peek_black() {
  for (;;) {
    const int c = peek_in_line();
    if (c != '\n') return c;
    in_.advance();
  }
}

bool tokenizer::only_blanks_left() { return peek_black() < 0; }

token tokenizer::next() {
  const int first = peek_black();
  if (first < 0)
    throw end_of_input_error("expected a NEXUS token, found the end of the input (" + in_.where() +
                             ")");
  where_ = in_.where();
  token t;
  if (first == '\'') {
    t.quoted = true;
    in_.advance();
    for (;;) {
      const int c = in_.peek_char();
      if (c < 0)
        throw end_of_input_error("a quoted word that begins at " + where_ + " is never closed");
      skip_char();
      if (c == '\'') {
        if (in_.peek_char() != '\'') return t;
        in_.advance();
      }
      t.text += static_cast<char>(c);
    }
  }
  if (punctuation_set.contains(static_cast<char>(first))) {
    t.punctuation = true;
    t.text = std::string(1, static_cast<char>(first));
    in_.advance();
    return t;
  }
  for (;;) {
    const int c = in_.peek_char();
    if (c < 0 || c == '\n' || c == '\'' || c == '[' || blank_set.contains(static_cast<char>(c)) ||
        punctuation_set.contains(static_cast<char>(c)))
      return t;
    t.text += static_cast<char>(c);
    in_.advance();
  }
}

void tokenizer::unexpected(const token& t, std::string_view wanted) const {
  throw data_error("expected " + std::string(wanted) + ", found " + shown(t) + " (" + where_ + ")");
}

void tokenizer::expect(std::string_view keyword) {
  const token t = next();
  if (!t.is(keyword)) unexpected(t, keyword);
}

void tokenizer::expect(char c) {
  const token t = next();
  if (!t.is(c)) unexpected(t, "'" + std::string(1, c) + "'");
}

int to_count(const token& t, int limit, std::string_view what, const std::string& where) {
  int value = -1;
  const char* b = t.text.data();
  const char* e = b + t.text.size();
  const auto [ptr, ec] = std::from_chars(b, e, value);
  if (t.punctuation || t.text.empty() || ec != std::errc() || ptr != e || value < 0 ||
      value > limit)
    throw data_error("expected " + std::string(what) + " in 0.." + std::to_string(limit) +
                     ", found " + shown(t) + " (" + where + ")");
  return value;
}

}  // namespace corvin::read::nexus

// The tokens of NEXUS text, for the NEXUS readers: words, punctuation and quoted words, with
// bracket comments removed wherever they stand. Keywords compare in any case.
#pragma once

#include <corvin/read.hpp>

#include <string>
#include <string_view>

namespace corvin::read::nexus {

/// One token: a word (quoted or not) or one punctuation character.
struct token {
  std::string text;
  bool punctuation = false;
  bool quoted = false;

  /// True for an unquoted word equal to `keyword` in any case.
  bool is(std::string_view keyword) const;
  /// True for the punctuation character `c`.
  bool is(char c) const { return punctuation && text.size() == 1 && text[0] == c; }
};

/// Reads tokens from a text input. Between tokens, blanks (the ASCII control characters count as
/// blanks), line ends and comments ("[...]",
/// nested) are passed over; a comment also ends the word before it. Punctuation is one of
/// ( ) { } / \ , ; : = * " ` < >; a quote (') starts a quoted word, in which two quotes stand for
/// one. Everything else up to white space, punctuation, a quote or a comment is a word.
///
/// For the rows of matrices, where a line end matters, the character reads below pass over
/// blanks and comments but stop at line ends. Failures are data_error, or end_of_input_error when
/// the input ends inside a comment, a quoted word or before a wanted token; each names the place.
class tokenizer {
 public:
  explicit tokenizer(text_input& in) : in_(in) {}

  /// Passes over blanks, line ends and comments; true when nothing else is left.
  bool only_blanks_left();
  /// The next token; end_of_input_error when nothing is left. where() then names its start.
  token next();
  /// The next token, which must be the unquoted keyword `keyword` (any case); data_error naming
  /// what stands there otherwise.
  void expect(std::string_view keyword);
  /// The next token, which must be the punctuation character `c`.
  void expect(char c);
  /// Passes over blanks, line ends and comments and returns the next character without consuming
  /// it, or -1 at the end.
  int peek_black();
  /// Passes over blanks and comments, not line ends, and returns the next character without
  /// consuming it: '\n' for a line end, -1 at the end.
  int peek_in_line();
  /// Consumes one character (a line end counts as one).
  void skip_char();
  /// Where the token last read by next() began.
  const std::string& where() const { return where_; }
  /// Where the next character stands.
  std::string here() const { return in_.where(); }
  text_input& input() { return in_; }

  /// data_error "expected <wanted>, found <what token shows> (<where it began>)".
  [[noreturn]] void unexpected(const token& t, std::string_view wanted) const;

 private:
  void skip_comment();  // the next character is '['
  text_input& in_;
  std::string where_;
};

/// How a token appears in a message: quoted words in quotes as NEXUS writes them.
std::string shown(const token& t);

/// The text of a word token as a non-negative integer in 0..limit; data_error naming `what`
/// and the place otherwise.
int to_count(const token& t, int limit, std::string_view what, const std::string& where);

}  // namespace corvin::read::nexus

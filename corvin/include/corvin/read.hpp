// The text input layer and the readers of distance matrices, labels and character-matrix headers.
//
// Every reader takes the input it reads from as its first argument and consumes it sequentially;
// readers never open, close or rewind anything, and a reader that fails leaves the input where
// the failure occurred. Reader failures name the input, line and column in their message.
#pragma once

#include <corvin/core.hpp>

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvin::read {

/// The length of the line buffer used to read a whole line (FASTA lines, for instance).
inline constexpr std::size_t max_line_len = 10000;

/// The bytes that may start a line end or a page mark: line feed, form feed, carriage return
/// (a line end only directly before a line feed).
inline constexpr char_set line_break_set{"\n\f\r"};
/// The bytes that may start what the character and number reads pass over: blanks (space, tab),
/// line ends and page marks.
inline constexpr char_set separator_set = char_set(" \t") | line_break_set;

/// A buffered text input over a file descriptor or a string.
///
/// An input that starts with the two bytes of the gzip signature is decompressed as it is read
/// (several compressed members one after another read as one text); compressed data that are
/// corrupt or end early are a data_error naming the input. A UTF-8 byte-order mark at the start
/// of the text is passed over.
///
/// A line end is a line feed, or a carriage return directly followed by a line feed; a carriage
/// return anywhere else is an ordinary control character. A form feed is a page mark, passed over
/// by the character and number reads like a line end. An input whose last line has no line end
/// is read as if it had one.
class text_input {
 public:
  /// Reads from the open descriptor `fd`, which it does not close. `name` names the input in
  /// diagnostics ("file m.phy", "standard input").
  text_input(int fd, std::string name);
  /// Reads from a copy of `data` (compressed or not).
  static text_input from_string(std::string_view data, std::string name = "input");

  /// Opens the file at `path` for reading, named "file <path>" in diagnostics; the input closes
  /// it when destroyed. name_error when it cannot be opened, examined, or is a directory.
  static text_input open(const std::string& path);

  text_input(text_input&&) noexcept = default;
  text_input& operator=(text_input&&) noexcept = default;

  /// True when the next thing in the input is a line end, or nothing is left.
  bool end_of_line() {
    const int c = peek(0);
    return c < 0 || c == '\n' || (c == '\r' && peek(1) == '\n');
  }
  /// The byte k places after the read position (0: the next one), or -1 when the input ends
  /// before it. Line ends are bytes like any other here. Consumes nothing.
  int peek_byte(std::size_t k = 0) { return peek(k); }
  /// True when nothing is left but blanks (space, tab), line ends and page marks. Consumes nothing.
  bool only_blanks_left() { return peek_black() < 0; }
  /// The first character after any blanks, line ends and page marks, or -1 when there is none.
  /// Consumes nothing.
  int peek_black();
  /// The next character; line ends and page marks are passed over, never returned.
  /// end_of_input_error when the input is exhausted.
  char get_char() {
    for (;;) {
      const int c = peek(0);
      if (c < 0) [[unlikely]]
        throw_end("a character");
      if (!line_break_set.contains(static_cast<unsigned char>(c))) [[likely]] {
        ++pos_;
        return static_cast<char>(c);
      }
      if (c != '\r') {
        ++pos_;
      } else if (peek(1) == '\n') {
        pos_ += 2;
      } else {
        ++pos_;
        return '\r';
      }
    }
  }
  /// Discards the rest of the current line and its line end; end_of_input_error when nothing is
  /// left.
  void skip_line();
  /// Reads the current line into `line` (replacing its contents), at most `max` characters, and
  /// returns how many were stored. When the line end comes first it is consumed; when `line`
  /// fills first, the rest of the line stays in the input. end_of_input_error when nothing is left.
  std::size_t get_line(std::string& line, std::size_t max);
  /// Reads the whole current line, however long, and returns how often `c` occurs in it; the
  /// line end is consumed. end_of_input_error when nothing is left.
  std::size_t count_in_line(char c);
  /// Skips blanks, line ends and page marks, then reads the longest text of the form
  /// [+|-]digits as a 32-bit integer. data_error when there are no digits or the value is out
  /// of range; end_of_input_error when the input ends first.
  std::int32_t get_int() {
    if (const std::optional<std::int32_t> v = try_int()) [[likely]]
      return *v;
    throw_not_number("an integer");
  }
  /// Like get_int, but where the text is no integer at all, returns nothing and consumes only
  /// the blanks, so that the caller can say what it expected (see unexpected).
  std::optional<std::int32_t> try_int();
  /// Skips blanks, line ends and page marks, then reads the longest text of the form
  /// [+|-](digits[.[digits]] | .digits)[(E|e)[+|-]digits], converts it in double precision and
  /// rounds it to single precision. data_error for text that is not a complete number or a
  /// value infinite in single precision; end_of_input_error when the input ends first.
  float get_real() {
    const float v = get_real_or_nan();
    if (v != v) [[unlikely]]
      throw_not_number("a number");
    return v;
  }
  /// Like get_real, but where the text is no number at all, returns a NaN (which no number
  /// read gives) and consumes only the blanks, so that the caller can say what it expected
  /// (see unexpected).
  float get_real_or_nan();

  /// The count of digits after the point that marks the coarsest decimal quantum among the reals
  /// read by get_real (and get_real_or_nan) since the last reset_quantum: a real written with d
  /// digits after the point stands for a number within half of 10^-d of it, and one in exponent
  /// form m.ddd·10^e, for 10^(e-d), counted as d - e digits (so an integer counts 0, "2e3" -3).
  /// no_quantum when no real has been read since.
  int coarsest_decimals() const { return coarsest_decimals_; }
  /// Starts the count of coarsest_decimals afresh, or from `decimals` (a count kept earlier).
  void reset_quantum(int decimals = no_quantum) { coarsest_decimals_ = decimals; }
  static constexpr int no_quantum = no_quantum_decimals;

  /// The text at the read position, as a failure message shows it.
  struct found_text {
    std::string_view word;  // up to the next blank or line end, at most 40 bytes; empty at the end
    bool cut = false;       // the word goes on beyond those 40 bytes
    bool starts_line = false;  // the word is the first thing on its line
    bool joined = false;       // the text before the word ends without a blank or line end
  };
  /// The text at the read position; `word` stays valid until the next read.
  found_text found();
  /// "expected <wanted>, found '<text>' (<where>)", for the text at the read position.
  std::string unexpected(std::string_view wanted);

  /// True when nothing at all is left, not even a line end. Consumes nothing.
  bool at_eof() { return peek(0) < 0; }
  /// The next character without consuming it: '\n' for a line end (a carriage return and line
  /// feed included), -1 when nothing is left. A page mark is returned as itself.
  int peek_char() {
    const int c = peek(0);
    return c == '\r' && peek(1) == '\n' ? '\n' : c;
  }
  /// Consumes the next character, a line end counting as one; nothing when nothing is left.
  void advance() {
    const int c = peek(0);
    if (c >= 0) pos_ += c == '\r' && peek(1) == '\n' ? 2 : 1;
  }
  /// True when the next text after blanks, line ends and page marks is `word`, its ASCII letters
  /// in any case, followed by white space or the end of the input. Consumes nothing.
  bool next_word_is(std::string_view word);
  /// Fills `out` with the next characters not in `skip`, exactly as repeated get_char calls that
  /// discard the characters in `skip` would (line ends and page marks are passed over), but a
  /// buffer at a time. end_of_input_error when the input ends first; the characters stored so far
  /// stay.
  void get_black_run(std::span<char> out, const char_set& skip);

  /// Where the next character stands: "<name>, line L, column C".
  std::string where() const { return where_at(pos_); }
  /// The number of the line the next character stands on, counting from 1.
  std::int64_t line_number() const;
  /// Where the number last read by get_int or get_real began.
  std::string where_last_number() const { return where_at(number_at_); }
  const std::string& name() const { return name_; }

 private:
  text_input(std::string name, std::vector<char> data);

  /// The byte at offset k from the read position, or -1 when the input ends before it.
  int peek(std::size_t k) {
    while (pos_ + k >= end_) [[unlikely]] if (!refill()) return -1;
    return static_cast<unsigned char>(buf_[pos_ + k]);
  }
  /// Makes more bytes available after end_, keeping the unread ones; false at the end.
  bool refill();
  /// Appends the next bytes of the text at end_ (the buffer has room); false at the end.
  bool fill();
  /// Appends the next bytes of the source at end_, as they are stored; false at the end.
  bool fill_raw();
  /// Looks at the first bytes: starts decompressing them if they are compressed, passes over a
  /// byte-order mark.
  void prime();
  /// Passes over blanks, line ends and page marks; end_of_input_error when nothing else is left.
  void skip_separators() {
    if (pos_ < end_ && !separator_set.contains(buf_[pos_])) return;
    skip_separators_slowly();
  }
  void skip_separators_slowly();
  float get_real_carefully();
  void note_decimals(std::int64_t decimals) {
    if (decimals < coarsest_decimals_) coarsest_decimals_ = static_cast<int>(decimals);
  }
  [[noreturn]] void throw_not_number(const char* wanted);
  /// Reads one line into `line` (when given) up to `max` characters, counting `counted`.
  std::size_t scan_line(std::string* line, std::size_t max, char counted);
  [[noreturn]] void throw_end(const char* wanted) const;
  std::string where_at(std::size_t at) const;
  void count_lines(std::size_t upto) const;

  std::string name_;
  // A descriptor that open() opened, closed when the input goes; moves with the input.
  struct owned_fd {
    int fd = -1;
    owned_fd() = default;
    explicit owned_fd(int f) : fd(f) {}
    owned_fd(owned_fd&& o) noexcept : fd(o.fd) { o.fd = -1; }
    owned_fd& operator=(owned_fd&& o) noexcept {
      std::swap(fd, o.fd);
      return *this;
    }
    ~owned_fd();
  };

  // The decompression state of a compressed input, or none.
  struct inflater;
  struct inflater_deleter {
    void operator()(inflater* z) const noexcept;
  };

  int fd_ = -1;  // -1: the source is the string given, all in the buffer
  owned_fd owned_;
  std::unique_ptr<inflater, inflater_deleter> inflater_;
  std::vector<char> buf_;
  std::size_t pos_ = 0;        // next unread byte
  std::size_t end_ = 0;        // end of the bytes read
  bool eof_ = false;           // the source is exhausted (and the last line end supplied)
  bool primed_ = false;        // the first bytes have been examined
  char last_dropped_ = '\n';   // the last byte dropped from the buffer; a line feed if none
  std::size_t number_at_ = 0;  // where the last number read began
  int coarsest_decimals_ = no_quantum;

  // Position bookkeeping for diagnostics, counted lazily so that reading pays nothing for it:
  // line feeds in the bytes dropped from the buffer, and in buf_[0, counted_) of the buffer.
  std::int64_t dropped_lines_ = 0;
  std::int64_t dropped_column_ = 0;  // bytes after the last dropped line feed
  mutable std::size_t counted_ = 0;
  mutable std::int64_t counted_lines_ = 0;
  mutable std::size_t line_start_ = 0;  // just after the last line feed counted; 0 if none
};

// ------------------------------------------------------------------ distance matrices
//
// Every reader of distance matrices records on the matrix the coarsest decimal quantum of its
// values off the diagonal as they are written (see text_input::coarsest_decimals and
// fast_dist_mat_type::decimal_quantum): the diagonal, often written "0" beside values with
// decimals, says nothing of theirs.

/// Reads the next matrix header and returns the taxon count n. TAB: the number of tab characters
/// in the very next line (which is consumed whole, however long). Other formats: an integer,
/// then the rest of its line is skipped. data_error for text that is not a number, range_error
/// for n outside 1..5000, end_of_input_error when the input ends.
int read_dist_header(text_input& in, dist_format_type format);

/// Fills the labels and the n * n distances of `m` (created with n from read_dist_header), row by
/// row: per row a label, n values, then the rest of the line is skipped. range_error for a
/// negative value, data_error for text that is not a number, end_of_input_error when the input
/// ends. Records on `m` the coarsest decimal quantum of the values off the diagonal (see
/// text_input::coarsest_decimals and fast_dist_mat_type::decimal_quantum). Nothing is rolled back
/// on failure.
void read_fast_dist_mat(text_input& in, dist_format_type format, fast_dist_mat_type& m);

/// The same for the two-dimensional matrix type.
void read_dist_mat(text_input& in, dist_format_type format, dist_mat_type& m);

/// The label format that a distance-matrix format implies.
label_format_type label_format(dist_format_type format);

// ------------------------------------------------------------------ labels and tokens

/// Reads the next taxon label: PHYLIP, exactly the next 10 characters (line ends passed over);
/// EXTENDED_PHYLIP, get_word(whitespace); COMMENTED_PHYLIP, the same, then one more word is
/// skipped; TAB_SEPARATED, get_word(controlchr). Labels are never cut inside a UTF-8 character.
std::string read_label(text_input& in, label_format_type format);

/// Whether the label reader, separating words by `set`, reads `label` back whole: it is not empty
/// and none of its bytes lies in `set`, but for the continuation bytes of UTF-8 characters
/// (the label reader keeps those, so that codes 128..159 inside a character do not cut a label).
bool is_label_word(std::string_view label, const char_set& set);

/// Passes over characters of `set` (and line ends), then collects characters not in `set` until
/// one in `set` (consumed) or the end of the line (not consumed).
std::string get_word(text_input& in, const char_set& set);
/// Reads the next word like get_word and discards it.
void skip_word(text_input& in, const char_set& set);
/// Reads characters (line ends passed over), discarding those in `set`; returns the first one
/// not in it.
char get_black(text_input& in, const char_set& set);
/// Appends to `target` every character of `item` that is not in `set`.
void append_black(std::string& target, std::string_view item, const char_set& set);
/// The characters of `item` that are not in `set`.
std::string black_only(std::string_view item, const char_set& set);

/// Taxon and character counts of a character-matrix header.
struct char_mat_header {
  int ntax;
  int nchar;
};
/// Reads a character-matrix header: ntax (1..5000) and nchar (1..1048576), then skips the rest
/// of the line. range_error for a count out of range.
char_mat_header read_header(text_input& in);

// ------------------------------------------------------------------ character data

/// Fills the labels and the values of `mat` (created with the ntax and nchar of read_header and
/// the wanted kind), row by row: a label in the label format that `format` implies, nchar values,
/// then the rest of the line is skipped. QUANT values are reals, CNTCH values integers (range_error
/// for a negative one), DISCR values single characters not in `whitespace`, stored as read. The
/// values of a row may run over line ends. data_error for text that is not a number,
/// end_of_input_error when the input ends; rows and cells read before a failure keep their new
/// contents.
void read_char_mat(text_input& in, char_format_type format, char_mat_type& mat);

/// The label format that a character-matrix format implies.
label_format_type label_format(char_format_type format);

/// What of a FASTA header line names its sequence.
enum class fasta_label_type {
  FIRST_WORD,  ///< the first word after ">" (the identifier; a description after it is dropped)
  WHOLE_LINE   ///< everything after ">", without leading and trailing white space
};

/// Reads FASTA text to the end of the input and appends one sequence per record to `seqs`. A
/// line starting with ">" starts a record and names it as `labels` says. Every other line,
/// including lines before the first header, adds its characters to the record's data; white
/// space is removed and "." becomes "-". Letters (nucleotides, amino acids, ambiguity codes, in
/// any case) and "-?*" are kept as written. At the end the pending record is always appended, so
/// an input without any header gives one sequence with an empty label. A corvin::error naming
/// the character, the sequence and its line and column for any other character; data_error for
/// a name already in `seqs` or read before; full_container_error beyond 5000 sequences. Records
/// finished before a failure stay appended.
void read_fasta(text_input& in, sequence_vecs& seqs,
                fasta_label_type labels = fasta_label_type::FIRST_WORD);

// ------------------------------------------------------------------ NEXUS

/// True when the first word of the rest of `in` is "#NEXUS", in any case. Consumes nothing.
bool starts_nexus(text_input& in);

/// The kinds of NEXUS blocks whose data the library reads.
enum class nexus_block_type { NONE, DISTANCES, CHARACTERS };

/// A reader of NEXUS text, block by block. Words are compared in any case; labels may be quoted
/// ('...' with '' for a quote); comments in brackets may stand anywhere. The labels of the last
/// TAXA block serve the blocks after it; every block other than TAXA, DISTANCES, DATA and
/// CHARACTERS is passed over. Failures are data_error (range_error for a count or a distance
/// out of range, end_of_input_error when the input ends inside a block), each naming the place.
class nexus_reader {
 public:
  /// Reads the "#NEXUS" that starts the input; data_error naming what stands there otherwise.
  explicit nexus_reader(text_input& in);
  ~nexus_reader();
  nexus_reader(nexus_reader&&) noexcept;

  /// Passes over blocks up to the start of the next DISTANCES, DATA or CHARACTERS block and
  /// returns its kind, or NONE when nothing but blanks and comments is left. A block found by an
  /// earlier call and not read is passed over first.
  nexus_block_type next_block();
  /// Reads the DISTANCES block that next_block found, to its END, and returns its matrix: the
  /// FORMAT's TRIANGLE (LOWER, the default, UPPER or BOTH), [NO]DIAGONAL, LABELS (also
  /// LABELS=LEFT) or NOLABELS, MISSING= and INTERLEAVE, with the taxa of DIMENSIONS NTAX=
  /// (NEWTAXA), TAXLABELS or the TAXA block. A triangle is mirrored; its diagonal values must be
  /// 0. A missing value is a data_error naming both taxa. use_error without such a block. The
  /// matrix records the coarsest decimal quantum of its values off the diagonal.
  fast_dist_mat_access read_distances();
  /// Reads the DATA or CHARACTERS block that next_block found, to its END, and appends one
  /// sequence per taxon, in the order of the taxa: MATRIX rows, sequential or INTERLEAVE, with
  /// MISSING= (stored as '?'), GAP= (stored as '-'), MATCHCHAR= (the first taxon's character),
  /// a state set in braces or parentheses stored as '?', '.' as '-', letters and "-?*" as
  /// written. data_error for any other character and for a sequence whose length is not NCHAR.
  void read_characters(sequence_vecs& seqs);
  /// The matrix of the next DISTANCES block, other blocks passed over; nullptr at the end.
  fast_dist_mat_access next_distances();

 private:
  struct state;
  std::unique_ptr<state> state_;
};

/// Reads NEXUS text up to the end of its first DATA or CHARACTERS block and appends that
/// block's sequences as nexus_reader::read_characters does; data_error when there is none.
void read_nexus_alignment(text_input& in, sequence_vecs& seqs);

// ------------------------------------------------------------------ alignments

/// Reads a PHYLIP alignment: a header of the taxon count (1..5000) and the sequence length, then
/// the rows, sequential (each name followed by its whole sequence, over as many lines as it
/// takes) or interleaved (a first block of name lines, then blocks of sequence lines in the same
/// order). A name is the first word of its line, or its first 10 characters (blanks at their end
/// removed) where only that reading fits the sequence length. White space inside sequences is
/// passed over, '.' is stored as '-'; letters and "-?*" are stored as written. Reads the
/// alignment's lines and nothing after them. data_error naming the place for another character,
/// a sequence longer or shorter than the header says (the first such sequence and its length),
/// a repeated name; range_error for a count out of range.
void read_phylip_alignment(text_input& in, sequence_vecs& seqs);

/// True when every sequence's data is as long as the first's. empty_container_error for an empty
/// vector, range_error when the first sequence's data is empty.
bool is_aligned(const sequence_vecs& seqs);

// ------------------------------------------------------------------ other shapes of distance
// matrices
//
// Every reader below reads values as the square readers do (get_real: finite, range_error when
// negative) and refuses a missing value (NA, nan, ?, - or, in CSV, an empty cell) with a
// data_error naming the two taxa and the place; the square readers refuse missing values the
// same way.

/// Fills `m` (created with n from read_dist_header in any format but TAB) from the rows of a
/// lower-triangular matrix: per row a label in `labels_as`, then the values left of the diagonal,
/// or those up to and including it. Row 1 decides: a value after its label on the same line means
/// every row holds its diagonal. The values of a row may run over line ends; after a row's last
/// value the rest of its line is skipped. A PHYLIP label is the next 10 characters or, when the
/// line ends first, those before the line end, padded with blanks to 10. Each value is stored in
/// both triangles; the diagonal stays 0. data_error for a diagonal value other than 0 (naming the
/// row) or text that is not a number, range_error for a negative value, end_error when the input
/// ends. Nothing is rolled back on failure.
void read_lower_dist_mat(text_input& in, label_format_type labels_as, fast_dist_mat_type& m);
void read_lower_dist_mat(text_input& in, label_format_type labels_as, dist_mat_type& m);

/// Reads the header line of a comma-separated matrix and returns its labels: the cells after the
/// first, which is empty or a heading for the row labels. Cells follow RFC 4180: a cell in double
/// quotes may hold commas and "" for a quote, but no line end; blanks around a cell are dropped;
/// a line ends in LF or CR LF. data_error for an empty label or a broken quote, range_error for
/// a taxon count outside 1..5000, end_error when the input ends.
tax_lab_type read_csv_header(text_input& in);

/// Fills `m` (created with n = header.size()) from the rows that follow the header: the labels are
/// the header's; per row a label cell, which must equal the header's label at that place (rows
/// come in the header's order), and n value cells. index_error when the sizes differ. data_error
/// for a row label that differs from the header's, a row of more or fewer cells, or text that is
/// not a number; range_error for a negative value; end_error when the input ends. Nothing is rolled
/// back on failure.
void read_csv_dist_mat(text_input& in, const tax_lab_type& header, fast_dist_mat_type& m);
void read_csv_dist_mat(text_input& in, const tax_lab_type& header, dist_mat_type& m);

/// Reads a list of pairs to the end of the input: one pair per line, "label1 label2 distance",
/// further fields ignored. The fields are separated by tabs when the first line holds one, else by
/// commas when it holds one (cells as in read_csv_header), else by runs of blanks. A first line
/// whose third field is not a number is a header and skipped; empty lines are skipped. The taxa
/// come in the order of their first appearance; each unordered pair is given once, or both ways
/// with equal values; a taxon paired with itself only at distance 0; the diagonal is 0.
/// data_error for a pair given twice one way, both ways with different values, a self pair other
/// than 0, a pair never given (naming both labels), a line of fewer than three fields, text that
/// is not a number, an input without pairs; range_error for a negative value or more than 5000
/// taxa.
dist_mat_type read_pair_list(text_input& in);

/// The pair of a square matrix whose two triangles disagree most.
struct asymmetry_type {
  float difference = 0.0f;  ///< |D(i, j) - D(j, i)|, 0 when the triangles agree
  int i = -1;               ///< row of the upper-triangle cell (i < j), -1 when they agree
  int j = -1;
};
/// Among the pairs whose D(i, j) and D(j, i) differ by more than a rounding (more than 1e-5 of the
/// larger of the two, a unit in the sixth significant digit), the one of the largest difference;
/// the first in row order among equals.
asymmetry_type largest_asymmetry(const fast_dist_mat_type& m);

}  // namespace corvin::read

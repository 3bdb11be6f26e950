#include <corvin/read.hpp>

#include "../support/failure.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace corvin;
using read::text_input;

struct Matrix {
  std::vector<std::string> labels;
  std::vector<float> cells;
};

// Reads every matrix of `text` the way the program does: until the end test says done.
std::vector<Matrix> read_all(const std::string& text, dist_format_type format) {
  auto in = text_input::from_string(text);
  std::vector<Matrix> out;
  while (!in.only_blanks_left()) {
    const int n = read::read_dist_header(in, format);
    fast_dist_mat_type m(n, std::int64_t{n} * n);
    read::read_fast_dist_mat(in, format, m);
    Matrix got{{m.labels().begin(), m.labels().end()}, {}};
    for (std::int64_t k = 0; k < m.ncells(); ++k) got.cells.push_back(m.values()[std::size_t(k)]);
    out.push_back(got);
  }
  return out;
}

const std::vector<float> three = {0, 1, 2, 1, 0, 3, 2, 3, 0};

TEST(ReadDistMat, Formats) {
  using F = dist_format_type;
  struct Case {
    const char* about;
    F format;
    std::string text;
    std::vector<std::string> labels;
  };
  const Case cases[] = {
      {"extended", F::EXTENDED_PHYLIP, "3\nalpha 0 1 2\nb 1 0 3\nc 2 3 0\n", {"alpha", "b", "c"}},
      {"nexus read as extended", F::NEXUS, "3\na 0 1 2\nb 1 0 3\nc 2 3 0\n", {"a", "b", "c"}},
      {"rows wrapped, label alone",
       F::EXTENDED_PHYLIP,
       "3\na\n0 1\n2\nb 1 0 3\n\nc 2 3 0\n",
       {"a", "b", "c"}},
      {"extra values and comments ignored",
       F::EXTENDED_PHYLIP,
       "3 taxa\na 0 1 2 9 -1 x\nb 1 0 3# c\nc 2 3 0 nan\n",
       {"a", "b", "c"}},
      {"no final line end", F::EXTENDED_PHYLIP, "3\na 0 1 2\nb 1 0 3\nc 2 3 0", {"a", "b", "c"}},
      {"CR LF, wrapped",
       F::EXTENDED_PHYLIP,
       "3\r\na 0 1\r\n 2\r\nb\r\n1 0 3\r\nc 2 3 0\r\n",
       {"a", "b", "c"}},
      {"control characters around labels",
       F::EXTENDED_PHYLIP,
       "3\n\x01\x7f"
       "a\x02 0 1 2\n\x85"
       "b 1 0 3\n\fc 2 3 0\n",
       {"a", "b", "c"}},
      {"phylip padded",
       F::PHYLIP,
       "3\nA         0 1 2\nB  x      1 0 3\nC\t        2 3 0\n",
       {"A         ", "B  x      ", "C\t        "}},
      {"phylip label over a CR LF line end",
       F::PHYLIP,
       "3\r\nab\r\ncdefghij0 1 2\r\n"
       "0123456789 1 0 3\r\nc         2 3 0\r\n",
       {"abcdefghij", "0123456789", "c         "}},
      {"tab",
       F::TAB,
       "\ta\tb c\t c\na\t0\t1\t2\nb c\t1 0\t\t3\n c \t2\t3\t0\n",
       {"a", "b c", " c "}},
      {"tab CR LF",
       F::TAB,
       "\ta\tb\tc\r\na\t0\t1\t2\r\nb\t1\t0\t3\r\nc\t2\t3\t0\r\n",
       {"a", "b", "c"}},
  };
  for (const auto& c : cases) {
    std::vector<Matrix> got;
    ASSERT_NO_THROW(got = read_all(c.text, c.format)) << c.about;
    ASSERT_EQ(got.size(), 1u) << c.about;
    EXPECT_EQ(got[0].labels, c.labels) << c.about;
    EXPECT_EQ(got[0].cells, three) << c.about;
  }
}

TEST(ReadDistMat, UnpaddedPhylipLabelsTakeTheValues) {
  auto in = text_input::from_string("3\nA 0 1 2 9 9 9\nB 1 0 3\nC 2 3 0\n");
  fast_dist_mat_type m(3, 9);
  EXPECT_EQ(read::read_dist_header(in, dist_format_type::PHYLIP), 3);
  EXPECT_THROW(read::read_fast_dist_mat(in, dist_format_type::PHYLIP, m), data_error);
  EXPECT_EQ(m.labels()[0], "A 0 1 2 9 ");  // nothing read before the failure is rolled back
  EXPECT_EQ(m.at(0, 1), 9.0f);
}

TEST(ReadDistMat, SeveralMatricesAndTheEndTest) {
  using F = dist_format_type;
  const std::string m1 = "1\nx 0\n";
  const std::string t1 = "\tx\nx\t0\n";
  struct Case {
    const char* about;
    F format;
    std::string text;
    std::size_t matrices;
  };
  const Case cases[] = {
      {"empty", F::EXTENDED_PHYLIP, "", 0},
      {"blanks only", F::EXTENDED_PHYLIP, " \t \n\n\f  ", 0},
      {"two, with empty lines between and after", F::EXTENDED_PHYLIP,
       m1 + "\n \n" + m1 + "\n\n\f\n  ", 2},
      {"phylip", F::PHYLIP, "1\nx         0\n\n1\ny         0\r\n\r\n", 2},
      {"tab, back to back, trailing blank lines", F::TAB, t1 + t1 + "\n\t \n", 2},
  };
  for (const auto& c : cases) {
    std::vector<Matrix> got;
    ASSERT_NO_THROW(got = read_all(c.text, c.format)) << c.about;
    EXPECT_EQ(got.size(), c.matrices) << c.about;
  }
}

TEST(ReadDistMat, TabHeaderCountsTheWholeLine) {
  std::string header;
  for (int i = 0; i < 3; ++i) header += "\t" + std::string(6000, 'a' + char(i));
  const auto got = read_all(header + "\nx\t0 1 2\ny\t1 0 3\nz\t2 3 0\n", dist_format_type::TAB);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].labels, (std::vector<std::string>{"x", "y", "z"}));
}

TEST(ReadDistMat, Failures) {
  using F = dist_format_type;
  struct Case {
    const char* about;
    F format;
    std::string text;
    std::string kind;
    const char* where;  // the place named in the message
  };
  const Case cases[] = {
      {"header not a number", F::EXTENDED_PHYLIP, "abc\n", "data", "line 1, column 1"},
      {"header zero", F::EXTENDED_PHYLIP, "0\n", "range", "line 1"},
      {"header 5001", F::PHYLIP, "5001\n", "range", "line 1"},
      {"header negative", F::EXTENDED_PHYLIP, "-3\n", "range", "line 1"},
      {"header beyond 32 bits", F::EXTENDED_PHYLIP, "4294967296\n", "data", "line 1"},
      {"tab header without tabs", F::TAB, "3\n", "range", "line 1"},
      {"tab empty line before header", F::TAB, "\n\ta\na\t0\n", "range", "line 1"},
      {"negative distance", F::EXTENDED_PHYLIP, "2\na 0 -1\nb 1 0\n", "range", "line 2, column 5"},
      {"negative below the diagonal", F::EXTENDED_PHYLIP, "2\na 0 1\nb -1 0\n", "range", "line 3"},
      {"letters mid row", F::EXTENDED_PHYLIP, "2\na 0 x\nb 1 0\n", "data", "line 2, column 5"},
      {"short row", F::EXTENDED_PHYLIP, "2\na 0\nb 1 0\n", "data", "line 3, column 1"},
      {"beyond single precision", F::EXTENDED_PHYLIP, "2\na 0 1e39\nb 1 0\n", "data", "line 2"},
      {"minus beyond single precision", F::EXTENDED_PHYLIP, "2\na 0 -1e39\nb 1 0\n", "data",
       "line 2"},
      {"lone CR inside a row", F::EXTENDED_PHYLIP, "2\na 0\r1\nb 1 0\n", "data",
       "line 2, column 4"},
      {"CR-only line ends", F::EXTENDED_PHYLIP, "2\ra 0 1\rb 1 0\r", "end", "line 2"},
      {"end inside a row", F::EXTENDED_PHYLIP, "2\na 0 1\nb 1", "end", "line 4"},
      {"header then end", F::EXTENDED_PHYLIP, "2\n", "end", "line 2"},
      {"header without line end", F::EXTENDED_PHYLIP, "2", "end", "line 2"},
      {"tab row without a tab", F::TAB, "\ta\tb\na 0 1\nb 1 0\n", "data", "line 3"},
  };
  for (const auto& c : cases) {
    const auto f = corvin::testing::failure_of([&] { read_all(c.text, c.format); });
    EXPECT_EQ(f.kind, c.kind) << c.about << ": " << f.message;
    EXPECT_NE(f.message.find(c.where), std::string::npos) << f.message;
  }
}

// Where the text found suggests another format or a fault of a common kind, the message says so;
// a format the reader cannot read is named by the error's hint, for a program to name its option.
TEST(ReadDistMat, FailuresSayWhatTheTextSuggests) {
  using H = format_hint_type;
  struct Case {
    std::string text;
    std::optional<H> hint;
    const char* ending;  // of the message
  };
  const Case cases[] = {
      {"3\nNo301\nNo304 1\nNo305 2 3\n", H::LOWER_TRIANGLE,
       "found 'No304' (input, line 3, column 1); rows of a lower-triangular matrix?"},
      {"3\na 0\nb 1 0\nc 2 3 0\n", H::LOWER_TRIANGLE,
       "(input, line 3, column 1); rows of a lower-triangular matrix?"},
      {",a,b\na,0,1\nb,1,0\n", H::COMMA_SEPARATED,
       "found ',a,b' (input, line 1, column 1); comma-separated values?"},
      {"2\na 0 ,1\nb 1 0\n", H::COMMA_SEPARATED,
       "found ',1' (input, line 2, column 5); comma-separated values?"},
      {">s1\nACGT\n", H::FASTA, "found '>s1' (input, line 1, column 1); FASTA sequences?"},
      {"2\na 0 0,25\nb 0,25 0\n", std::nullopt,
       "found ',25' (input, line 3, column 4); a decimal comma? numbers take a decimal point"},
      {"3\na 0 NA 1\nb 1 0 1\nc 1 1 0\n", std::nullopt,
       "found 'NA' (input, line 2, column 5); a missing distance in row 'a', column 2: every pair "
       "needs a value"},
      {"3\na 0 1 1\nb 1 0 1\nc ? 1 0\n", std::nullopt,
       "found '?' (input, line 4, column 3); a missing distance for the pair 'c' and 'a': every "
       "pair needs a value"},
      {"2\na 0 x1\nb 1 0\n", std::nullopt,
       "expected a number, found 'x1' (input, line 2, column 5)"},
  };
  for (const auto& c : cases) {
    std::optional<H> hint;
    std::string what;
    try {
      read_all(c.text, dist_format_type::EXTENDED_PHYLIP);
      ADD_FAILURE() << c.text << ": no failure";
    } catch (const format_hint_error& e) {
      hint = e.hint;
      what = e.what();
    } catch (const error& e) {
      what = e.what();
    }
    EXPECT_EQ(hint, c.hint) << what;
    const std::string ending = c.ending;
    EXPECT_EQ(what.substr(what.size() - std::min(what.size(), ending.size())), ending) << c.text;
  }
}

TEST(ReadDistMat, TwoDimensionalMatrixReadsTheSame) {
  auto in = text_input::from_string("3\na 0 1 2\nb 1 0 3\nc 2 3 0\n");
  const int n = read::read_dist_header(in, dist_format_type::EXTENDED_PHYLIP);
  dist_mat_type m(n);
  read::read_dist_mat(in, dist_format_type::EXTENDED_PHYLIP, m);
  EXPECT_EQ(m.labels()[2], "c");
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_EQ(m.at(i, j), three[std::size_t(i * 3 + j)]);
}

// The quantum of the values off the diagonal, the coarsest where rows differ.
TEST(ReadDistMat, RecordsTheCoarsestDecimalQuantum) {
  struct Case {
    std::string text;
    double quantum;
  };
  const Case cases[] = {
      {"3\na 0 1 2\nb 1 0 3\nc 2 3 0\n", 1.0},
      {"2\na 0 0.125\nb 0.125 0\n", 0.001},  // a diagonal written "0" does not count
      {"2\na 0.0 1.5e-3\nb 1.5e-3 0.0\n", 1e-4},
      {"3\na 0 0.125 0.25\nb 0.125 0 0.5\nc 0.25 0.5 0\n", 0.1},
      {"3\na 0.000000 0.125000 2.5e-1\nb 0.125000 0.000000 0.500000\nc 0.250000 0.5e0 0\n", 0.1},
  };
  const auto format = dist_format_type::EXTENDED_PHYLIP;
  for (const auto& c : cases) {
    auto in = text_input::from_string(c.text);
    fast_dist_mat_type m(read::read_dist_header(in, format));
    read::read_fast_dist_mat(in, format, m);
    EXPECT_DOUBLE_EQ(m.decimal_quantum(), c.quantum) << c.text;
    auto again = text_input::from_string(c.text);
    dist_mat_type d(read::read_dist_header(again, format));
    read::read_dist_mat(again, format, d);
    EXPECT_DOUBLE_EQ(d.decimal_quantum(), c.quantum) << c.text;
  }
  // Unknown for a matrix that no reader filled, or whose only value is its diagonal; the
  // quantum takes no part in equality.
  fast_dist_mat_type built(2);
  EXPECT_TRUE(std::isnan(built.decimal_quantum()));
  auto in = text_input::from_string("1\na 0.5\n2\na 0 1\nb 1 0\n");
  fast_dist_mat_type one(read::read_dist_header(in, format));
  read::read_fast_dist_mat(in, format, one);
  EXPECT_TRUE(std::isnan(one.decimal_quantum()));
  fast_dist_mat_type two(read::read_dist_header(in, format));
  read::read_fast_dist_mat(in, format, two);
  built.set_label(0, "a");
  built.set_label(1, "b");
  built.set(0, 1, 1.0f);
  built.set(1, 0, 1.0f);
  EXPECT_EQ(two, built);
  EXPECT_EQ(two.decimal_quantum(), 1.0);
}

TEST(ReadLabel, Formats) {
  using L = label_format_type;
  struct Case {
    L format;
    std::string text;
    std::string label;
    char next;  // first character left
  };
  const Case cases[] = {
      {L::PHYLIP, "ab\ncdefghijk", "abcdefghij", 'k'},
      {L::EXTENDED_PHYLIP, "\n\n  \tname rest", "name", 'r'},
      {L::EXTENDED_PHYLIP, "\xE9t\xE9\xA0x\n7", "\xE9t\xE9\xA0x",
       '7'},  // Latin-1 and no-break space
      {L::COMMENTED_PHYLIP, "name [comment] 5", "name", '5'},
      {L::TAB_SEPARATED, "  two words \t5", "  two words ", '5'},
      {L::TAB_SEPARATED, "label\r\n5", "label", '5'},
      // UTF-8 characters whose continuation bytes lie in 128..159 stay whole; those bytes still
      // separate where they continue no character.
      {L::EXTENDED_PHYLIP, "\xE6\x97\xA5\xE6\x9C\xAC\xE2\x80\x94x 5",
       "\xE6\x97\xA5\xE6\x9C\xAC\xE2\x80\x94x", '5'},
      {L::EXTENDED_PHYLIP, "\x85y\x85z", "y", 'z'},
      {L::EXTENDED_PHYLIP, "\xC4\x81\xC4 5", "\xC4\x81\xC4", '5'},
      {L::TAB_SEPARATED, "\xC4\x81 b\t5", "\xC4\x81 b", '5'},
      {L::COMMENTED_PHYLIP, "\xE2\x80\x94 [c] 5", "\xE2\x80\x94", '5'},
  };
  for (const auto& c : cases) {
    auto in = text_input::from_string(c.text);
    EXPECT_EQ(read::read_label(in, c.format), c.label) << c.text;
    EXPECT_EQ(in.get_char(), c.next) << c.text;
  }
}

TEST(Tokens, WordsAndBlacks) {
  auto in = text_input::from_string("  one,two\nthree\n\n  x");
  EXPECT_EQ(read::get_word(in, char_set(" ,")), "one");
  read::skip_word(in, char_set(" ,"));  // two: ends at its line end, not consumed
  EXPECT_TRUE(in.end_of_line());
  EXPECT_EQ(read::get_word(in, char_set(" ")), "three");
  EXPECT_EQ(read::get_black(in, whitespace), 'x');
  EXPECT_THROW(read::get_word(in, whitespace), end_of_input_error);

  std::string target = ">";
  read::append_black(target, " a c\tg ", whitespace);
  EXPECT_EQ(target, ">acg");
  EXPECT_EQ(read::black_only("a-c-g", char_set("-")), "acg");
}

TEST(Tokens, CharacterMatrixHeader) {
  auto in = text_input::from_string("  5 1048576 rest\nnext");
  const auto h = read::read_header(in);
  EXPECT_EQ(h.ntax, 5);
  EXPECT_EQ(h.nchar, 1048576);
  EXPECT_EQ(in.get_char(), 'n');
  for (const char* bad : {"0 5\n", "5001 5\n", "5 0\n", "5 1048577\n", "-1 3\n"}) {
    auto b = text_input::from_string(bad);
    EXPECT_THROW(read::read_header(b), range_error) << bad;
  }
  auto d = text_input::from_string("5 x\n");
  EXPECT_THROW(read::read_header(d), data_error);
}

}  // namespace

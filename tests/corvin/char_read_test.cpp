#include <corvin/read.hpp>

#include "../support/failure.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace corvin;
using namespace corvin::read;

// Reads the header and the body of `text` into a matrix of `kind`.
char_mat_type read_all(const std::string& text, matrix_type kind,
                       char_format_type format = char_format_type::EXTENDED_PHYLIP) {
  text_input in = text_input::from_string(text);
  const auto [ntax, nchar] = read_header(in);
  char_mat_type m(ntax, nchar, kind);
  read_char_mat(in, format, m);
  return m;
}

std::string symbols(const char_mat_type& m, int i) {
  const auto r = m.discr_row(i);
  return std::string(r.begin(), r.end());
}

TEST(CharRead, DiscreteSymbolsTogetherOrApartAndAcrossLines) {
  const char_mat_type m = read_all("3 4\n"
                                   "alpha acgt and then comments\n"
                                   "beta  a c\tG\r\n"
                                   "  T ignored\n"
                                   "gamma\n"
                                   "-?.N\n",
                                   matrix_type::DISCR);
  EXPECT_EQ(m.labels()[0], "alpha");
  EXPECT_EQ(m.labels()[1], "beta");
  EXPECT_EQ(m.labels()[2], "gamma");
  EXPECT_EQ(symbols(m, 0), "acgt");
  EXPECT_EQ(symbols(m, 1), "acGT");  // case kept
  EXPECT_EQ(symbols(m, 2), "-?.N");  // gap and missing-data symbols stored as they are
}

TEST(CharRead, QuantitativeValues) {
  const char_mat_type m = read_all("2 3\n"
                                   "a -1.5 0.25 3e2 rest\n"
                                   "b 1.0000000596046448\n"
                                   " +7 -0\n",
                                   matrix_type::QUANT);
  EXPECT_EQ(m.quant(0, 0), -1.5f);
  EXPECT_EQ(m.quant(0, 1), 0.25f);
  EXPECT_EQ(m.quant(0, 2), 300.0f);
  EXPECT_EQ(m.quant(1, 0), 1.0f);  // rounded once, from the decimal text
  EXPECT_EQ(m.quant(1, 1), 7.0f);
  EXPECT_EQ(m.quant(1, 2), 0.0f);
}

TEST(CharRead, Counts) {
  const char_mat_type m = read_all("2 2\nx 0 12 junk\ny 2147483647\n3\n", matrix_type::CNTCH);
  EXPECT_EQ(m.count(0, 0), 0);
  EXPECT_EQ(m.count(0, 1), 12);
  EXPECT_EQ(m.count(1, 0), 2147483647);
  EXPECT_EQ(m.count(1, 1), 3);
}

TEST(CharRead, LabelFormats) {
  struct row {
    char_format_type format;
    std::string body;
    std::string label;
  };
  for (const row& r : std::vector<row>{
           {char_format_type::PHYLIP, "Homo sapieac\n", "Homo sapie"},
           {char_format_type::EXTENDED_PHYLIP, "Homo_sapiens ac\n", "Homo_sapiens"},
           {char_format_type::NEXUS, "Homo_sapiens ac\n", "Homo_sapiens"},
           {char_format_type::NEXUS_ENCLOSED, "Homo_sapiens ac\n", "Homo_sapiens"},
           {char_format_type::COMMENTED_PHYLIP, "Homo [note] ac\n", "Homo"},
       }) {
    const char_mat_type m = read_all("1 2\n" + r.body, matrix_type::DISCR, r.format);
    EXPECT_EQ(m.labels()[0], r.label) << image(r.format);
    EXPECT_EQ(symbols(m, 0), "ac") << image(r.format);
  }
  EXPECT_EQ(label_format(char_format_type::NEXUS_ENCLOSED), label_format_type::EXTENDED_PHYLIP);
}

TEST(CharRead, FailuresKeepWhatWasRead) {
  struct row {
    matrix_type kind;
    std::string body;  // for a 2 x 2 matrix
    const char* error;
  };
  for (const row& r : std::vector<row>{
           {matrix_type::CNTCH, "a 1 2\nb 3 -4\n", "range"},
           {matrix_type::CNTCH, "a 1 2\nb 3 x\n", "data"},
           {matrix_type::QUANT, "a 1 2\nb 3 ?\n", "data"},
           {matrix_type::QUANT, "a 1 2\nb 3\n", "end"},
           {matrix_type::DISCR, "a 1 2\nb 3\n", "end"},
       }) {
    text_input in = text_input::from_string(r.body);
    char_mat_type m(2, 2, r.kind);
    const char_mat_type fresh = m;
    EXPECT_EQ(corvin::testing::failure_kind(
                  [&] { read_char_mat(in, char_format_type::EXTENDED_PHYLIP, m); }),
              r.error)
        << r.body;
    EXPECT_EQ(m.labels()[0], "a");
    EXPECT_EQ(m.labels()[1], "b");
    switch (r.kind) {
      case matrix_type::CNTCH:
        EXPECT_EQ(m.count(1, 0), 3);
        EXPECT_EQ(m.count(1, 1), fresh.count(1, 1));  // the failed cell is unchanged
        break;
      case matrix_type::QUANT: EXPECT_EQ(m.quant(1, 0), 3.0f); break;
      case matrix_type::DISCR: EXPECT_EQ(m.discr(1, 0), '3'); break;
    }
  }
}

// get_black_run must deliver what get_char does, also where line ends straddle the refills of a
// descriptor input.
TEST(CharRead, BlackRunMatchesCharacterReads) {
  std::string text;
  const char* pieces[] = {"acgt", " ", "\r\n", "\r", "\f", "NN", "\t", "\n", "-", "\r\r\n"};
  for (std::size_t k = 0; text.size() < 700000; ++k) text += pieces[(k * 7 + k / 3) % 10];
  FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(std::fwrite(text.data(), 1, text.size(), f), text.size());
  std::fflush(f);
  // A carriage return on its own is a symbol for both sets; the second one also drops a symbol.
  for (const char_set& skip : {char_set(" \t"), char_set(" -")}) {
    std::vector<char> expected;
    {
      text_input in = text_input::from_string(text);
      while (!in.only_blanks_left()) {
        const char c = in.get_char();
        if (!skip.contains(c)) expected.push_back(c);
      }
    }
    ASSERT_GT(expected.size(), 300000u);
    for (std::size_t chunk : {std::size_t{3}, std::size_t{977}, std::size_t{100000}}) {
      ASSERT_EQ(::lseek(fileno(f), 0, SEEK_SET), 0);
      text_input in(fileno(f), "temp");
      std::vector<char> got(expected.size());
      for (std::size_t k = 0; k < got.size(); k += chunk)
        in.get_black_run(std::span<char>(got).subspan(k, std::min(chunk, got.size() - k)), skip);
      EXPECT_EQ(got, expected) << "chunk " << chunk;
      std::vector<char> more(1);
      EXPECT_THROW(in.get_black_run(more, char_set(" \t-")), end_of_input_error);
    }
  }
  std::fclose(f);
}

}  // namespace

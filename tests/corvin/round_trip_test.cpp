// Every distance-matrix format the library writes and reads: a matrix written and read back is the
// same matrix, and written again the same text.
#include <corvin/read.hpp>
#include <corvin/write.hpp>

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <random>
#include <string>

namespace {

using namespace corvin;
using read::text_input;
using F = dist_format_type;

dist_mat_type read_back(const std::string& text, F format) {
  auto in = text_input::from_string(text);
  if (format == F::CSV) {
    tax_lab_type labels = read::read_csv_header(in);
    dist_mat_type m(static_cast<int>(labels.size()));
    read::read_csv_dist_mat(in, labels, m);
    EXPECT_TRUE(in.only_blanks_left());
    return m;
  }
  const F header = format == F::TAB ? F::TAB : F::EXTENDED_PHYLIP;
  dist_mat_type m(read::read_dist_header(in, header));
  if (format == F::LOWER_TRIANGLE) {
    read::read_lower_dist_mat(in, label_format_type::EXTENDED_PHYLIP, m);
  } else {
    read::read_dist_mat(in, format, m);
  }
  EXPECT_TRUE(in.only_blanks_left());
  return m;
}

// A value of one of the kinds matrices hold: zero, small integers, short decimals, any finite
// non-negative float (subnormals and the largest included).
float draw_value(std::mt19937& rng) {
  switch (rng() % 4) {
    case 0: return 0.0f;
    case 1: return static_cast<float>(rng() % 100);
    case 2: return static_cast<float>(rng() % 100000) / 10000.0f;
    default: {
      for (;;) {
        const float x = std::bit_cast<float>(static_cast<std::uint32_t>(rng() & 0x7fffffffu));
        if (x <= 3.4028235e38f) return x;  // not infinity or NaN
      }
    }
  }
}

// A label the format carries, of characters the format gives trouble with where it can.
std::string draw_label(std::mt19937& rng, F format, int i) {
  static const std::string pieces[] = {"a", "Z", "_", "9", ".", "\xc3\xa9", "\xe2\x80\x94", "'"};
  static const std::string spaced[] = {" ", ",", "\"", "a b"};
  std::string label = "t" + std::to_string(i);
  const int more = static_cast<int>(rng() % 4);
  for (int k = 0; k < more; ++k) {
    const bool blank_kind = (format == F::CSV || format == F::TAB) && rng() % 3 == 0;
    label += blank_kind ? spaced[rng() % 4] : pieces[rng() % 8];
  }
  if (format == F::CSV && rng() % 5 == 0) label = " " + label + " ";
  if (format == F::PHYLIP) {
    if (label.size() > 10) label = "p" + std::to_string(i);
    label.resize(10, ' ');  // read back padded to 10 characters
  }
  return label;
}

TEST(RoundTrip, EveryFormatGivesBackTheMatrixAndTheText) {
  std::mt19937 rng(20261212);
  for (const F format : {F::EXTENDED_PHYLIP, F::PHYLIP, F::TAB, F::CSV, F::LOWER_TRIANGLE}) {
    for (int trial = 0; trial < 40; ++trial) {
      const int n = 1 + static_cast<int>(rng() % 12);
      dist_mat_type m(n);
      for (int i = 0; i < n; ++i)
        m.set_label(static_cast<std::size_t>(i), draw_label(rng, format, i));
      for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
          if (format == F::LOWER_TRIANGLE && j <= i) continue;  // symmetric, zero diagonal
          m.set(i, j, draw_value(rng));
          if (format == F::LOWER_TRIANGLE) m.set(j, i, m.at(i, j));
        }
      }
      std::string text;
      write::write_dist_mat(text, m, format);
      const dist_mat_type again = read_back(text, format);
      ASSERT_EQ(again, m) << image(format) << "\n" << text;
      std::string text_again;
      write::write_dist_mat(text_again, again, format);
      ASSERT_EQ(text_again, text) << image(format);
    }
  }
}

TEST(WriteDistMat, CsvAndLowerTriangleText) {
  dist_mat_type m(3);
  m.set_label(0, "a");
  m.set_label(1, "b, c");
  m.set_label(2, "say \"d\"");
  const float cells[3][3] = {{0, 0.5f, 2}, {0.5f, 0, 1e-7f}, {2, 1e-7f, 0}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m.set(i, j, cells[i][j]);
  std::string text;
  write::write_dist_mat(text, m, F::CSV);
  EXPECT_EQ(text, ",a,\"b, c\",\"say \"\"d\"\"\"\n"
                  "a,0,0.5,2\n"
                  "\"b, c\",0.5,0,1e-07\n"
                  "\"say \"\"d\"\"\",2,1e-07,0\n");
  m.set_label(1, "b");
  m.set_label(2, "d");
  text.clear();
  write::write_dist_mat(text, m, F::LOWER_TRIANGLE);
  EXPECT_EQ(text, "3\na\nb 0.5\nd 2 1e-07\n");
  // The lower triangle shows the upper one, which the statistics read, and carries no diagonal.
  m.set(2, 0, 9);
  text.clear();
  write::write_dist_mat(text, m, F::LOWER_TRIANGLE);
  EXPECT_EQ(text, "3\na\nb 0.5\nd 2 1e-07\n");
  m.set(1, 1, 1);
  text.clear();
  EXPECT_THROW(write::write_dist_mat(text, m, F::LOWER_TRIANGLE), range_error);
  EXPECT_EQ(text, "");
  m.set(1, 1, 0);
  m.set_label(1, "b c");
  EXPECT_THROW(write::write_dist_mat(text, m, F::LOWER_TRIANGLE), range_error);
  EXPECT_NO_THROW(write::write_dist_mat(text, m, F::CSV));
}

}  // namespace

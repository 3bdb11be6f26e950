#include <corvin/read.hpp>
#include <corvin/write.hpp>

#include "../support/failure.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace corvin;
using read::text_input;
using F = dist_format_type;

std::string image_of(float x) {
  char buf[write::max_real_image];
  return std::string(buf, write::real_image(buf, x));
}

// What the library's reader makes of a text.
float read_real(const std::string& text) { return text_input::from_string(text).get_real(); }

std::string shortest_for_float(float x) {
  char buf[64];
  return std::string(buf, std::to_chars(buf, buf + sizeof buf, x).ptr);
}

TEST(RealImage, ShortestTextThatTheReaderGivesBack) {
  struct Case {
    float x;
    const char* text;
  };
  const Case cases[] = {
      {0.0f, "0"},
      {-0.0f, "0"},
      {1.0f, "1"},
      {0.1f, "0.1"},  // not 0.100000001
      {0.5f, "0.5"},
      {2.5495098f, "2.5495098"},
      {16777216.0f, "16777216"},
      {1e-5f, "1e-05"},
      {0x1p-149f, "1e-45"},  // the smallest subnormal
      {FLT_MIN, "1.1754944e-38"},
      {FLT_MAX, "3.4028235e+38"},
      {-1.5f, "-1.5"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(image_of(c.x), c.text);
    EXPECT_EQ(read_real(c.text), c.x) << c.text;
  }
}

// Floats whose shortest text for float (what from_chars<float> gives back) lies so close to the
// midpoint with a neighbour that reading it through double lands on the midpoint and rounds away.
// Among all floats, one alone: 0x15ae43fd, whose shortest text for float, 7.038531e-26, lies so
// close to the midpoint with its neighbour that reading it through double lands on the midpoint,
// which rounds to the neighbour.
TEST(RealImage, OneMoreDigitWhereDoubleRoundingLosesTheShortest) {
  for (const float x : {std::bit_cast<float>(0x15ae43fdu), std::bit_cast<float>(0x95ae43fdu)}) {
    const std::string shortest = shortest_for_float(x);
    ASSERT_EQ(shortest, x > 0 ? "7.038531e-26" : "-7.038531e-26");
    EXPECT_NE(read_real(shortest), x);
    const std::string s = image_of(x);
    EXPECT_EQ(s.size(), shortest.size() + 1) << s;  // one digit more, and no more than one
    EXPECT_EQ(read_real(s), x) << s;
  }
}

// Every non-negative finite float, written and read back through the reader. Minutes long, so
// opt-in: corvin_tests --gtest_also_run_disabled_tests --gtest_filter='*EveryFloat*'
TEST(RealImage, DISABLED_EveryFloatReadsBack) {
  constexpr std::uint32_t chunk = 1u << 20;
  std::string text;
  text.reserve(chunk * (write::max_real_image + 1));
  for (std::uint32_t from = 0; from < 0x7f800000u; from += chunk) {
    text.clear();
    for (std::uint32_t b = from; b < from + chunk; ++b) {
      char buf[write::max_real_image];
      text.append(buf, write::real_image(buf, std::bit_cast<float>(b)));
      text += '\n';
    }
    auto in = text_input::from_string(text);
    for (std::uint32_t b = from; b < from + chunk; ++b) {
      const std::uint32_t got = std::bit_cast<std::uint32_t>(in.get_real());
      ASSERT_EQ(got, b) << std::hex << b;
    }
  }
}

TEST(RealImage, RandomFloatsReadBackExactly) {
  std::mt19937 rng(20240611);
  std::uniform_int_distribution<std::uint32_t> any_bits(0, 0x7f7fffffu);  // every finite x >= 0
  std::string text;
  std::vector<float> want;
  for (int k = 0; k < 200000; ++k) {
    const float x = std::bit_cast<float>(any_bits(rng));
    const std::string s = image_of(x);
    ASSERT_LE(s.size(), write::max_real_image);
    // Never longer than the shortest text for float: the reader's detour through double only
    // rarely forces more digits, and then only as many as needed.
    if (s != shortest_for_float(x)) {
      ASSERT_NE(read_real(shortest_for_float(x)), x) << s;
    }
    text += s;
    text += k % 7 == 0 ? '\n' : ' ';
    want.push_back(x);
  }
  auto in = text_input::from_string(text);
  for (const float x : want) {
    const float got = in.get_real();
    ASSERT_EQ(std::bit_cast<std::uint32_t>(got), std::bit_cast<std::uint32_t>(x));
  }
}

// ------------------------------------------------------------------ whole matrices

fast_dist_mat_type fast_matrix(const std::vector<std::string>& labels,
                               const std::vector<float>& cells) {
  const int n = static_cast<int>(labels.size());
  fast_dist_mat_type m(n, std::int64_t{n} * n);
  for (std::size_t i = 0; i < labels.size(); ++i) m.set_label(static_cast<int>(i), labels[i]);
  for (std::size_t k = 0; k < cells.size(); ++k) m.set_cell(k, cells[k]);
  return m;
}

dist_mat_type square_matrix(const fast_dist_mat_type& f) { return square_copy(f); }

TEST(WriteDistMat, Layouts) {
  const auto m = fast_matrix({"A", "bee"}, {0.0f, 0.1f, 0.1f, -0.0f});
  struct Case {
    F format;
    const char* text;
  };
  const Case cases[] = {
      {F::EXTENDED_PHYLIP, "2\nA 0 0.1\nbee 0.1 0\n"},
      {F::PHYLIP, "2\nA          0 0.1\nbee        0.1 0\n"},
      {F::TAB, "\tA\tbee\nA\t0\t0.1\nbee\t0.1\t0\n"},
  };
  for (const Case& c : cases) {
    std::string fast_text = "before\n";
    write::write_dist_mat(fast_text, m, c.format);
    EXPECT_EQ(fast_text, std::string("before\n") + c.text);  // appended
    std::string square_text;
    write::write_dist_mat(square_text, square_matrix(m), c.format);
    EXPECT_EQ(square_text, c.text);
  }
}

// A random label that `format` carries, with the characters most likely to be lost: blanks,
// tabs, carriage returns, bytes above 127, UTF-8 characters with bytes in 128..159, label
// lengths at the limits.
std::string random_label(std::mt19937& rng, F format) {
  static const std::string plain = "AZaz09_-.|()[]'\"\xe9\xa0\xff";
  static const std::string tab_extra = " \xe9\xa0";
  static const std::string phylip_extra = " \t\r\x01\x85";
  const std::string& extra = format == F::TAB      ? tab_extra
                             : format == F::PHYLIP ? phylip_extra
                                                   : plain;
  const std::size_t lo = format == F::PHYLIP ? 0 : 1;
  const std::size_t hi = format == F::PHYLIP ? 10 : 40;
  const std::size_t len = std::uniform_int_distribution<std::size_t>(lo, hi)(rng);
  std::string s;
  static const char* const utf8[] = {"\xe6\x97\xa5", "\xe2\x80\x94", "\xc4\x81"};
  for (std::size_t k = 0; k < len; ++k) {
    if (format != F::PHYLIP && rng() % 7 == 0) {
      s += utf8[rng() % 3];
      continue;
    }
    const std::string& from = rng() % 3 == 0 ? extra : plain;
    s += from[rng() % from.size()];
  }
  return s;
}

float random_value(std::mt19937& rng) {
  switch (rng() % 5) {
    case 0: return 0.0f;
    case 1: return std::bit_cast<float>(static_cast<std::uint32_t>(rng() % 0x7f800000u));
    case 2: return static_cast<float>(rng() % 1000) / 1000.0f;  // short decimals
    case 3: return std::bit_cast<float>(static_cast<std::uint32_t>(rng() % 0x00800000u));
    default: return FLT_MAX;
  }
}

fast_dist_mat_type read_fast(text_input& in, F format) {
  const int n = read::read_dist_header(in, format);
  fast_dist_mat_type m(n, std::int64_t{n} * n);
  read::read_fast_dist_mat(in, format, m);
  return m;
}

// Written and read back with the library's reader, matrices are equal cell for cell (bit for
// bit) and label for label, PHYLIP labels coming back padded to 10 characters. Several matrices
// in one text read one after another, as the program reads them.
TEST(WriteDistMat, RoundTripOfRandomMatrices) {
  std::mt19937 rng(7);
  for (const F format : {F::EXTENDED_PHYLIP, F::PHYLIP, F::TAB}) {
    for (int trial = 0; trial < 40; ++trial) {
      std::vector<fast_dist_mat_type> written;
      std::string text;
      for (int k = 0; k < 3; ++k) {
        const int n = 1 + static_cast<int>(rng() % 25);
        fast_dist_mat_type m(n, std::int64_t{n} * n);
        for (int i = 0; i < n; ++i) m.set_label(i, random_label(rng, format));
        for (std::size_t c = 0; c < m.values().size(); ++c) m.set_cell(c, random_value(rng));
        if (k == 1) {
          write::write_dist_mat(text, square_matrix(m), format);
        } else {
          write::write_dist_mat(text, m, format);
        }
        written.push_back(std::move(m));
      }
      auto in = text_input::from_string(text);
      for (const fast_dist_mat_type& m : written) {
        ASSERT_FALSE(in.only_blanks_left());
        const fast_dist_mat_type got = read_fast(in, format);
        ASSERT_EQ(got.ntax(), m.ntax());
        for (std::size_t i = 0; i < m.labels().size(); ++i) {
          std::string want = m.labels()[i];
          if (format == F::PHYLIP) want.resize(10, ' ');
          ASSERT_EQ(got.labels()[i], want) << image(format) << " row " << i;
        }
        for (std::size_t c = 0; c < m.values().size(); ++c)
          ASSERT_EQ(std::bit_cast<std::uint32_t>(got.values()[c]),
                    std::bit_cast<std::uint32_t>(m.values()[c]))
              << image(format) << " cell " << c;
      }
      EXPECT_TRUE(in.only_blanks_left());
    }
  }
}

TEST(WriteDistMat, RefusesLabelsTheFormatCannotCarry) {
  struct Case {
    F format;
    std::string label;
    const char* names;  // the label as the message shows it
    const char* other;  // what the message proposes
  };
  const Case cases[] = {
      {F::EXTENDED_PHYLIP, "Homo sapiens", "\"Homo sapiens\" of row 2 holds a blank",
       "write the matrix as tab-separated"},
      {F::EXTENDED_PHYLIP, "a\tb", "\"a\\x09b\"", "write the matrix as PHYLIP"},
      {F::EXTENDED_PHYLIP, "", "\"\"", "write the matrix as PHYLIP"},
      {F::TAB,
       "a\x85"
       "b",
       "\"a\\x85b\"", "write the matrix as PHYLIP"},
      {F::TAB, "", "\"\"", "write the matrix as PHYLIP"},
      {F::PHYLIP, "Drosophila", "", ""},  // 10 characters: carried
      {F::PHYLIP, "Drosophila_", "\"Drosophila_\"", "write the matrix as extended PHYLIP"},
      {F::PHYLIP, "Drosophila melanogaster", "\"Drosophila melanogaster\"",
       "write the matrix as tab-separated"},
      {F::PHYLIP, "a\nb", "\"a\\x0ab\"", "no output format can carry it"},
      {F::TAB, "line\fbreak", "\"line\\x0cbreak\"", "no output format can carry it"},
  };
  for (const Case& c : cases) {
    const auto m = fast_matrix({"fine", c.label}, {0, 1, 1, 0});
    std::string text;
    if (*c.names == '\0') {
      EXPECT_NO_THROW(write::write_dist_mat(text, m, c.format));
      continue;
    }
    {
      const std::string what = corvin::testing::failure_message<range_error>(
          [&] { write::write_dist_mat(text, m, c.format); });
      EXPECT_NE(what.find(std::string("label ") + c.names), std::string::npos) << what;
      EXPECT_NE(what.find(c.other), std::string::npos) << what;
      EXPECT_EQ(what.find('\n'), std::string::npos) << what;
    }
    EXPECT_EQ(text, "");  // refused before anything is written
    EXPECT_EQ(write::carries(c.format, c.label), false);
  }
}

TEST(WriteDistMat, RefusesFormatsItDoesNotWrite) {
  const auto m = fast_matrix({"a"}, {0});
  std::string text;
  for (const F format : {F::NEXUS, F::NEXUS_ENCLOSED, F::ONE_COLUMN, F::RAW})
    EXPECT_THROW(write::write_dist_mat(text, m, format), argument_error);
  EXPECT_EQ(text, "");
}

TEST(WriteDistMat, FileOutputAndItsFailure) {
  const auto m = fast_matrix({"a", "b"}, {0, 0.25f, 0.25f, 0});
  char* data = nullptr;
  std::size_t size = 0;
  std::FILE* mem = open_memstream(&data, &size);
  ASSERT_NE(mem, nullptr);
  write::write_dist_mat(mem, m, F::EXTENDED_PHYLIP);
  write::write_dist_mat(mem, square_matrix(m), F::TAB);
  std::fclose(mem);
  EXPECT_EQ(std::string(data, size), "2\na 0 0.25\nb 0.25 0\n\ta\tb\na\t0\t0.25\nb\t0.25\t0\n");
  std::free(data);

  std::FILE* full = std::fopen("/dev/full", "w");
  if (full == nullptr) GTEST_SKIP() << "no /dev/full";
  std::setvbuf(full, nullptr, _IONBF, 0);  // the failure shows at the write, not at a flush
  EXPECT_THROW(write::write_dist_mat(full, m, F::EXTENDED_PHYLIP), use_error);
  std::fclose(full);
}

}  // namespace

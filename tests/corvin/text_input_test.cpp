#include <corvin/read.hpp>

#include "../support/failure.hpp"

#include <gtest/gtest.h>

#include "../support/gzip_text.hpp"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

using corvin::read::text_input;

text_input input(std::string_view s) { return text_input::from_string(s); }

// Every character that the single-character read returns, up to the end.
std::string all_chars(text_input in) {
  std::string out;
  try {
    for (;;) out.push_back(in.get_char());
  } catch (const corvin::end_of_input_error&) {
  }
  return out;
}

TEST(TextInput, CharacterReadPassesLineEndsAndPageMarks) {
  struct Case {
    std::string text, chars;
  };
  const Case cases[] = {
      {"ab\ncd", "abcd"},
      {"a\r\nb\r\n", "ab"},      // CR LF is one line end
      {"a\rb\r\r\n", "a\rb\r"},  // only the CR directly before LF belongs to the line end
      {"\n\n\fa\f", "a"},        // empty lines and page marks are passed over
      {"x\r", "x"},              // a final CR meets the supplied line end
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(all_chars(input(c.text)), c.chars) << c.text;
}

TEST(TextInput, EndOfLine) {
  auto in = input("a\r\nb");
  EXPECT_FALSE(in.end_of_line());
  EXPECT_EQ(in.get_char(), 'a');
  EXPECT_TRUE(in.end_of_line());
  EXPECT_EQ(in.get_char(), 'b');
  EXPECT_TRUE(in.end_of_line());  // the last line ends as if it had a line end
  in.skip_line();
  EXPECT_TRUE(in.end_of_line());  // nothing left
  EXPECT_THROW(in.skip_line(), corvin::end_of_input_error);
}

TEST(TextInput, OnlyBlanksLeftMeansBlanksLineEndsAndPageMarks) {
  struct Case {
    std::string rest;
    bool at_end;
  };
  const Case cases[] = {
      {"", true},         {"\n", true},
      {"\n\f", true},     {" \t\n\n  ", true},
      {"\r\n\r\n", true}, {"\n\n5", false},
      {"\r", true},       {"\r ", false},
      {"\x01", false},    {std::string(1 << 20, ' ') + "x", false},  // lookahead beyond the buffer
  };
  for (const auto& c : cases) {
    auto in = input(c.rest);
    EXPECT_EQ(in.only_blanks_left(), c.at_end) << c.rest.substr(0, 20);
    if (!c.at_end && c.rest.size() > 100) {
      EXPECT_EQ(in.get_char(), ' ');  // nothing consumed
    }
  }
}

TEST(TextInput, SkipLine) {
  auto in = input("skip me\r\nnext\nlast");
  in.skip_line();
  EXPECT_EQ(in.get_char(), 'n');
  in.skip_line();
  EXPECT_EQ(in.get_char(), 'l');
  in.skip_line();  // the last line has no line end, but characters were left
  EXPECT_THROW(in.skip_line(), corvin::end_of_input_error);
}

TEST(TextInput, GetLine) {
  std::string line;
  auto in = input("abc\r\n\nabcdef\nxy\r\rz");
  EXPECT_EQ(in.get_line(line, 10), 3u);
  EXPECT_EQ(line, "abc");
  EXPECT_EQ(in.get_line(line, 10), 0u);  // an empty line
  EXPECT_EQ(in.get_line(line, 4), 4u);   // the buffer fills first: the rest stays
  EXPECT_EQ(line, "abcd");
  EXPECT_EQ(in.get_line(line, 2), 2u);  // exactly full: the line end stays too
  EXPECT_EQ(line, "ef");
  EXPECT_EQ(in.get_line(line, 2), 0u);
  EXPECT_EQ(in.get_line(line, 10), 5u);  // a lone CR is an ordinary character
  EXPECT_EQ(line, "xy\r\rz");
  EXPECT_THROW(in.get_line(line, 10), corvin::end_of_input_error);
}

TEST(TextInput, CountInLineCountsLongLinesWhole) {
  std::string header;
  for (int i = 0; i < 12; ++i) header += '\t' + std::string(5000, 'c');
  auto in = input(header + "\r\nrest\n");
  EXPECT_EQ(in.count_in_line('\t'), 12u);
  EXPECT_EQ(in.get_char(), 'r');
  auto empty = input("");
  EXPECT_THROW(empty.count_in_line('\t'), corvin::end_of_input_error);
}

TEST(TextInput, Integers) {
  struct Case {
    std::string text;
    std::int32_t value;
    char next;  // the character left after the number
  };
  const Case cases[] = {
      {"5\n", 5, '\n'},
      {"  +5 taxa", 5, ' '},
      {"\n\n\f -12x", -12, 'x'},
      {"0007;", 7, ';'},
      {"2147483647 ", 2147483647, ' '},
      {"-2147483648 ", INT32_MIN, ' '},
      {"5.5", 5, '.'},
  };
  for (const auto& c : cases) {
    auto in = input(c.text);
    EXPECT_EQ(in.get_int(), c.value) << c.text;
    if (c.next != '\n') {
      EXPECT_EQ(in.get_char(), c.next) << c.text;
    }
  }
  for (const char* bad : {"abc", "+", "- 5", "2147483648", "99999999999999999999", "\r5", ".5"}) {
    auto in = input(bad);
    EXPECT_THROW(in.get_int(), corvin::data_error) << bad;
  }
  for (const char* none : {"", " \n\n\t "}) {
    auto in = input(none);
    EXPECT_THROW(in.get_int(), corvin::end_of_input_error) << none;
  }
}

TEST(TextInput, Reals) {
  struct Case {
    std::string text;
    float value;
  };
  const Case cases[] = {
      {"0", 0.0f},
      {"+2", 2.0f},
      {"7.0E+0", 7.0f},
      {".5e1", 5.0f},
      {"0007", 7.0f},
      {"3.000", 3.0f},
      {"3.", 3.0f},  // a point followed by nothing completes a number
      {"-5.", -5.0f},
      {"3.e2", 300.0f},
      {"-0.25", -0.25f},
      {"1e-3", 0.001f},
      {"3.4028235e38", FLT_MAX},  // rounds to the largest float
      {"1e-50", 0.0f},            // below the smallest float
      {"1e-400", 0.0f},           // below the smallest double too
      {"0." + std::string(400, '0') + "1e300", 0.0f},
      // Converted in double, then rounded to float: not the float nearest the text.
      {"1.0000000596046448", 1.0f},
      {"1.000000178813934326171874999", 1.0000002384185791f},
  };
  for (const auto& c : cases) {
    auto in = input(c.text);
    EXPECT_EQ(in.get_real(), c.value) << c.text;
  }
  for (const char* bad : {"abc", "inf", "nan", ".", "-.", ".e1", "-", "7e", "7e+", "1e39", "-1e39",
                          "3.4028236e38", "1e400", "\r1"}) {
    auto in = input(bad);
    EXPECT_THROW(in.get_real(), corvin::data_error) << bad;
  }
}

// Each real's quantum, whichever conversion path reads it, and the coarsest since a reset.
TEST(TextInput, RealsRecordTheCoarsestDecimalQuantum) {
  struct Case {
    std::string text;
    int decimals;
  };
  const Case cases[] = {
      {"0", 0},
      {"7", 0},
      {"3.", 0},
      {"0.125", 3},
      {"-0.25", 2},
      {"7.0E+0", 1},
      {"1.5e-3", 4},
      {"2e3", -3},
      {".5e1", 0},
      {"0.1234567890123456789", 19},                  // too long for the plain fast path
      {"0." + std::string(400, '0') + "1e300", 101},  // out of range in double
  };
  for (const auto& c : cases) {
    auto in = input(c.text);
    EXPECT_EQ(in.coarsest_decimals(), text_input::no_quantum) << c.text;
    in.get_real();
    EXPECT_EQ(in.coarsest_decimals(), c.decimals) << c.text;
  }
  auto in = input("0.125 1.5e-3\n0.50 3 0.1");
  for (int k = 0; k < 3; ++k) in.get_real();
  EXPECT_EQ(in.coarsest_decimals(), 2);
  const int kept = in.coarsest_decimals();
  in.get_real();  // an integer
  EXPECT_EQ(in.coarsest_decimals(), 0);
  in.reset_quantum(kept);
  in.get_real();
  EXPECT_EQ(in.coarsest_decimals(), 1);
  in.reset_quantum();
  EXPECT_EQ(in.coarsest_decimals(), text_input::no_quantum);
}

TEST(TextInput, RealsTakeTheLongestNumber) {
  auto in = input("8.5.3 6abc 2e3x");
  EXPECT_EQ(in.get_real(), 8.5f);
  EXPECT_EQ(in.get_real(), 0.3f);
  EXPECT_EQ(in.get_real(), 6.0f);
  EXPECT_EQ(in.get_char(), 'a');
  in.get_char();
  in.get_char();
  EXPECT_EQ(in.get_real(), 2000.0f);
  EXPECT_EQ(in.get_char(), 'x');
}

// Compressed input and a byte-order mark are undone before anything reads the text, whether the
// bytes come from a string or, a few at a time, from a pipe.
TEST(TextInput, CompressedInputAndByteOrderMark) {
  using corvin::testing::gzipped;
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "t" + std::to_string(i) + " 1.5\n";
  const std::string bom = "\xEF\xBB\xBF";
  const std::string half = text.substr(0, text.size() / 2), rest = text.substr(text.size() / 2);
  struct Case {
    const char* what;
    std::string bytes, text;
  };
  const Case cases[] = {
      {"plain", text, text},
      {"byte-order mark", bom + text, text},
      {"only a byte-order mark", bom, ""},
      {"byte-order mark, no last line end", bom + "a 1", "a 1"},
      {"a mark in the middle stays", "a" + bom, "a" + bom},
      {"compressed", gzipped(text), text},
      {"stored blocks", gzipped(text, 0), text},
      {"two members", gzipped(half) + gzipped(rest), text},
      {"empty member first", gzipped("") + gzipped(text), text},
      {"compressed mark", gzipped(bom + text), text},
      {"compressed empty", gzipped(""), ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(all_chars(input(c.bytes)), all_chars(input(c.text))) << c.what;
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::thread writer([&] {
      for (std::size_t k = 0; k < c.bytes.size(); k += 1 + k % 5)
        (void)!write(fds[1], c.bytes.data() + k,
                     std::min<std::size_t>(1 + k % 5, c.bytes.size() - k));
      close(fds[1]);
    });
    EXPECT_EQ(all_chars(text_input(fds[0], "pipe")), all_chars(input(c.text))) << c.what;
    writer.join();
    close(fds[0]);
  }
}

// Compressed data that end early or are damaged fail, naming the input; never does a part of the
// text pass for the whole.
TEST(TextInput, TruncatedOrCorruptCompressedInputFails) {
  const std::string text = "3\na 0 1 2\nb 1 0 3\nc 2 3 0\n";
  const std::string whole = corvin::testing::gzipped(text);
  auto read_all = [](std::string bytes) {
    auto in = text_input::from_string(bytes, "file d.gz");
    while (!in.only_blanks_left()) in.get_char();
  };
  for (std::size_t len = 2; len < whole.size(); ++len) {
    try {
      read_all(whole.substr(0, len));
      ADD_FAILURE() << "a prefix of " << len << " bytes read as complete";
    } catch (const corvin::data_error& e) {
      EXPECT_NE(std::string(e.what()).find("(file d.gz, line "), std::string::npos) << e.what();
    }
  }
  std::string damaged = whole;
  damaged[damaged.size() - 6] ^= 1;                   // the checksum
  EXPECT_NO_THROW(text_input::from_string(damaged));  // a read fails, not the construction
  EXPECT_THROW(read_all(damaged), corvin::data_error);
  EXPECT_THROW(read_all(whole + "junk"), corvin::data_error);  // not another member
  try {
    read_all(whole.substr(0, whole.size() - 4));
  } catch (const corvin::data_error& e) {
    EXPECT_STREQ(e.what(), "data error: the compressed data end early, so the text is incomplete "
                           "(file d.gz, line 5, column 1)");
  }
}

TEST(TextInput, DiagnosticsNameLineAndColumn) {
  auto in = text_input::from_string("3\na 0 x\n", "file m.phy");
  in.skip_line();
  in.get_char();
  in.get_real();
  EXPECT_EQ(corvin::testing::failure_message<corvin::data_error>([&] { in.get_real(); }),
            "data error: expected a number, found 'x' (file m.phy, line 2, column 5)");
}

// The same text read from a pipe in one-byte writes and from a string gives the same tokens:
// nothing depends on where the buffer boundaries fall.
TEST(TextInput, DescriptorReadsLikeString) {
  std::string text;
  for (int i = 0; i < 3000; ++i) text += "t" + std::to_string(i) + "\r\n 1.5e1\t+7 \n\f";
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::thread writer([&] {
    for (std::size_t k = 0; k < text.size(); k += 1 + k % 7)
      (void)!write(fds[1], text.data() + k, std::min<std::size_t>(1 + k % 7, text.size() - k));
    close(fds[1]);
  });
  text_input from_pipe(fds[0], "pipe");
  auto from_string = input(text);
  for (int i = 0; i < 3000; ++i) {
    for (auto* in : {&from_pipe, &from_string}) {
      EXPECT_EQ(in->get_char(), 't');
      EXPECT_EQ(in->get_int(), i);
      EXPECT_TRUE(in->end_of_line());
      EXPECT_EQ(in->get_real(), 15.0f);
      EXPECT_EQ(in->get_int(), 7);
      in->skip_line();
    }
  }
  EXPECT_TRUE(from_pipe.only_blanks_left());
  writer.join();
  close(fds[0]);
}

}  // namespace

namespace {

TEST(TextInput, OpensNamedFilesAndClosesThem) {
  char path[] = "/tmp/corvin_text_input_XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, "7 x\n", 4), 4);
  close(fd);
  {
    text_input moved = text_input::open(path);  // the descriptor moves with the input
    text_input in = std::move(moved);
    EXPECT_EQ(in.get_int(), 7);
    EXPECT_EQ(in.name(), std::string("file ") + path);
  }
  std::remove(path);
  EXPECT_THROW(text_input::open(path), corvin::name_error);    // missing
  EXPECT_THROW(text_input::open("/tmp"), corvin::name_error);  // a directory
}

}  // namespace

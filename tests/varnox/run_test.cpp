// End-to-end runs of the built program: messages, what was printed before them, exit status.
#include "run.hpp"

#include "../support/gzip_text.hpp"
#include "../support/program.hpp"
#include "capture.hpp"
#include "plot.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

const char* const m4 = "4\n"
                       "A 0 3 4 5\n"
                       "B 3 0 5 4\n"
                       "C 4 5 0 3\n"
                       "D 5 4 3 0\n";

const char* const m4_block = varnox::testing::worked_example_block;

using corvin::testing::outcome;
using corvin::testing::read_file;

// A scratch directory with input files; `run` runs the program there with the arguments
// `command` (shell syntax: redirections allowed). With `merged`, both streams go to `out`.
struct scratch : corvin::testing::scratch {
  outcome run(const std::string& command, bool merged = false) const {
    return shell(corvin::testing::shell_quoted(VARNOX_BINARY) + " " + command, merged);
  }
};

std::string zero_matrix(int n) {
  std::string text = std::to_string(n) + "\n";
  for (int i = 0; i < n; ++i) {
    text += "t" + std::to_string(i);
    for (int j = 0; j < n; ++j) text += " 0";
    text += "\n";
  }
  return text;
}

TEST(Run, FailurePaths) {
  scratch s;
  s.write("m4.txt", m4);
  s.write("abc.txt", "abc\n");
  s.write("big.txt", "5001\n");
  s.write("short.txt", "3\nA 0 1 2\nB 1 0\n");
  s.write("neg.txt", "2\np 0 -1\nq 1 0\n");
  s.write("1293.txt", zero_matrix(1293));
  fs::create_directory(s.path() / "dir");
  const std::string head =
      std::string("Filename:          m4.txt\nMatrix_number:      1\n") + m4_block;
  struct Case {
    const char* args;
    std::string out;
    std::string err;  // exact, or what stands before a one-line diagnostic when it ends in '*'
  };
  const Case cases[] = {
      {"m4.txt missing.txt", head,
       "Invalid filename.\nvarnox: cannot open 'missing.txt': No such file or directory\n"},
      {"missing.txt m4.txt", "",
       "Invalid filename.\nvarnox: cannot open 'missing.txt': No such file or directory\n"},
      {"-pi m4.txt", "",
       "Invalid filename.\nvarnox: cannot open '-pi': No such file or directory\n"},
      {"m4.txt dir", head, "Invalid filename.\nvarnox: cannot read 'dir': it is a directory\n"},
      {"abc.txt m4.txt", "Filename:          abc.txt\n",
       "Wrong file format.\nvarnox: expected an integer, found 'abc' (file abc.txt, line 1, "
       "column 1)\n"},
      {"big.txt", "Filename:          big.txt\n",
       "varnox: range error: taxon count 5001 is outside 1..5000 (file big.txt, line 1*"},
      {"short.txt", "Filename:          short.txt\nMatrix_number:      1\n",
       "varnox: end of input*"},
      {"neg.txt m4.txt", "Filename:          neg.txt\nMatrix_number:      1\n",
       "varnox: range error: distance*"},
      {"1293.txt", "Filename:          1293.txt\nMatrix_number:      1\n",
       "Too many quartets.\nToo many quartets.\nvarnox: statistics error: range error*"},
  };
  for (const auto& c : cases) {
    const outcome o = s.run(c.args);
    EXPECT_EQ(o.status, 1) << c.args;
    EXPECT_EQ(o.out, c.out) << c.args;
    if (!c.err.empty() && c.err.back() == '*') {
      const std::string start = c.err.substr(0, c.err.size() - 1);
      EXPECT_EQ(o.err.substr(0, start.size()), start) << c.args << ": " << o.err;
      EXPECT_EQ(o.err.find('\n', start.size()), o.err.size() - 1) << "one line: " << o.err;
    } else {
      EXPECT_EQ(o.err, c.err) << c.args;
    }
  }
}

// The second line of a failure says what was found, where, and what to do.
TEST(Run, FailuresSayWhatToDo) {
  scratch s;
  s.write("d.phy", "3\nNo301\nNo304 1\nNo305 2 3\n");
  s.write("d.csv", ",a,b\na,0,1\nb,1,0\n");
  s.write("s.fa", ">s1\nACGT\n");
  s.write("na.phy", "2\na 0 NA\nb 1 0\n");
  s.write("d.gz", corvin::testing::gzipped(m4).substr(0, 30));
  struct Case {
    const char* args;
    std::string err;
  };
  const Case cases[] = {
      {"d.phy",
       "Wrong file format.\nvarnox: expected a number, found 'No304' (file d.phy, line 3, column "
       "1); rows of a lower-triangular matrix? try -l\n"},
      {"d.csv",
       "Wrong file format.\nvarnox: expected an integer, found ',a,b' (file d.csv, line 1, column "
       "1); comma-separated values? try -c\n"},
      {"s.fa", "Wrong file format.\nvarnox: expected an integer, found '>s1' (file s.fa, line 1, "
               "column 1); FASTA sequences? varnox reads distance matrices; corvin-dist "
               "computes them from sequences\n"},
      {"na.phy",
       "Wrong file format.\nvarnox: expected a number, found 'NA' (file na.phy, line 2, column 5); "
       "a missing distance in row 'a', column 2: every pair needs a value\n"},
      {"d.gz",
       "Wrong file format.\nvarnox: the compressed data end early, so the text is incomplete (file "
       "d.gz, line 3, column 10)\n"},
      {"-hT", "Invalid filename.\nvarnox: cannot open '-hT': No such file or directory\n"},
  };
  for (const auto& c : cases) {
    const outcome o = s.run(c.args);
    EXPECT_EQ(o.status, 1) << c.args;
    EXPECT_EQ(o.err, c.err) << c.args;
  }
}

// Compressed files and standard input, with or without a byte-order mark, and numbers written
// with a point and no fraction read as the plain matrix.
TEST(Run, CompressedInputByteOrderMarkAndTrailingPoint) {
  scratch s;
  const std::string points = "4\nA 0. 3. 4. 5.\nB 3. 0. 5. 4.\nC 4. 5. 0. 3.\nD 5. 4. 3. 0.\n";
  s.write("m4.txt", m4);
  s.write("m4.gz", corvin::testing::gzipped(m4));
  s.write("bom.gz", corvin::testing::gzipped("\xEF\xBB\xBF" + std::string(m4)));
  s.write("points.txt", points);
  const std::string block = std::string("Matrix_number:      1\n") + m4_block;
  for (const char* args : {"m4.gz", "bom.gz", "points.txt"}) {
    const outcome o = s.run(args);
    EXPECT_EQ(o.status, 0) << args << ": " << o.err;
    EXPECT_EQ(o.out, "Filename:          " + std::string(args) + "\n" + block) << args;
  }
  const outcome o = s.run("- < m4.gz");
  EXPECT_EQ(o.out, "Filename:          -\n" + block);
}

TEST(Run, HelpAndVersion) {
  scratch s;
  for (const char* args : {"-h", "--help", "m4.txt --help -T", "--version", "-T --version"}) {
    const outcome o = s.run(args);
    EXPECT_EQ(o.status, 0) << args;
    EXPECT_EQ(o.err, "") << args;
    if (std::string(args).find("version") != std::string::npos) {
      EXPECT_EQ(o.out, "varnox " CORVIN_VERSION "\n") << args;
    } else {
      EXPECT_EQ(o.out.substr(0, o.out.find('\n')),
                VARNOX_BINARY " computes distance quality statistics.")
          << args;
    }
  }
}

TEST(Run, UsageTextWhole) {
  scratch s;
  const outcome o = s.run("-e -i -p -t -Q -T");
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err, VARNOX_BINARY " computes distance quality statistics.\n"
                                 "\n"
                                 "Usage: " VARNOX_BINARY " [options] inputfile(s)\n"
                                 "\n"
                                 "  -e  Input is in extended PHYLIP format (default).\n"
                                 "  -i  Print values per taxon.\n"
                                 "  -p  Input is in normal PHYLIP format.\n"
                                 "  -t  Input is in tab-separated format.\n"
                                 "  -Q  Compute quartet statistics (default).\n"
                                 "  -T  Compute triplet statistics.\n"
                                 "\n");
}

TEST(Run, StreamsInterleaveInProgramOrder) {
  scratch s;
  s.write("m4.txt", m4);
  s.write("one.txt", "1\nx 0\n");
  const outcome o = s.run("-T m4.txt one.txt", true);
  EXPECT_EQ(o.status, 1);
  const std::size_t at = o.out.find("Filename:          one.txt\nMatrix_number:      2\n"
                                    "Too many triplets.\nvarnox: range error");
  EXPECT_NE(at, std::string::npos) << o.out;
}

TEST(Run, MatricesNumberedAcrossFilesAndStandardInput) {
  scratch s;
  s.write("a.txt", std::string(m4) + "\n" + m4 + "\n \n");  // blank lines after the last matrix
  s.write("empty.txt", "");
  const outcome o = s.run("a.txt empty.txt - < a.txt");
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.err, "");
  std::string expected;
  int k = 0;
  for (const char* name : {"a.txt", "empty.txt", "-"}) {
    expected += std::string("Filename:          ") + name + "\n";
    if (std::string(name) == "empty.txt") continue;
    for (int twice = 0; twice < 2; ++twice)
      expected += "Matrix_number:      " + std::to_string(++k) + "\n" + m4_block;
  }
  EXPECT_EQ(o.out, expected);
}

// A NEXUS file, whatever the format options say, gives the statistics of the same matrix
// written square; every DISTANCES block is a matrix of its own.
TEST(Run, NexusDistancesGiveTheStatisticsOfTheSquareMatrix) {
  const std::string data = std::string(CORVIN_TEST_DATA) + "/nexus/";
  scratch s;
  const auto without_names = [](std::string out) {
    for (std::size_t at; (at = out.find("Filename:")) != std::string::npos;)
      out.erase(at, out.find('\n', at) + 1 - at);
    return out;
  };
  for (const char* statistics : {"-Q", "-T"}) {
    const outcome square = s.run(std::string(statistics) + " -i '" + data + "square.phy'");
    ASSERT_EQ(square.status, 0) << square.err;
    for (const char* name :
         {"phangorn_lower.nex", "phangorn_both.nex", "phangorn_lower_nodiagonal.nex"}) {
      for (const char* format : {"-e", "-p", "-t"}) {
        const outcome o =
            s.run(std::string(statistics) + " -i " + format + " '" + data + name + "'");
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(without_names(o.out), without_names(square.out)) << name << format;
      }
    }
    const outcome two = s.run(std::string(statistics) + " '" + data + "phangorn_two_blocks.nex'");
    EXPECT_EQ(two.status, 0) << two.err;
    EXPECT_NE(two.out.find("Matrix_number:      2\n"), std::string::npos) << two.out;
  }
  s.write("none.nex", "#NEXUS\nBEGIN TREES; END;\n");
  s.write("missing.nex", "#NEXUS\nBEGIN DISTANCES; DIMENSIONS NTAX=2; MATRIX a 0 b ? 0; END;\n");
  for (const auto& [name, line] :
       {std::pair{"none.nex", "file none.nex holds no DISTANCES block"},
        {"missing.nex",
         "the distance between 'b' and 'a' is missing (file missing.nex, line 2, column 50)"}}) {
    const outcome o = s.run(name);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "Wrong file format.\nvarnox: " + std::string(line) + "\n") << name;
  }
}

TEST(Run, FailedWriteOfTheReportIsAFailure) {
  scratch s;
  s.write("m4.txt", m4);
  const std::string line =
      "cd '" + s.path().string() + "' && '" VARNOX_BINARY "' m4.txt >/dev/full 2>stderr.txt";
  const int raw = std::system(line.c_str());
  ASSERT_TRUE(WIFEXITED(raw));
  EXPECT_EQ(WEXITSTATUS(raw), 1);
  EXPECT_EQ(read_file(s.path() / "stderr.txt").rfind("varnox: output error", 0), 0u);
}

TEST(Run, ClosedPipeEndsTheRunWithoutSuccess) {
  scratch s;
  std::string many;
  for (int k = 0; k < 5000; ++k) many += m4;
  s.write("many.txt", many);
  const std::string line = "cd '" + s.path().string() +
                           "' && { '" VARNOX_BINARY
                           "' many.txt 2>/dev/null; echo $? >status.txt; } | head -1 >/dev/null";
  ASSERT_EQ(std::system(line.c_str()), 0);
  const std::string status = read_file(s.path() / "status.txt");
  EXPECT_NE(status, "0\n");  // ended by the signal of the closed pipe, or with status 1
}

// Labels are kept as the bytes read, NUL and bytes 128..255 included where the label format
// takes them, and printed back unchanged in the per-taxon table. In the extended format a NUL
// or a byte of 127..159 is white space and ends the label, unless the byte continues a UTF-8
// character.
TEST(Run, LabelBytesPrintedBackUnchanged) {
  scratch s;
  using namespace std::string_literals;
  const std::string nul_label = "A\0B\x80\xff\x9f    "s;
  s.write("phylip.txt", "4\n" + nul_label + "0 3 4 5\nB         3 0 5 4\n" +
                            "C         4 5 0 3\nD         5 4 3 0\n");
  s.write("utf8.txt",
          "4\nZ\xc3\xbcrich 0 3 4 5\nna\xc3\xafve 3 0 5 4\n\xe6\x97\xa5\xe6\x9c\xac 4 5 0 3\n"
          "\xc4\x81\xe2\x80\x94x 5 4 3 0\n");
  s.write("split.txt", "4\nA\0x 0 3 4 5\nB 3 0 5 4\nC 4 5 0 3\nD 5 4 3 0\n"s);
  s.write("nul.txt", "\0\0\0\n"s);

  struct Case {
    const char* args;
    std::vector<std::string> labels;  // in the table, in order; empty when the run fails
  };
  const Case cases[] = {
      {"-p -i -T phylip.txt", {nul_label, "B         ", "C         ", "D         "}},
      {"-p -i -Q phylip.txt", {nul_label, "B         ", "C         ", "D         "}},
      {"-i -T utf8.txt",
       {"Z\xc3\xbcrich", "na\xc3\xafve", "\xe6\x97\xa5\xe6\x9c\xac", "\xc4\x81\xe2\x80\x94x"}},
      {"-i -T split.txt", {}},
      {"-i nul.txt", {}},
  };
  for (const auto& c : cases) {
    const outcome o = s.run(c.args);
    if (c.labels.empty()) {
      EXPECT_EQ(o.status, 1) << c.args;
      EXPECT_EQ(o.err.substr(0, 27), "Wrong file format.\nvarnox: ") << c.args;
      continue;
    }
    EXPECT_EQ(o.status, 0) << c.args << ": " << o.err;
    std::size_t at = o.out.find("Taxon\t");
    ASSERT_NE(at, std::string::npos) << c.args;
    for (const std::string& label : c.labels) {
      at = o.out.find('\n', at) + 1;
      EXPECT_EQ(o.out.substr(at, label.size() + 1), label + "\t") << c.args;
    }
  }
}

// A name that opens as something other than a readable file: a directory, a socket.
TEST(Run, UnreadableInputNames) {
  scratch s;
  s.write("m4.txt", m4);
  fs::create_directory(s.path() / "dir");
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string sock_path = (s.path() / "sock").string();
  ASSERT_LT(sock_path.size(), sizeof addr.sun_path);
  std::strcpy(addr.sun_path, sock_path.c_str());
  ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
  for (const char* name : {"dir", "sock", "."}) {
    const outcome o = s.run(std::string("m4.txt ") + name);
    EXPECT_EQ(o.status, 1) << name;
    EXPECT_EQ(o.err.substr(0, 26), "Invalid filename.\nvarnox: ") << name;
    EXPECT_EQ(o.out, std::string("Filename:          m4.txt\nMatrix_number:      1\n") + m4_block)
        << name;
  }
  ::close(sock);
}

// A header that claims far more taxa than follow: the failure comes at the end of the input,
// without working through the rows that are missing.
TEST(Run, LargeHeaderWithFewValuesFailsAtTheEnd) {
  scratch s;
  s.write("few.e", "5000\nA 0 1 2\n");
  s.write("few.p", "5000\nA         0 1 2\n");
  s.write("few.t", std::string(5000, '\t') + "\nA\t0\t1\t2\n");
  for (const char* format : {"e", "p", "t"}) {
    const outcome o = s.run(std::string("-") + format + " - < few." + format);
    EXPECT_EQ(o.status, 1) << format;
    EXPECT_EQ(o.out, "Filename:          -\nMatrix_number:      1\n") << format;
    EXPECT_EQ(o.err.rfind("varnox: end of input: ", 0), 0u) << format << ": " << o.err;
  }
}

TEST(Run, ParseArgumentsLeftmostWins) {
  struct Case {
    std::vector<std::string_view> args;
    corvin::dist_format_type format;
    varnox::output_type kind;
    bool per_taxon;
    std::vector<std::string_view> names;
  };
  using corvin::dist_format_type;
  using varnox::output_type;
  const Case cases[] = {
      {{"-p", "-t", "f"}, dist_format_type::PHYLIP, output_type::QUARTET_STATS, false, {"f"}},
      {{"-p", "f", "-t"}, dist_format_type::PHYLIP, output_type::QUARTET_STATS, false, {"f"}},
      {{"-T", "-Q", "-i", "f", "g"},
       dist_format_type::EXTENDED_PHYLIP,
       output_type::TRIPLET_STATS,
       true,
       {"f", "g"}},
      {{"-pi", "-x", "--", "-", "-q"},
       dist_format_type::EXTENDED_PHYLIP,
       output_type::QUARTET_STATS,
       false,
       {"-pi", "-x", "--", "-", "-q"}},
      {{"-l", "-p", "f"}, dist_format_type::PHYLIP, output_type::QUARTET_STATS, false, {"f"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string_view> args = c.args;
    const varnox::run_settings s = varnox::parse_arguments(args);
    EXPECT_EQ(s.format, c.format);
    EXPECT_EQ(s.kind, c.kind);
    EXPECT_EQ(s.per_taxon, c.per_taxon);
    EXPECT_EQ(args, c.names);
  }
  struct Shape {
    std::vector<std::string_view> args;
    varnox::shape_type shape;
  };
  const Shape shapes[] = {{{"f"}, varnox::shape_type::SQUARE},
                          {{"-t", "-l", "f"}, varnox::shape_type::LOWER_TRIANGLE},
                          {{"f", "-c"}, varnox::shape_type::CSV},
                          {{"-c", "-l"}, varnox::shape_type::CSV}};
  for (const auto& c : shapes) {
    std::vector<std::string_view> args = c.args;
    EXPECT_EQ(varnox::parse_arguments(args).shape, c.shape);
  }
}

// A lower triangle (-l, its labels as -e, -p or -t say) and a comma-separated matrix (-c) give
// the statistics of the same matrix written square.
TEST(Run, LowerTriangleAndCsvGiveTheStatisticsOfTheSquare) {
  scratch s;
  s.write("square.txt", m4);
  s.write("lower.txt", "4\nA\nB 3\nC 4 5\nD 5 4 3\n");
  s.write("lower.phy", "    4\nA         \nB           3.0000\nC           4.0000  5.0000\n"
                       "D           5.0000  4.0000  3.0000\n");
  s.write("lower.tab", "4\nA\t0\nB\t3\t0\nC\t4\t5\t0\nD\t5\t4\t3\t0\n");
  s.write("r.csv", "\"\",\"A\",\"B\",\"C\",\"D\"\r\n\"A\",0,3,4,5\r\n\"B\",3,0,5,4\r\n"
                   "\"C\",4,5,0,3\r\n\"D\",5,4,3,0\r\n");
  s.write("pandas.csv", ",A,B,C,D\nA,0.0,3.0,4.0,5.0\nB,3.0,0.0,5.0,4.0\nC,4.0,5.0,0.0,3.0\n"
                        "D,5.0,4.0,3.0,0.0\n");
  s.write("square.phy", "4\nA         0 3 4 5\nB         3 0 5 4\nC         4 5 0 3\n"
                        "D         5 4 3 0\n");
  const struct {
    const char* square;
    const char* shape;
  } cases[] = {{"square.txt", "-l lower.txt"},
               {"-p square.phy", "-p -l lower.phy"},
               {"square.txt", "-l -t lower.tab"},
               {"square.txt", "-c r.csv"},
               {"square.txt", "-c pandas.csv"}};
  for (const char* options : {"-i ", "-T -i "}) {
    for (const auto& c : cases) {
      const outcome square = s.run(options + std::string(c.square));
      ASSERT_EQ(square.status, 0) << square.err;
      const outcome o = s.run(options + std::string(c.shape));
      EXPECT_EQ(o.status, 0) << c.shape << o.err;
      EXPECT_EQ(o.err, "") << c.shape;
      EXPECT_EQ(o.out.substr(o.out.find('\n')), square.out.substr(square.out.find('\n')))
          << c.shape;
    }
  }
}

TEST(Run, AsymmetricCsvWarnsOncePerMatrix) {
  scratch s;
  const std::string asymmetric = ",A,B,C,D\nA,0,3,4,5\nB,3,0,5,4\nC,4,5,0,3\nD,5,4.5,3.0000001,0\n";
  s.write("a.csv", asymmetric + asymmetric);
  const outcome o = s.run("a.csv -c");
  EXPECT_EQ(o.status, 0);
  const std::string warning = "varnox: warning: matrix 1 is not symmetric; the largest "
                              "difference: 'B' to 'D' is 4, 'D' to 'B' is 4.5; the upper "
                              "triangle is used\n";
  EXPECT_EQ(o.err, warning + std::string(warning).replace(warning.find('1'), 1, "2"));
  EXPECT_EQ(o.out, "Filename:          a.csv\nMatrix_number:      1\n" + std::string(m4_block) +
                       "Matrix_number:      2\n" + m4_block);
}

}  // namespace

TEST(Run, ParseRunOptions) {
  std::vector<std::string_view> args{
      "--all",      "-j",  "3",          "--seed=18446744073709551615", "f", "--output=jsonl",
      "--plot=p/x", "-j2", "--threads=5"};
  const varnox::run_settings s = varnox::parse_arguments(args);
  EXPECT_TRUE(s.all_quartets);
  EXPECT_EQ(s.threads, 3);  // the leftmost of -j 3, -j2 and --threads=5
  EXPECT_EQ(s.seed, UINT64_MAX);
  EXPECT_EQ(s.output, varnox::output_form::JSONL);
  EXPECT_EQ(s.plot_prefix, "p/x");
  EXPECT_EQ(args, std::vector<std::string_view>{"f"});
  for (std::vector<std::string_view> bad : {std::vector<std::string_view>{"f", "-j"},
                                            {"-j0", "f"},
                                            {"--threads=1025", "f"},
                                            {"--seed=-1", "f"},
                                            {"--seed=1x", "f"},
                                            {"--seed=", "f"},
                                            {"--output=xml", "f"},
                                            {"--plot=", "f"}}) {
    const std::string first(bad.front());
    EXPECT_THROW(varnox::parse_arguments(bad), corvin::argument_error) << first;
  }
}

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::size_t count_tabs(const std::string& line) {
  return static_cast<std::size_t>(std::count(line.begin(), line.end(), '\t'));
}

// Whether python3 finds every file (or, with `lines`, every line of every file) well-formed
// JSON or XML; skipped when there is no python3.
int python_check(const scratch& s, const std::string& program, const std::string& files) {
  if (std::system("python3 -c '' 2>/dev/null") != 0) return -1;
  const std::string line =
      "cd '" + s.path().string() + "' && python3 -c '" + program + "' " + files;
  return WEXITSTATUS(std::system(line.c_str()));
}
const char* const json_lines_check =
    "import json, sys\n"
    "for f in sys.argv[1:]:\n"
    "    for line in open(f, encoding=\"utf-8\"): json.loads(line)\n";
const char* const xml_check = "import sys, xml.etree.ElementTree as E\n"
                              "for f in sys.argv[1:]: E.parse(f)\n";

// The machine-readable forms: a header and whole rows of as many fields, NaN where nothing was
// examined, the rows of the matrices done before a failure and nothing of the failing one.
TEST(Run, TabSeparatedAndJsonLines) {
  scratch s;
  s.write("m4.txt", m4);
  s.write("two.txt", "2\np 0 1\nq 1 0\n");
  s.write("odd.txt", "4\nA<&\"\xff 0 3 4 5\nB 3 0 5 4\nC 4 5 0 3\nD 5 4 3 0\n");
  s.write("short.txt", "3\nA 0 1 2\nB 1 0\n");

  outcome o = s.run("--output=tsv m4.txt two.txt short.txt");
  EXPECT_EQ(o.status, 1);
  std::vector<std::string> lines = split_lines(o.out);
  ASSERT_EQ(lines.size(), 3u) << o.out;
  EXPECT_EQ(lines[0].rfind("file\tmatrix\ttaxa\texamined\tfraction\tsum_of_squares\t", 0), 0u);
  EXPECT_NE(lines[0].find("\tdelta_sd\tq_residual\tmean_distance\tdelta_histogram_00\t"),
            std::string::npos);
  EXPECT_EQ(
      lines[1].rfind("m4.txt\t1\t4\t1\t1.0\t100.0\t5.0\t0.5\t0.5\t0.2\t0.4\t0.2\t2.0\t0.4\t", 0),
      0u)
      << lines[1];
  EXPECT_NE(lines[2].find("two.txt\t2\t2\t0\t1.0\t1.0\t1.0\tNaN\tNaN\t0.0\t0.0\t0.0\tNaN\t"),
            std::string::npos)
      << lines[2];
  for (const std::string& line : lines) EXPECT_EQ(count_tabs(line), count_tabs(lines[0])) << line;
  EXPECT_EQ(o.out.back(), '\n');

  o = s.run("--output=tsv -i -T m4.txt odd.txt");
  EXPECT_EQ(o.status, 0) << o.err;
  lines = split_lines(o.out);
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines[0], "file\tmatrix\ttaxa\ttaxon\ttriplets\tnon_hierarchicness\tabsolute_mean_m\t"
                      "rescaled_mean_m\tabsolute_mean_u\trescaled_mean_u");
  EXPECT_EQ(lines[5].rfind("odd.txt\t2\t4\t\"A<&\"\"\xff\"\t3\t", 0), 0u) << lines[5];

  o = s.run("--output=jsonl -i m4.txt two.txt odd.txt");
  EXPECT_EQ(o.status, 0) << o.err;
  lines = split_lines(o.out);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].rfind("{\"file\":\"m4.txt\",\"matrix\":1,\"taxa\":4,\"examined\":1,"
                           "\"fraction\":1.0,\"sum_of_squares\":100.0,",
                           0),
            0u)
      << lines[0];
  EXPECT_NE(lines[0].find("\"delta_histogram\":[0,0,0,0,0,0,0,0,0,0,1,0,0,0,0,0,0,0,0,0]"),
            std::string::npos);
  EXPECT_NE(lines[0].find("\"per_taxon\":[{\"taxon\":\"A\",\"examined\":1,\"delta_value\":0.5,"),
            std::string::npos);
  EXPECT_NE(lines[1].find("\"delta_value\":null,"), std::string::npos) << lines[1];
  EXPECT_NE(lines[2].find("{\"taxon\":\"A<&\\\"\xc3\xbf\","), std::string::npos) << lines[2];
  s.write("out.jsonl", o.out);
  EXPECT_NE(python_check(s, json_lines_check, "out.jsonl"), 1);
}

// Delta plots: one self-contained SVG document per quartet matrix, labels escaped; none for
// triplets; a plot that cannot be written fails the run.
TEST(Run, DeltaPlots) {
  scratch s;
  s.write("m4.txt", m4);
  s.write("odd.txt", "4\nA<&\"\xff 0 3 4 5\nB 3 0 5 4\nC 4 5 0 3\nD 5 4 3 0\n");
  // 1000 taxa, made up: the plot alone.
  corvin::stats::quartet_result r;
  r.ntax = 1000;
  r.examined = 20260000;
  r.delta_histogram = {5, 50, 500, 5000, 50000, 500000, 5000000, 9000000, 5000000};
  corvin::tax_lab_type labels(1000);
  for (int t = 0; t < 1000; ++t) {
    r.taxa.push_back({});
    r.taxa.back().delta_value = float(t % 97) / 300.0f;
    labels[std::size_t(t)] = "a_rather_long_taxon_label_" + std::to_string(t);
  }
  s.write("plots-3.svg", varnox::delta_plot({"made up", 3}, r, labels));
  outcome o = s.run("--plot=plots m4.txt odd.txt");
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out.find("Taxon\t"), std::string::npos) << "no table without -i";
  for (const char* name : {"plots-1.svg", "plots-2.svg", "plots-3.svg"}) {
    const std::string svg = read_file(s.path() / name);
    EXPECT_EQ(svg.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg ", 0), 0u) << name;
    EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n") << name;
    EXPECT_EQ(svg.find("<script"), std::string::npos);
    EXPECT_EQ(svg.find("href"), std::string::npos);
  }
  EXPECT_NE(read_file(s.path() / "plots-2.svg").find(">A&lt;&amp;&quot;\xc3\xbf<"),
            std::string::npos);
  EXPECT_NE(python_check(s, xml_check, "plots-1.svg plots-2.svg plots-3.svg"), 1);

  o = s.run("-T --plot=tri m4.txt");
  EXPECT_EQ(o.status, 0);
  EXPECT_FALSE(fs::exists(s.path() / "tri-1.svg"));
  o = s.run("--plot=missing/dir/p m4.txt");
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err.rfind("varnox: plot error: cannot open \"missing/dir/p-1.svg\"", 0), 0u) << o.err;
}

// A seeded sample: the same bytes run after run and for every thread count.
TEST(Run, SeededSamplesRepeat) {
  scratch s;
  std::string text = "151\n";
  for (int i = 0; i < 151; ++i) {
    text += "t" + std::to_string(i);
    for (int j = 0; j < 151; ++j)
      text += " " + std::to_string(i == j ? 0 : 1 + (i * j + i + j) % 7);
    text += "\n";
  }
  s.write("m151.txt", text);
  const outcome seeded = s.run("--seed=5 -j 1 m151.txt");
  EXPECT_EQ(seeded.status, 0);
  EXPECT_NE(seeded.out.find("Fraction_examined:  9.73506E-01\n"), std::string::npos) << seeded.out;
  EXPECT_EQ(s.run("-j 2 --seed=5 m151.txt").out, seeded.out);
}

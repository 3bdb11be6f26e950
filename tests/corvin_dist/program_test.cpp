// The built corvin-dist, run as a user runs it, alone and into varnox.
#include "../support/program.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

using corvin::testing::outcome;
using corvin::testing::read_file;
using corvin::testing::shell_quoted;

class Program : public ::testing::Test {
 protected:
  /// A file of the test's directory holding `text`; its path.
  std::string file(const std::string& name, const std::string& text) {
    return dir_.write(name, text);
  }
  /// Runs the shell command `command` in the test's directory, `input` on standard input;
  /// standard output goes to `out_path` when one is given.
  outcome shell(const std::string& command, const std::string& input = "",
                const std::string& out_path = "") {
    return dir_.shell("(" + command + ") <" + shell_quoted(file(".stdin", input)), false, out_path);
  }
  static std::string command(const char* binary, const std::vector<std::string>& args) {
    return corvin::testing::scratch::command_line(binary, args);
  }
  outcome run(const char* binary, const std::vector<std::string>& args,
              const std::string& input = "", const std::string& out_path = "") {
    return dir_.run(binary, args, input, out_path);
  }
  outcome dist(const std::vector<std::string>& args, const std::string& input = "") {
    return run(CORVIN_DIST_BINARY, args, input);
  }
  outcome varnox(const std::vector<std::string>& args, const std::string& input) {
    return run(VARNOX_BINARY, args, input);
  }

  corvin::testing::scratch dir_;
};

const std::string quant_2x2 = "2 2\nA 1 2\nB 3 5\n";
const std::string euclidean_2x2 = "2\nA 0 2.5495098\nB 2.5495098 0\n";  // sqrt(6.5)

TEST_F(Program, InputFormats) {
  struct Case {
    std::vector<std::string> args;
    std::string input;
    std::string out;
  };
  const Case cases[] = {
      {{},
       ">s1\nACGTACGTAC\n>s2\nACGTACGTAA\n>s3\nTCGTACGTAA\n",
       "3\ns1 0 0.1 0.2\ns2 0.1 0 0.1\ns3 0.2 0.1 0\n"},
      // detected, wrapped; the gap is missing data
      {{"-"}, "\n  \n> x \nac\ngt\n>y\nac.a\n", "2\nx 0 0.33333334\ny 0.33333334 0\n"},
      // N, ? and case: only A-C differs, over 3 sites
      {{}, ">a\nACGTN\n>b\ncc?tA\n", "2\na 0 0.33333334\nb 0.33333334 0\n"},
      {{"-m", "N", "--deletion", "complete"},
       ">a\nACGTN\n>b\ncc?tA\n>c\n-CGTA\n",
       "3\na 0 0 0\nb 0 0 0\nc 0 0 0\n"},  // only sites 2 and 4 are known everywhere
      {{"-m", "poisson", "--alphabet", "protein"},
       ">a\nMKV\n>b\nMKW\n",
       "2\na 0 0.4054651\nb 0.4054651 0\n"},  // -ln(1 - 1/3)
      {{"-m", "K80", "-c", "square", "-j", "2"},
       ">a\nAAAAAAAAAA\n>b\nAAAAAAAAAG\n",
       "2\na 0 0.012448261\nb 0.012448261 0\n"},                         // (-ln(0.8) / 2)²
      {{"-f", "fasta", "-o", "phylip"}, "ACGT\n", "1\n           0\n"},  // no header: empty label
      {{}, quant_2x2, euclidean_2x2},
      {{"-f", "extended"}, quant_2x2, euclidean_2x2},
      {{"-f", "phylip"}, "2 2\nA         1 2\nB         3 5\n", euclidean_2x2},
      {{"-fphylip", "-otab"},
       "2 2\nA         1 2\nB  x      3 5\n",
       "\tA\tB  x\nA\t0\t2.5495098\nB  x\t2.5495098\t0\n"},  // padding dropped, inner blanks kept
      {{"-f", "commented"}, "2 2\nA first 1 2\nB [second] 3 5\n", euclidean_2x2},
      {{"-f", "nexus"}, quant_2x2, euclidean_2x2},
      {{"-f", "nexus-enclosed"}, quant_2x2, euclidean_2x2},
      {{}, quant_2x2 + "\n" + "1 3\nsolo 1 2 3\n", euclidean_2x2 + "1\nsolo 0\n"},
      {{"-k", "discr"}, "2 4\nA ACGT\nB A C G A\n", "2\nA 0 0.25\nB 0.25 0\n"},
      {{"-k", "count", "-d", "bray-curtis"}, "2 3\nA 1 0 3\nB 2 2 0\n", "2\nA 0 0.75\nB 0.75 0\n"},
      {{"-k", "count", "--distance=edgar"}, "2 3\nA 1 0 3\nB 2 2 0\n", "2\nA 0 0.75\nB 0.75 0\n"},
      {{"-d", "manhattan"}, quant_2x2, "2\nA 0 2.5\nB 2.5 0\n"},
      {{"-c", "square"}, quant_2x2, "2\nA 0 6.5\nB 6.5 0\n"},
      {{"-o", "phylip"}, quant_2x2, "2\nA          0 2.5495098\nB          2.5495098 0\n"},
      {{"-o", "tab"}, quant_2x2, "\tA\tB\nA\t0\t2.5495098\nB\t2.5495098\t0\n"},
  };
  for (const Case& c : cases) {
    const outcome r = dist(c.args, c.input);
    EXPECT_EQ(r.status, 0) << c.input << r.err;
    EXPECT_EQ(r.err, "") << c.input;
    EXPECT_EQ(r.out, c.out) << c.input;
  }
  // A named file reads as standard input does.
  const outcome named = dist({"-d", "manhattan", file("in.txt", quant_2x2)});
  EXPECT_EQ(named.out, "2\nA 0 2.5\nB 2.5 0\n");
}

TEST_F(Program, AlignmentAndNexusFormats) {
  const std::string taxa = "#NEXUS\nBEGIN TAXA; DIMENSIONS NTAX=2; TAXLABELS a b; END;\n";
  const std::string nexus_data = "BEGIN DATA; DIMENSIONS NCHAR=4; MATRIX a ACGT b ACGA; END;\n";
  const std::string nexus_distances =
      "BEGIN DISTANCES; FORMAT TRIANGLE=UPPER NODIAGONAL; MATRIX a 0.5 b; END;\n";
  struct Case {
    std::vector<std::string> args;
    std::string input;
    std::string out;
  };
  const Case cases[] = {
      {{"-f", "phylip-alignment"}, "2 4\na ACGT\nb ACGA\n", "2\na 0 0.25\nb 0.25 0\n"},
      {{"--format=phylip-alignment", "-o", "tab"},
       "2 8 I\nSeq0000001ACGT\nSeq0000002ACGA\n\nACGT\nACGT\n",
       "\tSeq0000001\tSeq0000002\nSeq0000001\t0\t0.125\nSeq0000002\t0.125\t0\n"},
      // NEXUS by its first word: the first DATA, CHARACTERS or DISTANCES block decides.
      {{}, taxa + nexus_data + nexus_distances, "2\na 0 0.25\nb 0.25 0\n"},
      {{},
       taxa + nexus_distances + nexus_data + nexus_distances,
       "2\na 0 0.5\nb 0.5 0\n2\na 0 0.5\nb 0.5 0\n"},
      {{"-f", "nexus-alignment"}, taxa + nexus_distances + nexus_data, "2\na 0 0.25\nb 0.25 0\n"},
      {{"-f", "nexus-distances"}, taxa + nexus_data + nexus_distances, "2\na 0 0.5\nb 0.5 0\n"},
      // FASTA names are the headers' first words, or the whole lines when asked.
      {{}, ">a first\nACGT\n>b second\nACGA\n", "2\na 0 0.25\nb 0.25 0\n"},
      {{"--full-headers", "-o", "tab"},
       ">a first\nACGT\n>b second\nACGA\n",
       "\ta first\tb second\na first\t0\t0.25\nb second\t0.25\t0\n"},
  };
  for (const Case& c : cases) {
    const outcome r = dist(c.args, c.input);
    EXPECT_EQ(r.status, 0) << c.input << r.err;
    EXPECT_EQ(r.err, "") << c.input;
    EXPECT_EQ(r.out, c.out) << c.input;
  }
  // Every file of one alignment, as ape writes it, gives the matrix of its FASTA form.
  const std::string data = std::string(CORVIN_TEST_DATA) + "/alignments/";
  const outcome want = dist({data + "ape.fasta"});
  ASSERT_EQ(want.status, 0) << want.err;
  for (const auto& [name, format] : {std::pair{"ape_one_line.phy", "phylip-alignment"},
                                     {"ape_interleaved_narrow.phy", "phylip-alignment"},
                                     {"ape_nexus.nex", ""},
                                     {"ape_nexus_interleaved.nex", "nexus-alignment"}}) {
    std::vector<std::string> args{data + name};
    if (*format != '\0') args = {"-f", format, data + name};
    EXPECT_EQ(dist(args).out, want.out) << name;
  }
}

// Distance matrices of every layout, written in every output format.
TEST_F(Program, DistanceMatrixFormats) {
  const std::string square = "3\nA 0 0.5 2\nB 0.5 0 1\nC 2 1 0\n";
  struct Case {
    std::vector<std::string> args;
    std::string input;
    std::string out;
  };
  const Case cases[] = {
      {{"-f", "square"}, square + "\n" + square, square + square},
      {{"-f", "square-phylip"},
       "3\nA         0 0.5 2\nB         0.5 0 1\nC         2 1 0\n",
       square},
      {{"-f", "square-tab"}, "\tA\tB\tC\nA\t0\t0.5\t2\nB\t0.5\t0\t1\nC\t2\t1\t0\n", square},
      {{"-f", "lower"}, "3\nA\nB 0.5\nC 2 1\n", square},
      {{"-f", "lower"}, "3\nA 0\nB 0.5 0\nC 2 1 0\n", square},
      {{"-f", "csv"},
       "\"\",\"A\",\"B\",\"C\"\r\n\"A\",0,0.5,2\r\n\"B\",0.5,0,1\r\n\"C\",2,1,0\r\n",
       square},
      {{"-f", "pairs"}, "seq1,seq2,distance\nA,B,0.5\nC,A,2\nB,C,1\n", square},
      {{"-f", "pairs", "-c", "square"},
       "A B 0.5\nA C 2\nB C 1\n",
       "3\nA 0 0.25 4\nB 0.25 0 1\nC 4 1 0\n"},
      {{"-f", "square", "-o", "csv"}, square, ",A,B,C\nA,0,0.5,2\nB,0.5,0,1\nC,2,1,0\n"},
      {{"-f", "square", "-o", "lower"}, square, "3\nA\nB 0.5\nC 2 1\n"},
      {{"-f", "csv", "-o", "csv"},
       ",A,B,C\nA,0,0.5,2\nB,0.5,0,1\nC,2,1,0\n",
       ",A,B,C\nA,0,0.5,2\nB,0.5,0,1\nC,2,1,0\n"},
      {{"-f", "lower", "-o", "lower"}, "3\nA\nB 0.5\nC 2 1\n", "3\nA\nB 0.5\nC 2 1\n"},
  };
  for (const Case& c : cases) {
    const outcome r = dist(c.args, c.input);
    EXPECT_EQ(r.status, 0) << c.input << r.err;
    EXPECT_EQ(r.err, "") << c.input;
    EXPECT_EQ(r.out, c.out) << c.input;
  }
  const outcome missing = dist({"-f", "pairs"}, "A B 0.5\nA C NA\n");
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err,
            "corvin-dist: data error: expected a number, found 'NA' (standard input, line 2, "
            "column 5); a missing distance for the pair 'A' and 'C': every pair needs a value\n");
  const outcome none = dist({"-f", "csv"}, "\n");
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.err, "corvin-dist: standard input holds no matrix\n");
}

TEST_F(Program, HelpAndVersion) {
  for (const char* help : {"-h", "--help", "--he"}) {
    const outcome r = dist({help, "no-such-file"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("Usage: corvin-dist [options] [FILE]\n", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("--convert C"), std::string::npos);
    EXPECT_EQ(r.err, "");
  }
  const outcome v = dist({"--version"});
  EXPECT_EQ(v.status, 0);
  EXPECT_EQ(v.out.rfind("corvin-dist ", 0), 0u);
}

// Every failure: one line on standard error that names what and where, status 1, and no matrix
// on standard output unless an earlier one was complete.
TEST_F(Program, Failures) {
  file("in.txt", "2 2\nA 1 x\nB 3 5\n");
  fs::create_directory(dir_.path() / "folder");
  std::string many;
  for (int k = 0; k < 5001; ++k) many += ">s" + std::to_string(k) + "\nA\n";
  struct Case {
    std::vector<std::string> args;
    std::string input;
    std::string err;  // the start of the message, after "corvin-dist: "
    std::string out = "";
  };
  const Case cases[] = {
      {{"-q"}, "", "unknown option '-q'; the options are -f/--format"},
      {{"-d", "euclid"}, quant_2x2, "unknown distance 'euclid' for -d/--distance; accepted: "},
      {{"-o"}, "", "option -o/--output needs a value: extended, phylip, tab"},
      {{"a", "b"}, "", "only one input may be given, not both 'a' and 'b'"},
      {{"missing.txt"}, "", "name error: cannot open 'missing.txt': No such file or directory"},
      {{"folder"}, "", "name error: cannot read 'folder': it is a directory"},
      {{"in.txt"}, "", "data error: expected a number, found 'x' (file in.txt, line 2, column 5)"},
      {{}, "", "standard input holds no matrix"},
      {{"-f", "fasta"}, "", "standard input holds no sequence"},
      {{}, ">s1\n\n>s2\nAC\n", "standard input: the first sequence, \"s1\", has no sites"},
      {{},
       ">s1\nACGTACGTAC\n>s2\nACGTACGTAA\n>s3\nACGTACGTA\n",
       "standard input: sequence 3, \"s3\", has 9 sites, the first, \"s1\", has 10: the sequences "
       "are not aligned"},
      {{},
       ">s1\nACGT\n>s2\nAC1T\n",
       "invalid character: '1' at position 3 of sequence \"s2\" (standard input, line 4, "
       "column 3)"},
      {{},
       ">s1\nACGT\n>s1\nACGT\n",
       "data error: the sequence name \"s1\" appears twice (standard input, line 3)"},
      {{}, many, "container error: a sequence vector holds at most 5000 sequences"},
      // An alignment read as a character matrix: the hint names the alignment format.
      {{},
       "2 4\na ACGT\nb ACGA\n",
       "data error: expected a number, found 'ACGT' (standard input, line 2, column 3); a PHYLIP "
       "alignment? try -f phylip-alignment"},
      {{"-f", "nexus-distances"},
       "#NEXUS\nBEGIN DATA; DIMENSIONS NTAX=1 NCHAR=1; MATRIX a A; END;",
       "standard input holds no DISTANCES block"},
      {{},
       "#NEXUS\nBEGIN TREES; END;",
       "standard input holds no DISTANCES, DATA or CHARACTERS block"},
      {{},
       "#NEXUS\nBEGIN DISTANCES; DIMENSIONS NTAX=2; MATRIX a 0 b ? 0; END;",
       "data error: the distance between 'b' and 'a' is missing (standard input, line 2, "
       "column 50)"},
      {{"-f", "phylip-alignment"},
       "2 4\na ACGT\nb ACG\n",
       "end of input: the input ends with the sequence of 'b' at 3 of the 4 characters"},
      {{}, "2 2\nA 1 2\nB 3", "end of input: expected a number (standard input, line 4"},
      {{}, "0 2\n", "range error: taxon count 0 is outside 1..5000 (standard input, line 1"},
      {{"-k", "count", "-d", "edgar"}, "2 2\nA 1 -1\nB 0 0\n", "range error: count -1 is negative"},
      {{"-k", "count"},
       quant_2x2,
       "the distance euclidean is not defined for count matrices; they take bray-curtis or edgar"},
      {{"-d", "bray-curtis"},
       quant_2x2,
       "the distance bray-curtis is defined for count matrices only; give -k count or another "
       "distance"},
      {{"-d", "chord"},
       "3 2\nA 1 2\nB 3 5\nC 0 0\n",
       "standard input, matrix 1: undefined chord distance: range error: the distance of taxa "
       "\"A\" and \"C\" is not a number, not a non-negative real"},
      {{"-c", "neg-log"},
       ">s1\nAC\n>s2\nAG\n>s3\nTG\n",
       "standard input: undefined neg-log conversion: range error: logarithm of 0 (the distance 1 "
       "of taxa \"s1\" and \"s3\")"},
      {{"-c", "arcsin"},
       quant_2x2,
       "standard input, matrix 1: undefined arcsin conversion: argument error: arc sine beyond 1 "
       "(the distance 2.5495098 of taxa \"A\" and \"B\")"},
      {{"--full-headers"},
       ">s 1\nAC\n>s2\nAG\n",
       "standard input: range error: the label \"s 1\" of row 1 holds a blank, which extended "
       "PHYLIP cannot carry; write the matrix as tab-separated"},
      {{"-o", "phylip"},
       ">long_label_name\nAC\n>s2\nAG\n",
       "standard input: range error: the label \"long_label_name\" of row 1 has 15 characters, "
       "more than the 10 of PHYLIP; write the matrix as extended PHYLIP"},
      {{"-m", "JC69"},
       ">s1\nACGT\n>s2\nCATG\n",
       "standard input: argument error: the JC69 distance of taxa \"s1\" and \"s2\" is undefined: "
       "4 of 4 compared sites differ (p = 1), the model saturates (the argument of its logarithm "
       "is -0.333333333, not positive); the raw model gives p (-m raw)"},
      {{},
       ">s1\nAC--\n>s2\n--GT\n",
       "standard input: argument error: the RAW distance of taxa \"s1\" and \"s2\" is undefined: "
       "no site where both hold a known state"},
      {{"-m", "TS", "--alphabet", "protein"},
       ">s1\nMKVA\n>s2\nMKVC\n",
       "standard input: formula error: the model TS is not defined for amino acids"},
      {{"-m", "raw", "--gamma", "2"},
       ">s1\nAC\n",
       "--gamma applies to the models JC69, K80, F81 and TN93, not raw"},
      {{"-m", "K80"},
       quant_2x2,
       "-m/--model, --deletion, --gamma and --alphabet apply to aligned sequences"},
      {{},
       quant_2x2 + "2 2\nA 1 2\nB 3 y\n",
       "data error: expected a number, found 'y' (standard input, line 6, column 5)",
       euclidean_2x2},  // the first matrix is complete and stays written
  };
  for (const Case& c : cases) {
    const outcome r = dist(c.args, c.input);
    EXPECT_EQ(r.status, 1) << c.err;
    EXPECT_EQ(r.err.rfind("corvin-dist: " + c.err, 0), 0u) << r.err << "wanted: " << c.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;  // one line
    EXPECT_EQ(r.out, c.out) << c.err;
  }
}

TEST_F(Program, FailedOutputIsAFailure) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const outcome r = run(CORVIN_DIST_BINARY, {}, quant_2x2, "/dev/full");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("corvin-dist: cannot write the output: ", 0), 0u) << r.err;
}

// corvin-dist output read by varnox gives exactly the statistics of the same matrix written by
// hand: the distances are thirds, which no short decimal holds, written by hand to ten digits.
// PHYLIP labels come back padded, in the matrix written by hand as in the one written by the
// program.
TEST_F(Program, IntoVarnoxAsWrittenByHand) {
  const std::string chars =
      "5 3\nAlpha 0 0 0\nBeta_2 1 0 0\nGamma 1 2 0\nDelta 4 1 0\nEpsilon 3 5 0\n";
  const std::string rows[] = {"0 0.3333333333 1 1.6666666667 2.6666666667\n",
                              "0.3333333333 0 0.6666666667 1.3333333333 2.3333333333\n",
                              "1 0.6666666667 0 1.3333333333 1.6666666667\n",
                              "1.6666666667 1.3333333333 1.3333333333 0 1.6666666667\n",
                              "2.6666666667 2.3333333333 1.6666666667 1.6666666667 0\n"};
  const std::string by_hand = "5\nAlpha " + rows[0] + "Beta_2 " + rows[1] + "Gamma " + rows[2] +
                              "Delta " + rows[3] + "Epsilon " + rows[4];
  const std::string by_hand_phylip = "5\nAlpha     " + rows[0] + "Beta_2    " + rows[1] +
                                     "Gamma     " + rows[2] + "Delta     " + rows[3] +
                                     "Epsilon   " + rows[4];
  for (const char* statistics : {"-Q", "-T"}) {
    const outcome want = varnox({statistics, "-i", "-"}, by_hand);
    const outcome want_phylip = varnox({statistics, "-i", "-p", "-"}, by_hand_phylip);
    ASSERT_EQ(want.status, 0) << want.err;
    ASSERT_NE(want.out.find("Matrix_number:"), std::string::npos);
    for (const auto& [output, flag] :
         {std::pair{"extended", "-e"}, {"phylip", "-p"}, {"tab", "-t"}}) {
      const outcome d = dist({"-d", "manhattan", "-o", output}, chars);
      ASSERT_EQ(d.status, 0) << d.err;
      const outcome got = varnox({statistics, "-i", flag, "-"}, d.out);
      EXPECT_EQ(got.status, 0) << got.err;
      EXPECT_EQ(got.out, std::string(flag) == "-p" ? want_phylip.out : want.out)
          << statistics << " " << output;
    }
  }
}

// An alignment of five sequences (a gap written ".", a sequence over two lines) through both
// programs in a pipe, against the fractions of differing sites written by hand: the gap is
// missing data, so s5 is compared over 9 sites.
TEST_F(Program, FastaIntoVarnox) {
  file("aln.fasta", ">s1\nACGTACGTAC\n>s2\nACGTACGTAA\n>s3\nACGTACTTAA\n"
                    ">s4\nTCGTACTTAA\n>s5\nTTGAA\nC.TAC\n");
  const std::string by_hand = "5\n"
                              "s1 0 0.1 0.2 0.3 0.33333334\n"
                              "s2 0.1 0 0.1 0.2 0.44444445\n"
                              "s3 0.2 0.1 0 0.1 0.44444445\n"
                              "s4 0.3 0.2 0.1 0 0.33333334\n"
                              "s5 0.33333334 0.44444445 0.44444445 0.33333334 0\n";
  EXPECT_EQ(dist({"aln.fasta"}).out, by_hand);
  for (const char* statistics : {"-Q", "-T"}) {
    const outcome got = shell(command(CORVIN_DIST_BINARY, {"aln.fasta"}) + " | " +
                              command(VARNOX_BINARY, {statistics, "-i", "-"}));
    const outcome want = varnox({statistics, "-i", "-"}, by_hand);
    EXPECT_EQ(got.status, 0) << got.err;
    EXPECT_EQ(got.err, "");
    EXPECT_NE(got.out.find("Matrix_number:"), std::string::npos);
    EXPECT_EQ(got.out, want.out);
  }
}

}  // namespace

// The readers of lower triangles, comma-separated matrices and pair lists, on files in the shapes
// their producers write, and the refusal of missing values by every reader.
#include <corvin/read.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace corvin;
using read::text_input;
using L = label_format_type;

dist_mat_type square(const std::string& text) {
  auto in = text_input::from_string(text);
  dist_mat_type m(read::read_dist_header(in, dist_format_type::EXTENDED_PHYLIP));
  read::read_dist_mat(in, dist_format_type::EXTENDED_PHYLIP, m);
  return m;
}

dist_mat_type lower(const std::string& text, L labels_as) {
  auto in = text_input::from_string(text);
  dist_mat_type m(read::read_dist_header(in, dist_format_type::EXTENDED_PHYLIP));
  read::read_lower_dist_mat(in, labels_as, m);
  EXPECT_TRUE(in.only_blanks_left());
  return m;
}

dist_mat_type csv(const std::string& text) {
  auto in = text_input::from_string(text);
  tax_lab_type labels = read::read_csv_header(in);
  dist_mat_type m(static_cast<int>(labels.size()));
  read::read_csv_dist_mat(in, labels, m);
  EXPECT_TRUE(in.only_blanks_left());
  return m;
}

dist_mat_type pairs(const std::string& text) {
  auto in = text_input::from_string(text);
  return read::read_pair_list(in);
}

// PHYLIP labels come padded to 10 characters; the comparison is of names.
dist_mat_type trimmed(dist_mat_type m) {
  for (int t = 0; t < m.ntax(); ++t) {
    std::string label = m.labels()[std::size_t(t)];
    label.erase(label.find_last_not_of(' ') + 1);
    m.set_label(t, label);
  }
  return m;
}

const char* const primates_square =
    "9\n"
    "Homo 0 0.0625 0.1250 0.1875 0.2500 0.3125 0.3750 0.4375 0.5000\n"
    "Pan 0.0625 0 0.1635 0.2260 0.2885 0.3510 0.4135 0.4760 0.5385\n"
    "Gorilla 0.1250 0.1635 0 0.2645 0.3270 0.3895 0.4520 0.5145 0.5770\n"
    "Pongo 0.1875 0.2260 0.2645 0 0.3655 0.4280 0.4905 0.5530 0.6155\n"
    "Hylobates 0.2500 0.2885 0.3270 0.3655 0 0.4665 0.5290 0.5915 0.6540\n"
    "Macaca 0.3125 0.3510 0.3895 0.4280 0.4665 0 0.5675 0.6300 0.6925\n"
    "Papio 0.3750 0.4135 0.4520 0.4905 0.5290 0.5675 0 0.6685 0.7310\n"
    "Cebus 0.4375 0.4760 0.5145 0.5530 0.5915 0.6300 0.6685 0 0.7695\n"
    "Saimiri 0.5000 0.5385 0.5770 0.6155 0.6540 0.6925 0.7310 0.7695 0\n";

// As PHYLIP's distance programs write the lower triangle: 10-character names, values of eight
// characters, seven to a line, continuation lines starting with blanks.
const char* const primates_phylip_lower =
    "    9\n"
    "Homo      \n"
    "Pan         0.0625\n"
    "Gorilla     0.1250  0.1635\n"
    "Pongo       0.1875  0.2260  0.2645\n"
    "Hylobates   0.2500  0.2885  0.3270  0.3655\n"
    "Macaca      0.3125  0.3510  0.3895  0.4280  0.4665\n"
    "Papio       0.3750  0.4135  0.4520  0.4905  0.5290  0.5675\n"
    "Cebus       0.4375  0.4760  0.5145  0.5530  0.5915  0.6300  0.6685\n"
    "Saimiri     0.5000  0.5385  0.5770  0.6155  0.6540  0.6925  0.7310\n"
    "    0.7695\n";

TEST(ReadLower, PhylipProgramsShapeGivesTheSquareMatrix) {
  const dist_mat_type expected = square(primates_square);
  EXPECT_EQ(trimmed(lower(primates_phylip_lower, L::PHYLIP)), expected);
  // The same with the blanks after the first name cut off, as editors and some tools leave it.
  std::string cut = primates_phylip_lower;
  cut.replace(cut.find("Homo      \n"), 11, "Homo\n");
  EXPECT_EQ(trimmed(lower(cut, L::PHYLIP)), expected);
}

const char* const four_square = "4\n"
                                "Alpha 0 0.3 0.5 0.6\n"
                                "Beta 0.3 0 0.4 0.55\n"
                                "Gamma 0.5 0.4 0 0.45\n"
                                "Delta 0.6 0.55 0.45 0\n";

TEST(ReadShapes, EveryShapeGivesTheSquareMatrix) {
  const dist_mat_type expected = square(four_square);
  struct Case {
    const char* shape;
    std::function<dist_mat_type()> read;
  };
  const Case cases[] = {
      {"lower with diagonal",
       [] {
         return lower("4\nAlpha 0\nBeta 0.3 0\nGamma 0.5 0.4 0\nDelta 0.6 0.55 0.45 0\n",
                      L::EXTENDED_PHYLIP);
       }},
      {"lower without diagonal, CR LF, wrapped",
       [] {
         return lower("4\r\nAlpha\r\nBeta 0.3\r\nGamma 0.5\r\n 0.4\r\nDelta 0.6 0.55 0.45\r\n",
                      L::EXTENDED_PHYLIP);
       }},
      {"lower, tab labels",
       [] {
         return lower("4\nAlpha\nBeta\t0.3\nGamma\t0.5\t0.4\nDelta\t0.6\t0.55\t0.45\n",
                      L::TAB_SEPARATED);
       }},
      {"lower with diagonal, PHYLIP labels",
       [] {
         return trimmed(lower("4\nAlpha     0.0\nBeta      0.3 0\nGamma     0.5 0.4 0\n"
                              "Delta     0.6 0.55 0.45 0\n",
                              L::PHYLIP));
       }},
      {"CSV as R's write.csv writes it",
       [] {
         return csv("\"\",\"Alpha\",\"Beta\",\"Gamma\",\"Delta\"\n"
                    "\"Alpha\",0,0.3,0.5,0.6\n\"Beta\",0.3,0,0.4,0.55\n"
                    "\"Gamma\",0.5,0.4,0,0.45\n\"Delta\",0.6,0.55,0.45,0\n");
       }},
      {"CSV as pandas writes it, CR LF",
       [] {
         return csv(",Alpha,Beta,Gamma,Delta\r\nAlpha,0.0,0.3,0.5,0.6\r\n"
                    "Beta,0.3,0.0,0.4,0.55\r\nGamma,0.5,0.4,0.0,0.45\r\n"
                    "Delta,0.6,0.55,0.45,0.0\r\n");
       }},
      {"CSV with a heading and blanks around cells",
       [] {
         return csv("taxon, Alpha, Beta, Gamma, Delta\nAlpha, 0, 0.3, 0.5, 0.6\n"
                    "Beta, 0.3, 0, 0.4, 0.55\nGamma, 0.5, 0.4, 0, 0.45\n"
                    "Delta, 0.6, 0.55, 0.45, 0\n");
       }},
      {"pairs, blanks, each pair once",
       [] {
         return pairs("Alpha Beta 0.3\nAlpha Gamma 0.5\nAlpha  Delta  0.6\n"
                      "Beta Gamma 0.4\nBeta Delta 0.55\nGamma Delta 0.45\n");
       }},
      {"pairs as k-mer sketching writes them: tabs, every way, self pairs, extra columns",
       [] {
         std::string text;
         const char* names[] = {"Alpha", "Beta", "Gamma", "Delta"};
         const char* cells[4][4] = {{"0", "0.3", "0.5", "0.6"},
                                    {"0.3", "0", "0.4", "0.55"},
                                    {"0.5", "0.4", "0", "0.45"},
                                    {"0.6", "0.55", "0.45", "0"}};
         for (int i = 0; i < 4; ++i)
           for (int j = 0; j < 4; ++j)
             text += std::string(names[i]) + "\t" + names[j] + "\t" + cells[i][j] +
                     "\t1.2e-08\t456/1000\n";
         return pairs(text);
       }},
      {"pairs with a header, commas, as TN93 writes them",
       [] {
         return pairs("ID1,ID2,Distance\r\nAlpha,Beta,0.3\r\nGamma,Alpha,0.5\r\n"
                      "Alpha,Delta,0.6\r\nBeta,Gamma,0.4\r\n\r\nBeta,Delta,0.55\r\n"
                      "Gamma,Delta,0.45\r\n");
       }},
  };
  for (const Case& c : cases) EXPECT_EQ(c.read(), expected) << c.shape;
}

// Every shape records the coarsest decimal quantum of its values off the diagonal.
TEST(ReadShapes, RecordTheDecimalQuantum) {
  const dist_mat_type got[] = {
      lower("3\na\nb 0.125\nc 0.25 1.5e-3\n", L::EXTENDED_PHYLIP),
      lower("3\na 0\nb 0.125 0\nc 0.25 1.5e-3 0\n", L::EXTENDED_PHYLIP),
      csv(",a,b,c\na,0,0.125,0.25\nb,0.125,0,1.5e-3\nc,0.25,1.5e-3,0\n"),
      pairs("a b 0.125\na c 0.25\nb c 1.5e-3\na a 0\n"),
  };
  for (const dist_mat_type& m : got) EXPECT_DOUBLE_EQ(m.decimal_quantum(), 0.01);
  EXPECT_DOUBLE_EQ(pairs("a b 0.125\na c 3\nb c 1.5e-3\n").decimal_quantum(), 1.0);
}

TEST(ReadPairs, TaxaInTheOrderOfFirstAppearance) {
  const dist_mat_type m = pairs("c b 1\nb a 2\nc a 3\n");
  EXPECT_EQ(std::vector<std::string>(m.labels().begin(), m.labels().end()),
            (std::vector<std::string>{"c", "b", "a"}));
  EXPECT_EQ(m.at(0, 1), 1.0f);
  EXPECT_EQ(m.at(2, 1), 2.0f);
  EXPECT_EQ(m.at(2, 0), 3.0f);
  EXPECT_EQ(m.at(1, 1), 0.0f);
  const dist_mat_type one = pairs("only only 0\n");
  EXPECT_EQ(one.ntax(), 1);
}

// A failure of the kind expected, whose message holds every piece.
template <class Error>
void expect_failure(const std::function<void()>& read, std::vector<std::string> pieces,
                    const std::string& about) {
  try {
    read();
    ADD_FAILURE() << about << ": accepted";
  } catch (const Error& e) {
    const std::string what = e.what();
    for (const std::string& piece : pieces)
      EXPECT_NE(what.find(piece), std::string::npos) << about << ": " << what;
  } catch (const std::exception& e) {
    ADD_FAILURE() << about << ": another failure: " << e.what();
  }
}

TEST(ReadShapes, DataErrorsNameThePairOrRowAndThePlace) {
  struct Case {
    const char* about;
    std::function<void()> read;
    std::vector<std::string> pieces;
  };
  const Case cases[] = {
      {"square NA names the row and the column's number",
       [] { square("3\nA 0 1 NA\nB 1 0 2\nC 2 2 0\n"); },
       {"found 'NA'", "a missing distance in row 'A', column 3", "line 2, column 7"}},
      {"square nan in an earlier column names both labels",
       [] { square("3\nA 0 1 2\nB 1 0 2\nC 2 nan 0\n"); },
       {"'nan'", "for the pair 'C' and 'B'", "line 4"}},
      {"lower diagonal other than 0 names the row",
       [] { lower("3\nA 0\nB 1 0\nC 2 3 0.5\n", L::EXTENDED_PHYLIP); },
       {"diagonal value of row 3, 'C'", "line 4"}},
      {"lower NA",
       [] { lower("3\nA\nB 1\nC NA 3\n", L::EXTENDED_PHYLIP); },
       {"found 'NA'", "a missing distance for the pair 'C' and 'A'", "line 4, column 3"}},
      {"lower number expected",
       [] { lower("3\nA\nB 1\nC D 3\n", L::EXTENDED_PHYLIP); },
       {"expected a number, found 'D'"}},
      {"CSV empty cell, as pandas writes NaN",
       [] { csv(",A,B,C\nA,0,1,2\nB,1,0,\nC,2,,0\n"); },
       {"found an empty cell", "for the pair 'B' and 'C'", "line 3, column 7"}},
      {"CSV NA as R writes it",
       [] { csv("\"\",\"A\",\"B\"\n\"A\",0,NA\n\"B\",1,0\n"); },
       {"found 'NA'", "a missing distance for the pair 'A' and 'B'", "line 2"}},
      {"CSV rows out of the header's order",
       [] { csv(",A,B\nB,0,1\nA,1,0\n"); },
       {"row 1 is labelled \"B\"", "\"A\"", "header's order"}},
      {"CSV row of too few cells", [] { csv(",A,B\nA,0,1\nB,1\n"); }, {"row 2", "holds 1 values"}},
      {"CSV row of too many cells",
       [] { csv(",A,B\nA,0,1,2\nB,1,0\n"); },
       {"row 1", "more values"}},
      {"CSV quote left open", [] { csv(",\"A,B\nA,0\n"); }, {"quoted cell", "line 1"}},
      {"CSV text after a closing quote", [] { csv(",\"A\"x,B\n"); }, {"after a quoted cell"}},
      {"CSV empty label", [] { csv(",A,,C\n"); }, {"label 2 is empty"}},
      {"pairs missing pair",
       [] { pairs("a b 1\nb c 2\n"); },
       {"the pair 'a' and 'c' is missing", "input"}},
      {"pairs both ways unequal",
       [] { pairs("a b 1\nb a 2\n"); },
       {"'b' and 'a'", "distance 2 here but 1 the other way", "line 2"}},
      {"pairs twice one way", [] { pairs("a b 1\na b 1\n"); }, {"given twice", "line 2"}},
      {"pairs self pair", [] { pairs("a a 0.1\n"); }, {"'a' is paired with itself"}},
      {"pairs NA",
       [] { pairs("a b NA\n"); },
       {"found 'NA'", "a missing distance for the pair 'a' and 'b'"}},
      {"pairs empty distance",
       [] { pairs("a,b,\n"); },
       {"found an empty cell", "for the pair 'a' and 'b'"}},
      {"pairs short line", [] { pairs("a b 1\nc d\n"); }, {"two labels and a distance", "line 2"}},
      {"pairs header only", [] { pairs("from to distance\n"); }, {"no pair"}},
      {"pairs header is only the first line",
       [] { pairs("a b 1\nc d x\n"); },
       {"expected a number, found 'x'"}},
  };
  for (const Case& c : cases) expect_failure<data_error>(c.read, c.pieces, c.about);
}

TEST(ReadShapes, OtherFailures) {
  EXPECT_THROW(lower("2\nA\nB -1\n", L::EXTENDED_PHYLIP), range_error);
  EXPECT_THROW(lower("3\nA\nB 1\n", L::EXTENDED_PHYLIP), end_of_input_error);
  EXPECT_THROW(csv(",A,B\nA,0,-1\nB,1,0\n"), range_error);
  EXPECT_THROW(csv(",A,B\nA,0,1\n"), end_of_input_error);
  EXPECT_THROW(csv("x\n"), range_error);  // a header without labels
  EXPECT_THROW(csv(";A;B\n"), range_error);
  EXPECT_THROW(pairs("a b -1\n"), range_error);
}

TEST(ReadCsv, QuotedLabels) {
  const dist_mat_type m = csv("\"\",\"a, b\",\"say \"\"hi\"\"\",\" c \"\n"
                              "\"a, b\",0,1,2\n\"say \"\"hi\"\"\",1,0,3\n\" c \",2,3,0\n");
  EXPECT_EQ(std::vector<std::string>(m.labels().begin(), m.labels().end()),
            (std::vector<std::string>{"a, b", "say \"hi\"", " c "}));
}

fast_dist_mat_type from_cells(int n, std::vector<float> cells) {
  fast_dist_mat_type m(n, std::int64_t{n} * n);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) m.set(i, j, cells[std::size_t(i * n + j)]);
  return m;
}

TEST(LargestAsymmetry, LargestBeyondRoundingFirstAmongEquals) {
  struct Case {
    const char* about;
    std::vector<float> cells;
    read::asymmetry_type expected;
  };
  const Case cases[] = {
      {"symmetric", {0, 1, 2, 1, 0, 3, 2, 3, 0}, {0.0f, -1, -1}},
      {"within a rounding", {0, 1, 2, 1.000001f, 0, 3, 2, 3, 0}, {0.0f, -1, -1}},
      {"the larger of two", {0, 1, 2, 1.5f, 0, 3, 2, 5, 0}, {2.0f, 1, 2}},
      {"first among equals", {0, 1, 2, 2, 0, 3, 3, 4, 0}, {1.0f, 0, 1}},
      {"only the lower triangle filled", {0, 0, 0, 1, 0, 0, 0, 2, 0}, {2.0f, 1, 2}},
      {"a small one beyond a large one within rounding",
       {0, 1e6f, 0.001f, 1e6f + 0.25f, 0, 0, 0.002f, 0, 0},
       {0.002f - 0.001f, 0, 2}},
  };
  for (const Case& c : cases) {
    const read::asymmetry_type a = read::largest_asymmetry(from_cells(3, c.cells));
    EXPECT_EQ(a.difference, c.expected.difference) << c.about;
    EXPECT_EQ(a.i, c.expected.i) << c.about;
    EXPECT_EQ(a.j, c.expected.j) << c.about;
  }
  // Beyond the first tile of rows and columns.
  const int n = 200;
  fast_dist_mat_type m(n, std::int64_t{n} * n);
  m.set(150, 70, 4.0f);
  m.set(199, 130, 5.0f);
  const read::asymmetry_type a = read::largest_asymmetry(m);
  EXPECT_EQ(a.difference, 5.0f);
  EXPECT_EQ(a.i, 130);
  EXPECT_EQ(a.j, 199);
}

}  // namespace

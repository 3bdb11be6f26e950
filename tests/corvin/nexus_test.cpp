#include <corvin/read.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace corvin;
using namespace corvin::read;

const std::string data_dir = std::string(CORVIN_TEST_DATA) + "/nexus/";

// The labels and distances of a matrix, row by row, as one comparable value.
struct shown_matrix {
  std::vector<std::string> labels;
  std::vector<float> cells;
  friend bool operator==(const shown_matrix&, const shown_matrix&) = default;
};

shown_matrix shown(const fast_dist_mat_type& m) {
  shown_matrix s;
  for (int i = 0; i < m.ntax(); ++i) {
    s.labels.push_back(m.labels()[static_cast<std::size_t>(i)]);
    for (int j = 0; j < m.ntax(); ++j) s.cells.push_back(m.at(i, j));
  }
  return s;
}

std::vector<shown_matrix> read_all(text_input& in) {
  std::vector<shown_matrix> out;
  nexus_reader reader(in);
  while (const fast_dist_mat_access m = reader.next_distances()) out.push_back(shown(*m));
  return out;
}

std::vector<shown_matrix> read_text(const std::string& text) {
  text_input in = text_input::from_string(text);
  return read_all(in);
}

// A 4-taxon matrix with distinct values, so that every misplaced cell shows.
const shown_matrix abcd{{"A", "B", "C", "D"},
                        {0, 1, 2, 3,  //
                         1, 0, 4, 5,  //
                         2, 4, 0, 6,  //
                         3, 5, 6, 0}};

const std::string taxa = "#NEXUS\nBEGIN TAXA;\n DIMENSIONS NTAX=4;\n TAXLABELS A B C D;\nEND;\n";

std::string distances(const std::string& body) {
  return taxa + "BEGIN DISTANCES;\n" + body + "\nEND;\n";
}

TEST(NexusDistances, ProducerFilesGiveTheSquareMatrix) {
  text_input square_in = text_input::open(data_dir + "square.phy");
  const int n = read_dist_header(square_in, dist_format_type::EXTENDED_PHYLIP);
  fast_dist_mat_type square(n, std::int64_t{n} * n);
  read_fast_dist_mat(square_in, dist_format_type::EXTENDED_PHYLIP, square);
  for (const char* name : {"phangorn_lower.nex", "phangorn_both.nex",
                           "phangorn_lower_nodiagonal.nex", "phangorn_two_blocks.nex"}) {
    text_input in = text_input::open(data_dir + name);
    const std::vector<shown_matrix> got = read_all(in);
    ASSERT_FALSE(got.empty()) << name;
    EXPECT_EQ(got[0], shown(square)) << name;
  }
}

TEST(NexusDistances, EveryLayoutGivesTheSameMatrix) {
  for (const std::string& text : std::vector<std::string>{
           // Lower triangle, the default, with and without the diagonal.
           distances("MATRIX\nA 0\nB 1 0\nC 2 4 0\nD 3 5 6 0\n;"),
           distances("FORMAT TRIANGLE=LOWER NODIAGONAL;\nMATRIX\nA\nB 1\nC 2 4\nD 3 5 6\n;"),
           // Upper triangle and the whole square, with and without the diagonal.
           distances("FORMAT TRIANGLE=UPPER;\nMATRIX\nA 0 1 2 3\nB 0 4 5\nC 0 6\nD 0;"),
           distances("FORMAT TRIANGLE=UPPER NODIAGONAL;\nMATRIX\nA 1 2 3\nB 4 5\nC 6\nD\n;"),
           distances("FORMAT TRIANGLE=BOTH;\nMATRIX\nA 0 1 2 3\nB 1 0 4 5\nC 2 4 0 6\nD 3 5 6 0;"),
           distances("FORMAT TRIANGLE=BOTH DIAGONAL=NO;\nMATRIX\nA 1 2 3\nB 1 4 5\nC 2 4 6\n"
                     "D 3 5 6;"),
           // Labels in every spelling; rows without labels; rows named by their numbers.
           distances("FORMAT LABELS=LEFT DIAGONAL TRIANGLE=BOTH;\nMATRIX\nA 0 1 2 3\nB 1 0 4 5\n"
                     "C 2 4 0 6\nD 3 5 6 0;"),
           distances("FORMAT NOLABELS;\nMATRIX\n0\n1 0\n2 4 0\n3 5 6 0\n;"),
           distances("FORMAT LABELS=NO triangle=upper;\nMATRIX\n0 1 2 3 0 4 5 0 6 0;"),
           distances("FORMAT LABELS;\nMATRIX\n1 0\n2 1 0\n3 2 4 0\n4 3 5 6 0;"),
           // Rows run over lines where no INTERLEAVE is given.
           distances("MATRIX A 0 B 1\n0 C 2 4 0 D 3\n5 6 0;"),
           // Interleaved: each block lists the rows that have cells in its columns.
           distances("FORMAT INTERLEAVE;\nMATRIX\nA 0\nB 1 0\nC 2 4\nD 3 5\n\nC 0\nD 6 0\n;"),
           distances("FORMAT TRIANGLE=UPPER INTERLEAVE;\nMATRIX\nA 0 1\nB 0\n\nA 2 3\nB 4 5\n"
                     "C 0 6\nD 0;"),
           distances("FORMAT NODIAGONAL INTERLEAVE;\nMATRIX\nA\nB 1\nC 2\nD 3\n\nC 4\nD 5 6\n;"),
           distances("FORMAT NODIAGONAL INTERLEAVE;\nMATRIX\nB 1\nC 2\nD 3\nC 4\nD 5 6\n;"),
           distances("FORMAT TRIANGLE=BOTH NOLABELS INTERLEAVE=YES;\nMATRIX\n0 1 2\n1 0 4\n"
                     "2 4 0\n3 5 6\n3\n5\n6\n0\n;"),
           distances("FORMAT TRIANGLE=BOTH INTERLEAVE;\nMATRIX\nA 0 1 2 3\nB 1 0 4 5\n"
                     "C 2 4 0 6\nD 3 5 6 0\n;"),
           distances("FORMAT TRIANGLE=BOTH NODIAGONAL INTERLEAVE;\nMATRIX\nA 1\nB 1\nC 2 4\n"
                     "D 3 5\n\nA 2 3\nB 4 5\nC 6\nD 6\n;"),
           // Keywords in any case, comments anywhere, ENDBLOCK, spaces around "=".
           "#nexus [written by hand]\nbegin taxa; dimensions ntax = 4; taxlabels A B [two] C D;"
           "\nendblock;\nBegin Distances [the matrix]; Format Triangle = Lower; Matrix\nA 0\n"
           "B 1 [x] 0\nC 2 4 0[end]\nD 3 5 6 0[[nested] comment];\nEnd;",
           // Control characters separate words like blanks.
           distances("MATRIX\x01\nA\x01"
                     "0\nB 1\x7f"
                     "0\nC 2 4 0\nD 3 5 6 0\n;"),
           // The block's own taxa: NEWTAXA with TAXLABELS, or with the labels of the matrix.
           "#NEXUS\nBEGIN DISTANCES;\nDIMENSIONS NEWTAXA NTAX=4;\nTAXLABELS A B C D;\n"
           "FORMAT NOLABELS;\nMATRIX\n0\n1 0\n2 4 0\n3 5 6 0;\nEND;\n",
           "#NEXUS\nBEGIN DISTANCES;\nDIMENSIONS NTAX=4;\nMATRIX\nA 0\nB 1 0\nC 2 4 0\n"
           "D 3 5 6 0;\nEND;\n",
           "#NEXUS\nBEGIN DISTANCES;\nDIMENSIONS NTAX=4;\nFORMAT INTERLEAVE NODIAGONAL;\nMATRIX\n"
           "A\nB 1\nC 2\nD 3\nC 4\nD 5 6;\nEND;\n",
           // Other blocks are passed over, whatever their words and quotes.
           "#NEXUS\nBEGIN TREES; TREE t1 = ((A,'B ''x'''),(C,D)); END;\n" +
               distances("MATRIX\nA 0\nB 1 0\nC 2 4 0\nD 3 5 6 0\n;").substr(7) +
               "BEGIN ASSUMPTIONS; OPTIONS deftype=unord; END;\n",
       }) {
    const std::vector<shown_matrix> got = read_text(text);
    ASSERT_EQ(got.size(), 1u) << text;
    EXPECT_EQ(got[0], abcd) << text;
  }
}

// The coarsest decimal quantum of the values off the diagonal, in every layout.
TEST(NexusDistances, RecordTheDecimalQuantum) {
  for (const std::string& body :
       {std::string("MATRIX\nA 0\nB 0.125 0\nC 0.25 0.5 0\nD 1.5e-3 0.375 0.625 0\n;"),
        std::string("FORMAT NODIAGONAL;\nMATRIX\nA\nB 0.125\nC 0.25 0.5\nD 1.5e-3 0.375 0.625;"),
        std::string("FORMAT TRIANGLE=BOTH INTERLEAVE;\nMATRIX\nA 0 0.125 0.25 1.5e-3\n"
                    "B 0.125 0 0.5 0.375\nC 0.25 0.5 0 0.625\nD 1.5e-3 0.375 0.625 0;")}) {
    text_input in = text_input::from_string(distances(body));
    nexus_reader reader(in);
    const fast_dist_mat_access m = reader.next_distances();
    ASSERT_TRUE(m) << body;
    EXPECT_DOUBLE_EQ(m->decimal_quantum(), 0.1) << body;
  }
}

TEST(NexusDistances, QuotedLabelsAndValues) {
  const std::vector<shown_matrix> got = read_text(
      "#NEXUS\nBEGIN TAXA; DIMENSIONS NTAX=3; TAXLABELS 'Homo sapiens' 'it''s' x_y; END;\n"
      "BEGIN DISTANCES; MATRIX\n'Homo sapiens' 0\n'it''s' 1.0000000596046448 0\n"
      "x_y 2.5e-1 .5 0\n; END;\n");
  ASSERT_EQ(got.size(), 1u);
  const shown_matrix want{{"Homo sapiens", "it's", "x_y"},
                          {0, 1.0f, 0.25f, 1.0f, 0, 0.5f, 0.25f, 0.5f, 0}};
  EXPECT_EQ(got[0], want);
}

TEST(NexusDistances, SeveralBlocksStreamOneAtATime) {
  text_input in = text_input::from_string(
      distances("MATRIX\nA 0\nB 1 0\nC 2 4 0\nD 3 5 6 0\n;") +
      "BEGIN CHARACTERS; DIMENSIONS NCHAR=2; MATRIX A ac B ac C ag D ag; END;\n"
      "BEGIN DISTANCES; FORMAT TRIANGLE=BOTH; MATRIX\nA 0 7 7 7\nB 7 0 7 7\nC 7 7 0 7\n"
      "D 7 7 7 0\n; END;\n[trailing comment]\n");
  nexus_reader reader(in);
  const fast_dist_mat_access first = reader.next_distances();
  ASSERT_TRUE(first);
  EXPECT_EQ(shown(*first), abcd);
  const fast_dist_mat_access second = reader.next_distances();
  ASSERT_TRUE(second);
  EXPECT_EQ(second->at(3, 2), 7.0f);
  EXPECT_FALSE(reader.next_distances());
  EXPECT_TRUE(in.only_blanks_left());
  // A block found by next_block and not read is passed over by the next call.
  text_input again =
      text_input::from_string(distances("MATRIX\nA 0\nB 1 0\nC 2 4 0\nD 3 5 6 0\n;") +
                              "BEGIN DISTANCES; MATRIX A 0 B 9 0 C 9 9 0 D 9 9 9 0; END;");
  nexus_reader skipping(again);
  EXPECT_EQ(skipping.next_block(), nexus_block_type::DISTANCES);
  EXPECT_EQ(skipping.next_block(), nexus_block_type::DISTANCES);
  EXPECT_EQ(skipping.read_distances()->at(1, 0), 9.0f);
  EXPECT_EQ(skipping.next_block(), nexus_block_type::NONE);
}

TEST(NexusDistances, StartIsDetectedByTheFirstWord) {
  for (const char* text : {"#NEXUS\n", "  \n#nexus [x]\n", "#Nexus", "\t#NEXUS\tBEGIN"}) {
    text_input in = text_input::from_string(text);
    EXPECT_TRUE(starts_nexus(in)) << text;
    EXPECT_FALSE(in.at_eof());  // nothing consumed
  }
  for (const char* text : {"#NEXUSX\n", "# NEXUS\n", "4\nA 0 1\n", "", "#NEXU"}) {
    text_input in = text_input::from_string(text);
    EXPECT_FALSE(starts_nexus(in)) << text;
  }
}

TEST(NexusDistances, Failures) {
  struct row {
    std::string text;
    std::string message;  // part of what()
  };
  for (const row& r : std::vector<row>{
           {distances("MATRIX\nA 0\nB 1 0\nC 2 ? 0\nD 3 5 6 0\n;"),
            "the distance between 'C' and 'B' is missing (input, line 10, column 5)"},
           {distances("FORMAT MISSING=x;\nMATRIX\nA 0\nB 1 0\nC 2 4 0\nD 3 5 x 0\n;"),
            "the distance between 'D' and 'C' is missing (input, line 12, column 7)"},
           {distances("FORMAT TRIANGLE=BOTH;\nMATRIX\nA 0 1 2 3\nB 1 0 4 5\nC 2 4 0 6\n"
                      "D 3 5 ?;"),
            "the distance between 'D' and 'C' is missing"},
           {distances("MATRIX\nA 0\nB 1 0.5\nC 2 4 0\nD 3 5 6 0\n;"),
            "the diagonal value of taxon 2 is not 0 (input, line 9, column 5)"},
           {distances("MATRIX\nA 0\nB 1 0\nC 2 4 0\nD 3 5 6\n;"),
            "the row of taxon 4 ends after 3 of its 4 values"},
           {distances("MATRIX\nA 0\nB 1 0\nX 2 4 0\nD 3 5 6 0\n;"),
            "expected the label 'C' of taxon 3, found 'X' (input, line 10, column 1)"},
           {distances("MATRIX\nA 0\nB -1 0\nC 2 4 0\nD 3 5 6 0\n;"),
            "the distance between 'B' and 'A' is negative (input, line 9, column 3)"},
           {distances("MATRIX\nA 0\nB 1x 0\nC 2 4 0\nD 3 5 6 0\n;"), "found more after"},
           {distances("MATRIX\nA 0\nB 1 0\nC 2 4 0\nD 3 5 6 0\n"), "expected ';', found 'END'"},
           {distances("FORMAT TRIANGLE=SIDEWAYS;"), "expected TRIANGLE=LOWER, UPPER or BOTH"},
           {distances("FORMAT INTERLEAVE;\nMATRIX\nA 0\nB 1 0\nC 2 4\nD 3 5 6\n\nC 0\nD 0\n;"),
            "the line of taxon 4 holds more values than its block has columns"},
           {distances("FORMAT INTERLEAVE;\nMATRIX\nA 0\nB 1 0\nC 2 4\nD 3\n;"),
            "the row of taxon 4 ends after 1 of its 4 values"},
           {"#NEXUS\nBEGIN DISTANCES; FORMAT NOLABELS; MATRIX 0 1 0; END;",
            "the DISTANCES block needs DIMENSIONS NTAX= or a TAXA block"},
           {"#NEXUS\nBEGIN DISTANCES; DIMENSIONS NTAX=2; FORMAT NOLABELS; MATRIX 0 1 0; END;",
            "a matrix without labels (NOLABELS) needs TAXLABELS"},
           {"#NEXUS\nBEGIN DISTANCES; DIMENSIONS NTAX=2; MATRIX a 0 a 1 0; END;",
            "taxon label 'a' appears twice"},
           {"#NEXUS\nBEGIN TAXA; DIMENSIONS NTAX=3; TAXLABELS a b; END;",
            "NTAX=3 in the TAXA block, but 2 taxon labels"},
           {taxa + "BEGIN DISTANCES; DIMENSIONS NTAX=3; MATRIX a 0; END;",
            "NTAX=3 in the DISTANCES block, but 4 taxon labels"},
           {distances(""), "a DISTANCES block without MATRIX"},
           {"4\nA 0 1 2 3\n", "expected #NEXUS, found '4' (input, line 1, column 1)"},
           {"#NEXUS\nBEGIN TAXA [open comment; END;", "a comment that begins at input, line 2"},
           {"#NEXUS\nBEGIN TAXA; TAXLABELS 'open; END;", "a quoted word that begins at input"},
           {"#NEXUS\nBEGIN DISTANCES; DIMENSIONS NTAX=2; MATRIX", "found the end of the input"},
           {"#NEXUS\nDISTANCES;", "expected BEGIN, found 'DISTANCES'"},
       }) {
    try {
      (void)read_text(r.text);
      ADD_FAILURE() << r.text << ": no error";
    } catch (const error& e) {
      EXPECT_NE(std::string(e.what()).find(r.message), std::string::npos)
          << e.what() << "\nwanted: " << r.message;
    }
  }
}

TEST(NexusDistances, FailuresAreOfTheLibrarysKinds) {
  EXPECT_THROW(read_text(distances("MATRIX\nA 0\nB ? 0\n;")), data_error);
  EXPECT_THROW(read_text(distances("MATRIX\nA 0\nB -1 0\n;")), range_error);
  EXPECT_THROW(read_text("#NEXUS\nBEGIN DISTANCES; DIMENSIONS NTAX=2; MATRIX"), end_of_input_error);
  text_input in = text_input::from_string("#NEXUS\n");
  nexus_reader reader(in);
  EXPECT_THROW(reader.read_distances(), use_error);
}

}  // namespace

#include <corvin/read.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace corvin;
using namespace corvin::read;
using records = std::vector<std::pair<std::string, std::string>>;  // label, data
using reader = std::function<void(text_input&, sequence_vecs&)>;

const std::string data_dir = std::string(CORVIN_TEST_DATA) + "/alignments/";

records contents(const sequence_vecs& v) {
  records out;
  for (const sequence_type& s : v) out.emplace_back(s.label, s.data);
  return out;
}

records read_with(const reader& read, text_input& in) {
  sequence_vecs v;
  read(in, v);
  return contents(v);
}

records read_text(const reader& read, const std::string& text) {
  text_input in = text_input::from_string(text);
  return read_with(read, in);
}

const reader fasta = [](text_input& in, sequence_vecs& v) { read_fasta(in, v); };
const reader phylip = read_phylip_alignment;
const reader nexus = read_nexus_alignment;

// The first 25 sites of four sequences of R's woodmouse alignment, as ape writes them.
const records woodmouse_25 = {{"No305", "nttcgaaaaacacacccactactaa"},
                              {"No304", "attcgaaaaacacacccactactaa"},
                              {"No306", "attcgaaaaacacacccactactaa"},
                              {"No0906S", "attcgaaaaacacacccactactaa"}};

TEST(Alignments, ApeFilesGiveTheSameSequences) {
  const std::pair<const char*, reader> files[] = {
      {"ape.fasta", fasta},
      {"ape_one_line.phy", phylip},
      {"ape_interleaved_narrow.phy", phylip},
      {"ape_nexus.nex", nexus},
      {"ape_nexus_interleaved.nex", nexus},
  };
  for (const auto& [name, read] : files) {
    text_input in = text_input::open(data_dir + name);
    EXPECT_EQ(read_with(read, in), woodmouse_25) << name;
  }
  // 130 sites over several lines: sequential rows wrapped with indented continuation lines,
  // and interleaved blocks.
  text_input seq_in = text_input::open(data_dir + "ape_sequential.phy");
  text_input int_in = text_input::open(data_dir + "ape_interleaved.phy");
  const records sequential = read_with(phylip, seq_in);
  ASSERT_EQ(sequential.size(), 3u);
  EXPECT_EQ(sequential[2].first, "No306");
  EXPECT_EQ(sequential[0].second.size(), 130u);
  EXPECT_EQ(sequential[0].second.substr(0, 12) + sequential[0].second.substr(120),
            "nttcgaaaaacacaaatcctca");
  EXPECT_EQ(read_with(phylip, int_in), sequential);
}

TEST(Alignments, PhylipLayouts) {
  struct row {
    std::string text;
    records want;
  };
  for (const row& r : std::vector<row>{
           // Strict 10-character names: with blanks inside, padded, or glued to the data.
           {"3 8\nHomo sapieACGTACGT\nPan troglyACGT ACGA\nGorilla   ACGTAAGA\n",
            {{"Homo sapie", "ACGTACGT"}, {"Pan trogly", "ACGTACGA"}, {"Gorilla", "ACGTAAGA"}}},
           {"2 4\nSeq0000001ACGT\nSeq0000002ACGA\n",
            {{"Seq0000001", "ACGT"}, {"Seq0000002", "ACGA"}}},
           // Relaxed names: any length, one blank before the data.
           {"2 4\na ACGT\nlong_name_of_a_taxon ACGA\n",
            {{"a", "ACGT"}, {"long_name_of_a_taxon", "ACGA"}}},
           // Interleaved as PHYLIP's programs write it: later blocks without names or indent.
           {"2 12 I\nAlpha     ACGTAC\nBeta      ACGTAA\n\nGTACGT\nGTACGA\n",
            {{"Alpha", "ACGTACGTACGT"}, {"Beta", "ACGTAAGTACGA"}}},
           // Sequential rows continued at the start of the next line.
           {"2 12\nlong_name_one ACGTAC\nGTACGT\nlong_name_two ACGTAA\nGTACGA\n",
            {{"long_name_one", "ACGTACGTACGT"}, {"long_name_two", "ACGTAAGTACGA"}}},
           // Case, gaps, missing marks, RNA and protein letters as written; "." is a gap.
           {"3 6\nx acgu-.\ny MKV?X*\nz RYKN?-\r\n",
            {{"x", "acgu--"}, {"y", "MKV?X*"}, {"z", "RYKN?-"}}},
       })
    EXPECT_EQ(read_text(phylip, r.text), r.want) << r.text;
}

TEST(Alignments, NexusLayouts) {
  struct row {
    std::string text;
    records want;
  };
  for (const row& r : std::vector<row>{
           // As the Bayesian tools write it: interleaved, a match character, comments, quoted
           // names, state sets.
           {"#NEXUS\n[comment]\nbegin data;\n  dimensions ntax=3 nchar=12;\n"
            "  format datatype=dna interleave=yes gap=- missing=? matchchar=.;\n  matrix\n"
            "  [ 10 ]\n  'Homo sapiens' ACGTAC  [6]\n  Pan            ......\n"
            "  Gorilla        ..A.?-\n\n  'Homo sapiens' GTACGT\n  Pan            ....{AG}.\n"
            "  Gorilla        ....(CT)N\n  ;\nend;\n",
            {{"Homo sapiens", "ACGTACGTACGT"},
             {"Pan", "ACGTACGTAC?T"},
             {"Gorilla", "ACAT?-GTAC?N"}}},
           // A TAXA block gives the order; rows may come in another; symbols of its own.
           {"#NEXUS\nBEGIN TAXA; DIMENSIONS NTAX=2; TAXLABELS b a; END;\n"
            "BEGIN CHARACTERS; DIMENSIONS NCHAR=4; FORMAT MISSING=N GAP=~; MATRIX\n"
            "a AC~N\nb ac\ngt\n; END;\n",
            {{"b", "acgt"}, {"a", "AC-?"}}},
           // Other blocks before it are passed over; what follows it is not read.
           {"#NEXUS\nBEGIN TREES; TREE t = (a,b); END;\nBEGIN DISTANCES; DIMENSIONS NTAX=2; "
            "MATRIX a 0 b 1 0; END;\nBEGIN DATA; DIMENSIONS NTAX=2 NCHAR=3; MATRIX a MKV b M-V;"
            "\nEND;\nnot NEXUS at all",
            {{"a", "MKV"}, {"b", "M-V"}}},
           // Without labels, rows in the order of the TAXA block.
           {"#NEXUS\nBEGIN TAXA; DIMENSIONS NTAX=2; TAXLABELS p q; END;\n"
            "BEGIN CHARACTERS; DIMENSIONS NCHAR=2; FORMAT NOLABELS INTERLEAVE; "
            "MATRIX\nA\nC\nG\nT\n;"
            "END;\n",
            {{"p", "AG"}, {"q", "CT"}}},
       })
    EXPECT_EQ(read_text(nexus, r.text), r.want) << r.text;
}

TEST(Alignments, Failures) {
  struct row {
    reader read;
    std::string text;
    std::string message;  // part of what()
  };
  const std::string nexus_head = "#NEXUS\nBEGIN DATA; DIMENSIONS NTAX=3 NCHAR=4; MATRIX\n";
  for (const row& r : std::vector<row>{
           {phylip, "3 4\na ACGT\nb ACG\nc ACGT\n",
            "the sequence of 'b' has 3 characters where the header gives 4, and the line after "
            "it holds 5 more (input, line 4, column 1)"},
           {phylip, "2 4\na ACGT\nb ACG\n",
            "the input ends with the sequence of 'b' at 3 of the 4 characters"},
           {phylip, "2 4\na ACGT\nb ACGTA\n",
            "the sequence of 'b' is longer than the 4 characters the header gives (input, line 3, "
            "column 7)"},
           {phylip, "3 4\na ACGT\nb ACGT\n", "the input ends after 2 of the 3 sequences"},
           {phylip, "2 4\na AC1T\nb ACGT\n",
            "invalid character '1' in the sequence of 'a' (input, line 2, column 5)"},
           {phylip, "2 4\na ACGT\na ACGA\n", "the sequence name 'a' appears twice (input, line 3"},
           {phylip, "0 4\n", "taxon count 0 is outside 1..5000"},
           {phylip, "2 x\n", "expected an integer, found 'x'"},
           {nexus,
            "#NEXUS\nBEGIN TAXA; DIMENSIONS NTAX=3; TAXLABELS a b c; END;\n"
            "BEGIN DATA; DIMENSIONS NCHAR=4; MATRIX\na ACGT\nb ACG\nc ACGT\n;END;",
            "the sequence of 'b' has 3 characters, not NCHAR=4 (input, line 6, column 1)"},
           {nexus, nexus_head + "a ACGT\nb ACGT\nc ACG\n;END;",
            "the sequence of 'c' has 3 characters, not NCHAR=4 (input, line 6, column 1)"},
           {nexus, nexus_head + "a ACGT\nb AC1T\nc ACGT\n;END;",
            "invalid character '1' in the sequence of 'b' (input, line 4, column 5)"},
           {nexus, nexus_head + "a ACGT\nb ACGT\na ACGT\n;END;",
            "the sequence of 'a' appears twice in the matrix"},
           {nexus, nexus_head + "a ACGT\nb ACGT\n;END;", "expected a taxon label, found ';'"},
           {nexus,
            "#NEXUS\nBEGIN DATA; DIMENSIONS NTAX=2 NCHAR=2; FORMAT MATCHCHAR=.; MATRIX\n"
            "a .C b AC; END;",
            "the match character '.' has no character of the first taxon above it"},
           {nexus, "#NEXUS\nBEGIN DATA; DIMENSIONS NTAX=2; MATRIX a AC b AC; END;",
            "needs DIMENSIONS NCHAR="},
           {nexus, "#NEXUS\nBEGIN TREES; END;\n", "no DATA or CHARACTERS block"},
           {nexus, "#NEXUS\nBEGIN DATA; DIMENSIONS NTAX=1 NCHAR=2; FORMAT TRANSPOSE; END;",
            "TRANSPOSE"},
       }) {
    try {
      (void)read_text(r.read, r.text);
      ADD_FAILURE() << r.text << ": no error";
    } catch (const error& e) {
      EXPECT_NE(std::string(e.what()).find(r.message), std::string::npos)
          << e.what() << "\nwanted: " << r.message;
    }
  }
}

TEST(Alignments, PhylipReadsOneAlignmentAtATime) {
  text_input in = text_input::from_string("2 2\na AC\nb AG\n2 3\nc ACT\nd AGT\n");
  EXPECT_EQ(read_with(phylip, in), (records{{"a", "AC"}, {"b", "AG"}}));
  EXPECT_EQ(read_with(phylip, in), (records{{"c", "ACT"}, {"d", "AGT"}}));
  EXPECT_TRUE(in.only_blanks_left());
}

}  // namespace

#include <corvin/read.hpp>

#include "../support/failure.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using namespace corvin;
using namespace corvin::read;
using records = std::vector<std::pair<std::string, std::string>>;  // label, data

records contents(const sequence_vecs& v) {
  records out;
  for (const sequence_type& s : v) {
    EXPECT_EQ(s.remark, "");
    out.emplace_back(s.label, s.data);
  }
  return out;
}

records read_text(const std::string& text, fasta_label_type labels = fasta_label_type::FIRST_WORD) {
  text_input in = text_input::from_string(text);
  sequence_vecs v;
  read_fasta(in, v, labels);
  return contents(v);
}

TEST(Fasta, Records) {
  struct row {
    std::string text;
    records want;
  };
  for (const row& r : std::vector<row>{
           // White space removed, "." made a gap, lines joined, case kept.
           {">one\nac gt\n\tAC.GT\n>two\nNN..n\n", {{"one", "acgtAC-GT"}, {"two", "NN--n"}}},
           // The label is the header's first word: a description after it is dropped.
           {">  AB123.1 Homo sapiens \t\r\nacgt\r\n", {{"AB123.1", "acgt"}}},
           {">\nacgt\n", {{"", "acgt"}}},
           // Empty lines add nothing and start nothing.
           {"\n>a\n\nac\n\n\ngt\n\n>b\n\n", {{"a", "acgt"}, {"b", ""}}},
           // Lines before the first header start the first record's data.
           {"ac\n>a\ngt\n", {{"a", "acgt"}}},
           {"acgt\nRYKM\n", {{"", "acgtRYKM"}}},
           // The last line needs no line end.
           {">a\nac\n>b\ngt", {{"a", "ac"}, {"b", "gt"}}},
           // A header without data, and two headers in a row.
           {">a\n>b\nc\n", {{"a", ""}, {"b", "c"}}},
           {"", {{"", ""}}},
           {"\n\n", {{"", ""}}},
           // Every letter (RNA, protein, ambiguity codes) and the gap and missing marks.
           {">w\nacgtrymkswhbvdnACGTRYMKSWHBVDN-?.\n",
            {{"w", "acgtrymkswhbvdnACGTRYMKSWHBVDN-?-"}}},
           {">r\nACGU\n>p\nMKVEXBZJO*\n>q\nmkve-x\n",
            {{"r", "ACGU"}, {"p", "MKVEXBZJO*"}, {"q", "mkve-x"}}},
       })
    EXPECT_EQ(read_text(r.text), r.want) << r.text;
}

TEST(Fasta, WholeHeaderLines) {
  // Surrounding white space (a carriage return too) goes, inner blanks stay.
  EXPECT_EQ(
      read_text(">  AB123.1 Homo sapiens \t\r\nacgt\r\n>b\nc\n", fasta_label_type::WHOLE_LINE),
      (records{{"AB123.1 Homo sapiens", "acgt"}, {"b", "c"}}));
}

TEST(Fasta, RepeatedNamesAreRefused) {
  struct row {
    std::string text;
    fasta_label_type labels;
    std::string message;
  };
  for (const row& r : std::vector<row>{
           {">a x\nac\n>b\nac\n>a y\nac\n", fasta_label_type::FIRST_WORD,
            "the sequence name \"a\" appears twice (input, line 5)"},
           {">a\nac\n>a\nac\n", fasta_label_type::WHOLE_LINE, "\"a\" appears twice"},
           {">\nac\n>\nac\n", fasta_label_type::FIRST_WORD, "\"\" appears twice"},
       }) {
    text_input in = text_input::from_string(r.text);
    sequence_vecs v;
    try {
      read_fasta(in, v, r.labels);
      ADD_FAILURE() << r.text << ": no error";
    } catch (const data_error& e) {
      EXPECT_NE(std::string(e.what()).find(r.message), std::string::npos) << e.what();
    }
  }
  // Names differing only in their descriptions are distinct as whole lines.
  EXPECT_EQ(read_text(">a x\nac\n>a y\nag\n", fasta_label_type::WHOLE_LINE),
            (records{{"a x", "ac"}, {"a y", "ag"}}));
}

TEST(Fasta, AppendsToWhatIsThere) {
  sequence_vecs v;
  v.append(sequence_type{"old", "kept", "a"});
  text_input in = text_input::from_string(">new\nc\n");
  read_fasta(in, v);
  ASSERT_EQ(v.size(), 2u);
  EXPECT_EQ(v.at(0).remark, "kept");
  EXPECT_EQ(v.at(1).label, "new");
}

TEST(Fasta, LongLinesAreReadInPiecesAndJoined) {
  const std::string data(2 * max_line_len + 123, 'a');
  const std::string exact(max_line_len, 'c');
  EXPECT_EQ(read_text(">x\n" + data + "\n" + exact + "\ng\n"),
            (records{{"x", data + exact + "g"}}));
  // The rest of a long header stays in the label instead of turning into data.
  const std::string name(max_line_len + 5, 'n');
  EXPECT_EQ(read_text(">" + name + "\nacgt\n>b\nc\n"), (records{{name, "acgt"}, {"b", "c"}}));
}

TEST(Fasta, HeaderMarkInsideALongLineIsData) {
  // The piece that continues a long line does not start a record, so its ">" is refused.
  text_input in = text_input::from_string(">x\n" + std::string(max_line_len, 'c') + ">y\ng\n");
  sequence_vecs v;
  try {
    read_fasta(in, v);
    ADD_FAILURE() << "no error";
  } catch (const error& e) {
    EXPECT_NE(std::string(e.what()).find("(input, line 2, column " +
                                         std::to_string(max_line_len + 1) + ")"),
              std::string::npos)
        << e.what();
  }
  EXPECT_TRUE(v.empty());
}

TEST(Fasta, InvalidCharacters) {
  struct row {
    std::string text;
    records kept;
    std::string message;  // part of what() naming the character and the sequence
  };
  for (const row& r : std::vector<row>{
           // The place is the character's own line and column, not the line after the record.
           {">a\nac\n>b\nac\ngu1\n>c\nac\n",
            {{"a", "ac"}},
            "'1' at position 5 of sequence \"b\" (input, line 5, column 3)"},
           {">a\nACG#\n", {}, "'#' at position 4 of sequence \"a\" (input, line 2, column 4)"},
           {">a\nAC GT\n\nTT\t+\n",
            {},
            "'+' at position 7 of sequence \"a\" (input, line 4, column 4)"},
           {";comment\n>a\nac\n",
            {},
            "';' at position 1 of sequence \"a\" (input, line 1, column 1)"},
           {">a\nac\n>b\nac\n;note\n", {{"a", "ac"}}, "';' at position 3 of sequence \"b\""},
           {">a\nac\x01gt\xe9\n", {}, "'\\xe9' at position 5"},  // control characters are white
       }) {
    text_input in = text_input::from_string(r.text);
    sequence_vecs v;
    const std::string what = corvin::testing::failure_message<error>([&] { read_fasta(in, v); });
    EXPECT_NE(what.find("invalid character"), std::string::npos) << what;
    EXPECT_NE(what.find(r.message), std::string::npos) << what;
    EXPECT_EQ(contents(v), r.kept) << r.text;
  }
}

}  // namespace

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

records read_text(const std::string& text) {
  text_input in = text_input::from_string(text);
  sequence_vecs v;
  read_fasta(in, v);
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
           // The label loses surrounding white space (a carriage return too), not inner blanks.
           {">  Homo sapiens \t\r\nacgt\r\n", {{"Homo sapiens", "acgt"}}},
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
           // The whole alphabet.
           {">w\nacgtrymkswhbvdnACGTRYMKSWHBVDN-?.\n",
            {{"w", "acgtrymkswhbvdnACGTRYMKSWHBVDN-?-"}}},
       })
    EXPECT_EQ(read_text(r.text), r.want) << r.text;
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
  EXPECT_EQ(read_text(">x\n" + data + "\n" + exact + "\ng\n"), (records{{"x", data + exact + "g"}}));
  // The rest of a long header stays in the label instead of turning into data.
  const std::string name(max_line_len + 5, 'n');
  EXPECT_EQ(read_text(">" + name + "\nacgt\n>b\nc\n"), (records{{name, "acgt"}, {"b", "c"}}));
}

TEST(Fasta, HeaderMarkInsideALongLineIsData) {
  // The piece that continues a long line does not start a record, so its ">" is refused.
  text_input in = text_input::from_string(">x\n" + std::string(max_line_len, 'c') + ">y\ng\n");
  sequence_vecs v;
  EXPECT_THROW(read_fasta(in, v), error);
  EXPECT_TRUE(v.empty());
}

TEST(Fasta, InvalidCharacters) {
  struct row {
    std::string text;
    records kept;
    std::string message;  // part of what() naming the character and the sequence
  };
  for (const row& r : std::vector<row>{
           {">a\nac\n>b\nacgu\n>c\nac\n", {{"a", "ac"}}, "'u' at position 4 of sequence \"b\""},
           {">a\nACGX\n", {}, "'X'"},
           {">p\nMKVE\n", {}, "'E' at position 4"},  // an amino-acid letter outside the codes
           {";comment\n>a\nac\n", {}, "';' at position 1 of sequence \"a\""},
           {">a\nac\n>b\nac\n;note\n", {{"a", "ac"}}, "';' at position 3 of sequence \"b\""},
           {">a\nac\x01gt\xe9\n", {}, "'\\xe9' at position 5"},  // control characters are white
       }) {
    text_input in = text_input::from_string(r.text);
    sequence_vecs v;
    const std::string what =
        corvin::testing::failure_message<error>([&] { read_fasta(in, v); });
    EXPECT_NE(what.find("invalid character"), std::string::npos) << what;
    EXPECT_NE(what.find(r.message), std::string::npos) << what;
    EXPECT_EQ(contents(v), r.kept) << r.text;
  }
}

}  // namespace

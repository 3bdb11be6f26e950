#include <corvin/text.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace corvin;
using namespace corvin::text;
using strings = std::vector<std::string>;

strings items(const ustr_vecs& v) { return strings(v.begin(), v.end()); }

ustr_vecs make(const strings& xs) {
  ustr_vecs v;
  for (const auto& x : xs) v.append(x);
  return v;
}

const char_set blank{" "};
const char_set blank_tab{" \t"};
const char_set dash{"-"};
const char_set letters = char_set::range('a', 'z') | char_set::range('A', 'Z');
const char_map to_lower = [] {
  char_map m;
  for (char c = 'A'; c <= 'Z'; ++c) m = m.with(c, static_cast<char>(c - 'A' + 'a'));
  return m;
}();

TEST(Text, CommonPrefix) {
  struct row {
    std::string a, b, prefix;
  };
  for (const row& r : std::vector<row>{{"abcd", "abxy", "ab"},
                                       {"", "abc", ""},
                                       {"abc", "", ""},
                                       {"abc", "abcdef", "abc"},
                                       {"abcdef", "abc", "abc"},
                                       {"xbc", "abc", ""},
                                       {"same", "same", "same"}}) {
    EXPECT_EQ(common(r.a, r.b), r.prefix) << r.a << " / " << r.b;
    EXPECT_EQ(common_count(r.a, r.b), r.prefix.size()) << r.a << " / " << r.b;
  }
}

TEST(Text, IsIn) {
  const char_set acgt{"acgt"};
  EXPECT_TRUE(is_in("acgt", acgt));
  EXPECT_TRUE(is_in("gattaca", acgt));
  EXPECT_FALSE(is_in("acgu", acgt));
  EXPECT_FALSE(is_in("uacg", acgt));
  // The empty string is checked before the set.
  EXPECT_THROW(is_in("", acgt), length_error);
  EXPECT_THROW(is_in("", char_set()), length_error);
  EXPECT_THROW(is_in("a", char_set()), pattern_error);
}

TEST(Text, Revstr) {
  for (const std::string s : {"", "a", "ab", "abc\xe9"}) {
    const std::string r = revstr(s);
    EXPECT_EQ(r, std::string(s.rbegin(), s.rend()));
    std::string t = s;
    revstr_in_place(t);
    EXPECT_EQ(t, r);
  }
}

TEST(Text, RemoveAndSqueeze) {
  struct row {
    std::string s;
    char_set set;
    std::string removed, squeezed;
  };
  for (const row& r : std::vector<row>{
           {"", blank, "", ""},
           {"a b  c", blank, "abc", "a b c"},
           {"  ab  ", blank, "ab", " ab "},
           // A run of different members keeps its first character only.
           {"a \t b\t\t c", blank_tab, "abc", "a b\tc"},
           {"xyz", blank, "xyz", "xyz"},
           {"---", dash, "", "-"},
       }) {
    EXPECT_EQ(remove(r.s, r.set), r.removed) << r.s;
    EXPECT_EQ(squeeze(r.s, r.set), r.squeezed) << r.s;
    std::string t = r.s, u = r.s;
    remove_in_place(t, r.set);
    squeeze_in_place(u, r.set);
    EXPECT_EQ(t, r.removed);
    EXPECT_EQ(u, r.squeezed);
  }
}

TEST(Text, EmptySetIsRefusedAndLeavesTheArgument) {
  std::string s = "a b";
  EXPECT_THROW(remove("", char_set()), pattern_error);
  EXPECT_THROW(remove_in_place(s, char_set()), pattern_error);
  EXPECT_THROW(squeeze(s, char_set()), pattern_error);
  EXPECT_THROW(squeeze_in_place(s, char_set()), pattern_error);
  EXPECT_THROW(string_map_in_place(s, char_set(), "_", replace_type::EVERY), pattern_error);
  EXPECT_THROW(string_map_pattern_in_place(s, "", "_", replace_type::EVERY), pattern_error);
  EXPECT_THROW(string_map_pattern("", "", "_", replace_type::EVERY), pattern_error);
  EXPECT_EQ(s, "a b");
}

TEST(Text, CapAndUncap) {
  struct row {
    std::string s, capped, uncapped;
  };
  for (const row& r : std::vector<row>{
           {"", "", ""},
           {"a", "A", "a"},
           {"A", "A", "a"},
           {"hELLO", "Hello", "hELLO"},
           {"HELLO", "Hello", "hELLO"},
           {"1ABC", "1abc", "1ABC"},
           // Latin-1 pairs: e-acute, o-slash, thorn.
           {"\xe9\xc9\xd8\xde", "\xc9\xe9\xf8\xfe", "\xe9\xc9\xd8\xde"},
           {"\xc9t\xc9", "\xc9t\xe9", "\xe9t\xc9"},
           // No partner: sharp s, y-diaeresis, multiplication and division signs.
           {"\xdf\xff\xd7\xf7", "\xdf\xff\xd7\xf7", "\xdf\xff\xd7\xf7"},
           {"\xff", "\xff", "\xff"},
       }) {
    EXPECT_EQ(cap(r.s), r.capped) << r.s;
    EXPECT_EQ(uncap(r.s), r.uncapped) << r.s;
    std::string t = r.s, u = r.s;
    cap_in_place(t);
    uncap_in_place(u);
    EXPECT_EQ(t, r.capped);
    EXPECT_EQ(u, r.uncapped);
  }
}

TEST(Text, StringMapBySet) {
  struct row {
    std::string s;
    char_set set;
    std::string by;
    replace_type mode;
    std::string want;
  };
  const auto F = replace_type::FIRST, E = replace_type::EVERY;
  for (const row& r : std::vector<row>{
           {"a--b-c", dash, "_", E, "a_b_c"},
           {"a--b-c", dash, "_", F, "a_b-c"},
           {"--a--", dash, "_", E, "_a_"},
           {"a--b-c", dash, "", E, "abc"},
           {"a--b-c", dash, "<->", E, "a<->b<->c"},
           {"abc", dash, "_", E, "abc"},
           {"", dash, "_", E, ""},
           {"-", dash, "", F, ""},
       }) {
    EXPECT_EQ(string_map(r.s, r.set, r.by, r.mode), r.want) << r.s;
    std::string t = r.s;
    string_map_in_place(t, r.set, r.by, r.mode);
    EXPECT_EQ(t, r.want);
  }
}

TEST(Text, StringMapByPattern) {
  struct row {
    std::string s, pattern, by;
    replace_type mode;
    char_map mapping;
    std::string want;
  };
  const auto F = replace_type::FIRST, E = replace_type::EVERY;
  const char_map id;
  for (const row& r : std::vector<row>{
           {"aaa", "aa", "b", E, id, "ba"},
           {"aaaa", "aa", "b", E, id, "bb"},
           {"xaay", "aa", "b", F, id, "xby"},
           {"aXaXa", "a", "aa", E, id, "aaXaaXaa"},  // inserted text is not searched again
           {"abab", "ab", "", E, id, ""},
           {"abab", "ab", "", F, id, "ab"},
           {"abc", "abcd", "x", E, id, "abc"},
           {"", "ab", "x", E, id, ""},
           // Overlapping prefix of the pattern: the automaton must not skip a match.
           {"aabaabaaab", "aab", "_", E, id, "__a_"},
           {"abababc", "ababc", "!", E, id, "ab!"},
           // The mapping translates the text, not the pattern; the text around keeps its case.
           {"xAByabZ", "ab", "-", E, to_lower, "x-y-Z"},
           {"xABy", "AB", "-", E, to_lower, "xABy"},
           // A pattern equal to `by` leaves s as it is, even where the mapping would match.
           {"AB ab", "ab", "ab", E, to_lower, "AB ab"},
       }) {
    EXPECT_EQ(string_map_pattern(r.s, r.pattern, r.by, r.mode, r.mapping), r.want) << r.s;
    std::string t = r.s;
    string_map_pattern_in_place(t, r.pattern, r.by, r.mode, r.mapping);
    EXPECT_EQ(t, r.want);
  }
}

TEST(Text, Scan) {
  EXPECT_EQ(items(scan("ab  cd", blank)), strings{"  "});
  EXPECT_EQ(items(scan("ab  cd", letters)), (strings{"ab", "cd"}));
  EXPECT_EQ(items(scan("  to be, or_not!", word_set)), (strings{"to", "be", "or_not"}));
  EXPECT_EQ(items(scan("1234", letters)), strings{});
  EXPECT_EQ(items(scan("", letters)), strings{});
  EXPECT_THROW(scan("", char_set()), pattern_error);
}

TEST(Text, SplitByLength) {
  struct row {
    std::string s;
    std::ptrdiff_t n;
    strings want;
  };
  for (const row& r : std::vector<row>{
           {"abcdefg", 3, {"abc", "def", "g"}},
           {"abcdef", 3, {"abc", "def"}},
           {"abcdefg", 7, {"abcdefg"}},
           {"abcdefg", 100, {"abcdefg"}},
           {"abc", 1, {"a", "b", "c"}},
           {"", 2, {}},
       })
    EXPECT_EQ(items(split_every(r.s, r.n)), r.want) << r.s << " by " << r.n;
  EXPECT_THROW(split_every("abc", 0), argument_error);
  EXPECT_THROW(split_every("", -1), argument_error);
}

TEST(Text, SplitBySet) {
  struct row {
    std::string s;
    char_set set;
    strings want;
  };
  for (const row& r : std::vector<row>{
           {"  a b", blank, {"", "a", "b"}},
           {"a b ", blank, {"a", "b", ""}},
           {"   ", blank, {"", ""}},
           {"a", blank, {"a"}},
           {"a \t b", blank_tab, {"a", "b"}},
           {"", blank, {}},
           {"abc", char_set(), {"a", "b", "c"}},  // no separators: one field per character
       })
    EXPECT_EQ(items(split(r.s, r.set)), r.want) << "[" << r.s << "]";
}

TEST(Text, SplitBySeparator) {
  struct row {
    std::string s, sep;
    char_map mapping;
    strings want;
  };
  const char_map id;
  for (const row& r : std::vector<row>{
           {"a,,b", ",", id, {"a", "", "b"}},
           {",", ",", id, {"", ""}},
           {",a,", ",", id, {"", "a", ""}},
           {"abc", "", id, {"a", "b", "c"}},
           {"abc", ",", id, {"abc"}},
           {"", ",", id, {}},
           {"a::::b", "::", id, {"a", "", "b"}},
           {"a:::b", "::", id, {"a", ":b"}},  // occurrences do not overlap
           {"xANDyandz", "and", to_lower, {"x", "y", "z"}},
           {"xANDy", "AND", to_lower, {"xANDy"}},  // the separator is not translated
       })
    EXPECT_EQ(items(split_at(r.s, r.sep, r.mapping)), r.want) << "[" << r.s << "]";
}

TEST(Text, Join) {
  EXPECT_EQ(join(make({"a", "", "b"}), ","), "a,,b");
  EXPECT_EQ(join(make({}), ","), "");
  EXPECT_EQ(join(make({"only"}), ", "), "only");
  EXPECT_EQ(join(make({"", ""}), "--"), "--");
  // join undoes split by a separator string.
  for (const std::string s : {"", ",", "a,,b", ",x,", "abc", "a,b,c,"})
    EXPECT_EQ(join(split_at(s, ","), ","), s) << s;
}

TEST(Text, AppendingFormsAddAfterTheElementsThere) {
  ustr_vecs v = make({"old"});
  scan(v, "ab cd", letters);
  split_every(v, "xyz", 2);
  split(v, "p q", blank);
  split_at(v, "1,2", ",");
  EXPECT_EQ(items(v), (strings{"old", "ab", "cd", "xy", "z", "p", "q", "1", "2"}));
  // Nothing is appended for an empty result, and a failure leaves the vector as it was.
  const ustr_vecs before = v;
  scan(v, "", letters);
  EXPECT_THROW(scan(v, "ab", char_set()), pattern_error);
  EXPECT_THROW(split_every(v, "ab", 0), argument_error);
  EXPECT_EQ(v, before);
}

TEST(Text, UstrVecs) {
  ustr_vecs v;
  EXPECT_TRUE(v.empty());
  EXPECT_EQ(v.size(), 0u);
  EXPECT_THROW(v.at(0), index_error);
  v.append("a");
  v.append(make({"b", "c"}));
  v.append(v);  // appending a vector to itself doubles it
  EXPECT_EQ(items(v), (strings{"a", "b", "c", "a", "b", "c"}));
  EXPECT_EQ(v.at(5), "c");
  EXPECT_THROW(v.at(6), index_error);
  // Copies are independent.
  ustr_vecs w = v;
  w.at(0) = "changed";
  EXPECT_EQ(v.at(0), "a");
}

}  // namespace

#include <corvin/core.hpp>

#include "../support/failure.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <type_traits>

namespace {

using namespace corvin;

int members(const char_set& s) {
  int n = 0;
  for (int c = 0; c < 256; ++c) n += s.contains(static_cast<unsigned char>(c));
  return n;
}

TEST(CharSets, SizesAndComplements) {
  struct Case {
    const char* name;
    const char_set& set;
    int size;
  };
  const Case cases[] = {
      {"controlchr", controlchr, 65},
      {"whitespace", whitespace, 66},
      {"blackspace", blackspace, 190},
      {"nuc_set", nuc_set, 4},
      {"gapped_nuc_set", gapped_nuc_set, 5},
      {"wide_nuc_set", wide_nuc_set, 32},
      {"wide_amino_acids", wide_amino_acids, 43},
      {"word_set", word_set, 125},
      {"nexus_label_set", nexus_label_set, 170},
      {"newick_label_set", newick_label_set, 184},
  };
  for (const auto& c : cases) EXPECT_EQ(members(c.set), c.size) << c.name;
  EXPECT_EQ(non_nuc_set, ~nuc_set);
  EXPECT_EQ(non_word_set | word_set, ~char_set());
  EXPECT_EQ(members(non_newick_label_set) + members(newick_label_set), 256);
}

TEST(CharSets, Members) {
  for (int c : {9, 10, 13, 32, 127, 0, 159}) EXPECT_TRUE(whitespace.contains(char(c))) << c;
  for (int c : {160, 33, 255}) EXPECT_TRUE(blackspace.contains(char(c))) << c;
  EXPECT_FALSE(word_set.contains(char(215)));  // multiplication sign
  EXPECT_FALSE(word_set.contains(char(247)));  // division sign
  EXPECT_TRUE(word_set.contains(char(233)));
  EXPECT_TRUE(nexus_label_set.contains('!'));
  EXPECT_FALSE(nexus_label_set.contains('"'));
  EXPECT_TRUE(newick_label_set.contains('['));
}

TEST(CharMaps, Mappings) {
  EXPECT_EQ(word_map("a-b.c d\xE9"), "a_b_c_d\xE9");
  EXPECT_EQ(newick_label_map("[x](y)'z'"), "[x]_y__z_");
  EXPECT_EQ(nexus_label_map("[a-b]"), "_a_b_");
  EXPECT_EQ(word_map(std::string(1, '\x01')), "_");  // control characters become underscores
  EXPECT_EQ(no_space("a b"), "a_b");
  EXPECT_EQ(good_gaps("ac..g"), "ac--g");
  EXPECT_EQ(good_comment("[{x}]"), "{{x}}");
  std::string s = "a.b";
  good_gaps.apply(s);
  EXPECT_EQ(s, "a-b");
}

TEST(FastDistMat, CreationChecksCounts) {
  const fast_dist_mat_type one(1, 1);
  EXPECT_EQ(one.ncells(), 1);
  ASSERT_EQ(one.labels().size(), 1u);
  EXPECT_EQ(one.labels()[0], "");
  const fast_dist_mat_type big(5000, 25000000);
  EXPECT_EQ(big.ncells(), 25000000);
  struct Bad {
    int ntax;
    std::int64_t ncells;
  };
  for (const Bad& b : {Bad{0, 0}, Bad{0, 1}, Bad{5001, 25010001}, Bad{2, 5}, Bad{3, 0}, Bad{-1, 1},
                       Bad{5000, 25000001}}) {
    EXPECT_THROW(fast_dist_mat_type(b.ntax, b.ncells), range_error) << b.ntax << " " << b.ncells;
  }
}

TEST(FastDistMat, RowMajorCellsAndCheckedStores) {
  fast_dist_mat_type m(3, 9);
  m.set(1, 2, 4.5f);
  EXPECT_EQ(m.values()[1 * 3 + 2], 4.5f);
  EXPECT_EQ(m.row(1)[2], 4.5f);
  EXPECT_EQ(m.at(1, 2), 4.5f);
  const float bad[] = {-1.0f, -std::numeric_limits<float>::min(),
                       std::numeric_limits<float>::infinity(), std::nanf("")};
  for (float x : bad) {
    EXPECT_THROW(m.set(1, 2, x), range_error) << x;
    EXPECT_EQ(m.at(1, 2), 4.5f);  // unchanged
  }
  m.set(0, 0, FLT_MAX);
  m.set(0, 1, -0.0f);  // zero, whatever its sign
  EXPECT_THROW(m.set(3, 0, 1.0f), index_error);
  EXPECT_THROW(m.set(0, -1, 1.0f), index_error);
  EXPECT_THROW(m.set_cell(9, 1.0f), index_error);
  EXPECT_THROW((void)m.labels().at(3), index_error);
}

// The sizes fixed at creation are all a reader or writer trusts, so nothing of the public API may
// change them: the labels and distances are read-only views, every store is checked.
template <class Matrix>
void keeps_its_sizes(Matrix& m) {
  static_assert(!std::is_assignable_v<decltype(m.labels()), tax_lab_type>);
  static_assert(!std::is_assignable_v<decltype(m.labels()[0]), std::string>);
  static_assert(std::is_const_v<typename decltype(m.values())::element_type>);
  static_assert(std::is_const_v<typename decltype(m.row(0))::element_type>);
  EXPECT_THROW(m.set_label(3, "x"), index_error);
  EXPECT_THROW(m.set_label(-1, "x"), index_error);
  EXPECT_THROW((void)m.row(3), index_error);
  EXPECT_THROW((void)m.row(-1), index_error);
  EXPECT_THROW(m.set(0, 3, 1.0f), index_error);
  m.set_label(2, "c");
  EXPECT_EQ(m.labels().size(), 3u);
  EXPECT_EQ(m.values().size(), 9u);
  EXPECT_EQ(m.row(2).size(), 3u);
  EXPECT_EQ(m.labels()[2], "c");
}

TEST(DistMat, BothMatrixTypesKeepTheirSizes) {
  fast_dist_mat_type fast(3);
  keeps_its_sizes(fast);
  dist_mat_type square(3);
  keeps_its_sizes(square);
  char_mat_type chars(3, 2, matrix_type::CNTCH);
  static_assert(!std::is_assignable_v<decltype(chars.labels()), tax_lab_type>);
  static_assert(!std::is_assignable_v<decltype(chars.tax_remarks()), tax_lab_type>);
  static_assert(std::is_const_v<decltype(chars.count_block())::element_type>);
  EXPECT_THROW(chars.set_label(3, "x"), index_error);
  EXPECT_THROW(chars.set_tax_remark(-1, "x"), index_error);
  chars.set_count(2, 1, 7);
  EXPECT_EQ(chars.count_block().size(), 6u);
  EXPECT_EQ(chars.count_block()[5], 7);
}

TEST(DistMat, CreationStoresAndCopies) {
  EXPECT_THROW(dist_mat_type(0), range_error);
  EXPECT_THROW(dist_mat_type(5001), range_error);
  dist_mat_type m(2);
  m.set_label(0, "a");
  m.set(0, 1, 2.0f);
  EXPECT_THROW(m.set(1, 0, -2.0f), range_error);
  EXPECT_THROW(m.set(2, 0, 1.0f), index_error);
  dist_mat_type copy = m;
  copy.set_label(0, "b");
  copy.set(0, 1, 3.0f);
  EXPECT_EQ(m.labels()[0], "a");
  EXPECT_EQ(m.at(0, 1), 2.0f);
  EXPECT_FALSE(copy == m);
}

TEST(Totals, RoundedOnceAndChecked) {
  EXPECT_EQ(nonneg_total(0.1), 0.1f);
  EXPECT_EQ(nonneg_total(double(FLT_MAX) * (1 + 0x1p-25)), FLT_MAX);  // rounds down to the max
  EXPECT_THROW(nonneg_total(0x1.ffffffp+127), range_error);           // rounds to infinity
  EXPECT_THROW(nonneg_total(-1e-30), range_error);
  EXPECT_THROW(nonneg_total(std::nan("")), range_error);
  EXPECT_THROW(nonneg_total(std::numeric_limits<double>::infinity()), range_error);
}

TEST(Values, MessagesTellNearbyValuesApart) {
  EXPECT_EQ(number_text(-1e-10f), "-1e-10");
  EXPECT_EQ(number_text(0.1), "0.1");
  EXPECT_EQ(number_text(std::nanf("")), "not a number");
  EXPECT_EQ(corvin::testing::failure_message<range_error>([] { nonneg(-1e-10f); }),
            "range error: value -1e-10 is not a non-negative real");
}

}  // namespace

namespace {

TEST(DistMat, CopiesBetweenTheLayoutsKeepEverything) {
  fast_dist_mat_type flat(3);
  flat.set_label(1, "b");
  flat.set(0, 2, 1.5f);
  flat.set(2, 0, 2.5f);  // asymmetric cells are copied as they are
  flat.set_quantum_decimals(2);
  const dist_mat_type square = square_copy(flat);
  EXPECT_EQ(square.labels()[1], "b");
  EXPECT_EQ(square.at(0, 2), 1.5f);
  EXPECT_EQ(square.at(2, 0), 2.5f);
  EXPECT_EQ(square.quantum_decimals(), 2);
  const fast_dist_mat_type back = flat_copy(square);
  EXPECT_EQ(back, flat);
  EXPECT_EQ(back.quantum_decimals(), 2);
}

}  // namespace

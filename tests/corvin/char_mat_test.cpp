#include <corvin/core.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace corvin;

constexpr matrix_type kinds[] = {matrix_type::QUANT, matrix_type::DISCR, matrix_type::CNTCH};

// A 2 x 3 matrix of `kind` with labels and values set.
char_mat_type sample(matrix_type kind) {
  char_mat_type m(2, 3, kind);
  m.set_label(0, "one");
  m.set_label(1, "two");
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 3; ++j) {
      switch (kind) {
        case matrix_type::QUANT: m.set_quant(i, j, static_cast<float>(i * 3 + j) * 0.5f); break;
        case matrix_type::DISCR: m.set_discr(i, j, "acgtAC"[i * 3 + j]); break;
        case matrix_type::CNTCH: m.set_count(i, j, i * 3 + j); break;
      }
    }
  return m;
}

TEST(CharMat, FreshMatrixHasEmptyTexts) {
  for (matrix_type kind : kinds) {
    const char_mat_type m(4, 7, kind);
    EXPECT_EQ(m.ntax(), 4);
    EXPECT_EQ(m.nchar(), 7);
    EXPECT_EQ(m.kind(), kind);
    EXPECT_EQ(m.remark, "");
    ASSERT_EQ(m.labels().size(), 4u);
    ASSERT_EQ(m.tax_remarks().size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(m.labels()[i], "");
      EXPECT_EQ(m.tax_remarks()[i], "");
    }
  }
}

TEST(CharMat, SizesOutsideTheirRangesAreRefused) {
  for (auto [ntax, nchar] :
       std::vector<std::pair<int, int>>{{-1, 1}, {max_ntax + 1, 1}, {1, -1}, {1, max_nchar + 1}})
    EXPECT_THROW(char_mat_type(ntax, nchar, matrix_type::DISCR), range_error)
        << ntax << " x " << nchar;
}

TEST(CharMat, ValuesOfAnotherKindAreRefused) {
  for (matrix_type kind : kinds) {
    char_mat_type m = sample(kind);
    const char_mat_type before = m;
    const bool q = kind == matrix_type::QUANT, d = kind == matrix_type::DISCR,
               c = kind == matrix_type::CNTCH;
    const std::vector<std::pair<bool, std::function<void()>>> uses = {
        {q, [&] { (void)m.quant(0, 0); }},  {q, [&] { m.set_quant(0, 0, 9.0f); }},
        {q, [&] { (void)m.quant_row(0); }}, {q, [&] { (void)m.quant_block(); }},
        {d, [&] { (void)m.discr(0, 0); }},  {d, [&] { m.set_discr(0, 0, 'z'); }},
        {d, [&] { (void)m.discr_row(0); }}, {d, [&] { (void)m.discr_block(); }},
        {c, [&] { (void)m.count(0, 0); }},  {c, [&] { m.set_count(0, 0, 9); }},
        {c, [&] { (void)m.count_row(0); }},
    };
    for (std::size_t u = 0; u < uses.size(); ++u) {
      if (uses[u].first) continue;
      EXPECT_THROW(uses[u].second(), discriminant_error) << image(kind) << " use " << u;
    }
    EXPECT_EQ(m, before);
  }
}

TEST(CharMat, CellsOutsideTheMatrixAreRefused) {
  const std::pair<int, int> outside[] = {{-1, 0}, {2, 0}, {0, -1}, {0, 3}, {1, 3}};
  for (matrix_type kind : kinds) {
    char_mat_type m = sample(kind);
    const char_mat_type before = m;
    for (auto [i, j] : outside) {
      switch (kind) {
        case matrix_type::QUANT:
          EXPECT_THROW((void)m.quant(i, j), index_error);
          EXPECT_THROW(m.set_quant(i, j, 1.0f), index_error);
          break;
        case matrix_type::DISCR:
          EXPECT_THROW((void)m.discr(i, j), index_error);
          EXPECT_THROW(m.set_discr(i, j, 'x'), index_error);
          break;
        case matrix_type::CNTCH:
          EXPECT_THROW((void)m.count(i, j), index_error);
          EXPECT_THROW(m.set_count(i, j, 1), index_error);
          break;
      }
    }
    EXPECT_EQ(m, before);
  }
  char_mat_type m = sample(matrix_type::CNTCH);
  EXPECT_THROW(m.set_count(0, 0, -1), range_error);
  EXPECT_EQ(m.count(0, 0), 0);
}

TEST(CharMat, ValuesLieRowByRow) {
  const char_mat_type m = sample(matrix_type::DISCR);
  const auto row = m.discr_row(1);
  EXPECT_EQ(std::string(row.begin(), row.end()), "tAC");
  EXPECT_EQ(sample(matrix_type::CNTCH).count_row(1)[2], 5);
  EXPECT_EQ(sample(matrix_type::QUANT).quant_row(1)[0], 1.5f);
}

TEST(CharMat, EqualityLooksAtEverything) {
  // Each change makes a copy of the sample unequal to it.
  const std::vector<std::pair<const char*, std::function<void(char_mat_type&)>>> changes = {
      {"remark", [](char_mat_type& m) { m.remark = "r"; }},
      {"label", [](char_mat_type& m) { m.set_label(1, "TWO"); }},
      {"tax remark", [](char_mat_type& m) { m.set_tax_remark(1, " "); }},
  };
  for (matrix_type kind : kinds) {
    const char_mat_type a = sample(kind);
    EXPECT_EQ(a, sample(kind));
    for (const auto& [what, change] : changes) {
      char_mat_type b = a;
      change(b);
      EXPECT_FALSE(a == b) << image(kind) << ": " << what;
    }
    char_mat_type b = a;
    switch (kind) {
      case matrix_type::QUANT: b.set_quant(1, 2, 7.0f); break;
      case matrix_type::DISCR: b.set_discr(1, 2, 'c'); break;
      case matrix_type::CNTCH: b.set_count(1, 2, 7); break;
    }
    EXPECT_FALSE(a == b) << image(kind) << ": value";
  }
  // Same labels and sizes, another kind.
  char_mat_type q(2, 3, matrix_type::QUANT), c(2, 3, matrix_type::CNTCH);
  for (float& x : q.quant_block()) x = 0.0f;
  EXPECT_FALSE(q == c);
  EXPECT_FALSE(char_mat_type(2, 3, matrix_type::DISCR) == char_mat_type(3, 2, matrix_type::DISCR));
  // No rows or no columns: the empty value blocks are equal.
  EXPECT_EQ(char_mat_type(0, 5, matrix_type::DISCR), char_mat_type(0, 5, matrix_type::DISCR));
  EXPECT_EQ(char_mat_type(2, 0, matrix_type::CNTCH), char_mat_type(2, 0, matrix_type::CNTCH));
}

TEST(CharMat, QuantCellsCompareAsNumbers) {
  char_mat_type a = sample(matrix_type::QUANT), b = a;
  a.set_quant(0, 1, 0.0f);
  b.set_quant(0, 1, -0.0f);
  EXPECT_EQ(a, b);
  a.set_quant(1, 1, std::numeric_limits<float>::quiet_NaN());
  b.set_quant(1, 1, std::numeric_limits<float>::quiet_NaN());
  EXPECT_FALSE(a == b);
  EXPECT_FALSE(a == a);
}

TEST(CharMat, CopiesAreIndependent) {
  const char_mat_type a = sample(matrix_type::DISCR);
  char_mat_type b = a;
  b.set_label(0, "changed");
  b.remark = "changed";
  b.set_discr(0, 0, 'N');
  EXPECT_EQ(a.labels()[0], "one");
  EXPECT_EQ(a.remark, "");
  EXPECT_EQ(a.discr(0, 0), 'a');
  char_mat_access p = std::make_unique<char_mat_type>(a);
  EXPECT_EQ(*p, a);
}

TEST(CharMat, MovedFromMatrixIsEmptyAndSafe) {
  for (matrix_type kind : kinds) {
    char_mat_type a = sample(kind);
    const char_mat_type b = std::move(a);
    EXPECT_EQ(b, sample(kind));
    // Its sizes describe what it holds, so checked access refuses instead of reading freed cells.
    EXPECT_EQ(a.ntax(), 0);
    EXPECT_EQ(a.nchar(), 0);
    EXPECT_EQ(a.kind(), kind);
    EXPECT_EQ(a.labels().size(), 0u);
    EXPECT_THROW(a.labels().at(0), index_error);
    char_mat_type c(1, 1, kind);
    c = std::move(a);
    EXPECT_EQ(c, char_mat_type(0, 0, kind));
    char_mat_type d = b;
    d = std::move(c);
    EXPECT_EQ(d.ntax(), 0);
    EXPECT_EQ(c.ntax(), 0);
  }
  char_mat_type a = sample(matrix_type::QUANT);
  (void)char_mat_type(std::move(a));
  EXPECT_THROW((void)a.quant(0, 0), index_error);
}

TEST(Sequences, EqualityAndCopies) {
  const sequence_type fresh;
  EXPECT_EQ(fresh.label, "");
  EXPECT_EQ(fresh.remark, "");
  EXPECT_EQ(fresh.data, "");
  const sequence_type a{"x", "note", "acgt"};
  sequence_type b = a;
  EXPECT_EQ(a, b);
  b.label = "y";
  EXPECT_EQ(a.label, "x");
  EXPECT_NE(a, b);
  EXPECT_NE(a, (sequence_type{"x", "", "acgt"}));
  EXPECT_NE(a, (sequence_type{"x", "note", "acg"}));
}

TEST(Sequences, VectorHoldsAtMost5000) {
  sequence_vecs v;
  EXPECT_TRUE(v.empty());
  EXPECT_THROW((void)v.first(), empty_container_error);
  EXPECT_THROW((void)v.at(0), index_error);
  for (std::size_t k = 0; k < sequence_vecs::max_size; ++k)
    v.append(sequence_type{std::to_string(k), "", "a"});
  EXPECT_EQ(v.size(), 5000u);
  const sequence_vecs before = v;
  EXPECT_THROW(v.append(sequence_type{"extra", "", "c"}), full_container_error);
  const sequence_type extra{"extra", "", "c"};
  EXPECT_THROW(v.append(extra), full_container_error);
  EXPECT_EQ(v, before);
  EXPECT_EQ(v.first().label, "0");
  EXPECT_EQ(v.at(4999).label, "4999");
  EXPECT_THROW((void)v.at(5000), index_error);
}

}  // namespace

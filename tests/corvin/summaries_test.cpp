#include <corvin/distfunc.hpp>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using namespace corvin;
using namespace corvin::distfunc;

fast_dist_mat_type fast_matrix(int n, std::initializer_list<float> cells) {
  fast_dist_mat_type m(n, std::int64_t{n} * n);
  std::size_t k = 0;
  for (float x : cells) m.set_cell(k++, x);
  return m;
}

TEST(MaxAndSsq, UpperTriangleOnly) {
  struct Case {
    const char* name;
    fast_dist_mat_type m;
    float max, ssq;
  };
  const Case cases[] = {
      {"one taxon", fast_matrix(1, {7.0f}), 0.0f, 0.0f},
      {"lower triangle only", fast_matrix(3, {0, 0, 0, 9, 0, 0, 9, 9, 0}), 0.0f, 0.0f},
      {"3-4-5", fast_matrix(3, {0, 3, 4, 3, 0, 5, 4, 5, 0}), 5.0f, 50.0f},
      // A float running sum would stall at 2^24: each further 1 is half a unit in its last place.
      {"double total", fast_matrix(4, {0, 4096, 1, 1, 0, 0, 1, 1, 0, 0, 0, 1, 0, 0, 0, 0}), 4096.0f,
       16777220.0f},
  };
  for (const auto& c : cases) {
    const auto [max, ssq] = max_and_ssq(c.m);
    EXPECT_EQ(max, c.max) << c.name;
    EXPECT_EQ(ssq, c.ssq) << c.name;
  }
}

TEST(MaxAndSsq, OverflowingSumIsRangeError) {
  EXPECT_THROW(max_and_ssq(fast_matrix(2, {0, 2e19f, 0, 0})), range_error);
  // Each square fits; their sum does not.
  EXPECT_THROW(max_and_ssq(fast_matrix(3, {0, 1.5e19f, 1.5e19f, 0, 0, 0, 0, 0, 0})), range_error);
}

TEST(MaxDist, LargestAboveDiagonal) {
  dist_mat_type one(1);
  EXPECT_EQ(max_dist(one), 0.0f);
  dist_mat_type m(3);
  m.set(0, 1, 3.0f);
  m.set(1, 2, 5.0f);
  m.set(2, 0, 8.0f);  // below the diagonal: not read
  EXPECT_EQ(max_dist(m), 5.0f);
}

// Runs a count with its messages captured; returns the count, or -1 after a range_error.
std::int64_t count_with_messages(std::int32_t (*count)(int, std::FILE*), int n,
                                 std::string& messages) {
  char* text = nullptr;
  std::size_t size = 0;
  std::FILE* err = open_memstream(&text, &size);
  std::int64_t result = -1;
  try {
    result = count(n, err);
  } catch (const range_error&) {
  }
  std::fclose(err);
  messages.assign(text, size);
  std::free(text);
  return result;
}

TEST(Counts, ValuesAndLimits) {
  struct Case {
    std::int32_t (*count)(int, std::FILE*);
    int n;
    std::int64_t expected;  // -1: fails with the message
    const char* message;
  };
  const Case cases[] = {
      {no_quartets, 5, 1, ""},
      {no_quartets, 10, 21, ""},
      {no_quartets, 150, 135068, ""},
      {no_quartets, 151, 137825, ""},
      {no_quartets, 200, 323424, ""},
      {no_quartets, 1292, 89445321, ""},
      {no_quartets, 4, -1, "Too many quartets.\n"},
      {no_quartets, 1293, -1, "Too many quartets.\n"},
      {no_quartets, 0, -1, "Too many quartets.\n"},
      {no_triplets, 3, 1, ""},
      {no_triplets, 4, 4, ""},
      {no_triplets, 150, 551300, ""},
      {no_triplets, 1291, 357781285, ""},
      {no_triplets, 2, -1, "Too many triplets.\n"},
      {no_triplets, 1292, -1, "Too many triplets.\n"},
      {no_triplets, 5000, -1, "Too many triplets.\n"},
  };
  for (const auto& c : cases) {
    std::string messages;
    EXPECT_EQ(count_with_messages(c.count, c.n, messages), c.expected) << c.n;
    EXPECT_EQ(messages, c.message) << c.n;
  }
}

}  // namespace

#include <corvin/distfunc.hpp>

#include <algorithm>
#include <string>

namespace corvin::distfunc {

float max_dist(const dist_mat_type& m) {
  const auto n = static_cast<std::size_t>(m.ntax());
  float max = 0.0f;
  for (std::size_t i = 0; i + 1 < n; ++i) {
    const float* row = m.row(static_cast<int>(i)).data();
    for (std::size_t j = i + 1; j < n; ++j) max = std::max(max, row[j]);
  }
  return max;
}

max_ssq max_and_ssq(const fast_dist_mat_type& m) {
  const auto n = static_cast<std::size_t>(m.ntax());
  const float* d = m.values().data();
  float max = 0.0f;
  double ssq = 0.0;  // a float running sum stalls once it is large
  for (std::size_t i = 0; i + 1 < n; ++i) {
    const float* row = d + i * n;
    for (std::size_t j = i + 1; j < n; ++j) {
      const float x = row[j];
      ssq += static_cast<double>(x * x);  // the square rounds to float
      max = std::max(max, x);
    }
  }
  return {max, nonneg_total(ssq)};
}

namespace {

// n(n-1)(n-2)... formed in 32 bits with checked multiplications; -1 on overflow.
std::int32_t checked_product(std::int32_t a, std::int32_t b, std::int32_t c) {
  std::int32_t p = 0;
  if (__builtin_mul_overflow(a, b, &p) || __builtin_mul_overflow(p, c, &p)) return -1;
  return p;
}

std::int32_t count_or_fail(std::int32_t product, std::int32_t divisor, const char* message,
                           const char* what, int n, std::FILE* err) {
  const std::int32_t count = product < 0 ? 0 : product / divisor;
  if (product < 0 || count <= 0) {
    std::fputs(message, err);
    std::fflush(err);
    throw range_error(std::string("the number of ") + what + " of " + std::to_string(n) +
                      " taxa is not a positive 32-bit count");
  }
  return count;
}

}  // namespace

std::int32_t no_quartets(int n, std::FILE* err) {
  const std::int32_t p = checked_product(n - 1, n - 2, n - 3);
  return count_or_fail(p, 24, "Too many quartets.\n", "quartets", n, err);
}

std::int32_t no_triplets(int n, std::FILE* err) {
  const std::int32_t p = checked_product(n, n - 1, n - 2);
  return count_or_fail(p, 6, "Too many triplets.\n", "triplets", n, err);
}

}  // namespace corvin::distfunc

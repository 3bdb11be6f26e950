// Helpers for tests of the statistics routines: streams captured in memory and small matrices.
#pragma once

#include <corvin/stats.hpp>

#include <corvin/core.hpp>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <random>
#include <string>

namespace varnox::testing {

/// A stream whose text can be taken once writing is done.
class captured {
 public:
  captured() : file_(open_memstream(&text_, &size_)) {}
  ~captured() {
    if (file_) std::fclose(file_);
    std::free(text_);
  }
  captured(const captured&) = delete;
  captured& operator=(const captured&) = delete;
  std::FILE* file() { return file_; }
  std::string text() {
    std::fflush(file_);
    return std::string(text_, size_);
  }

 private:
  char* text_ = nullptr;
  std::size_t size_ = 0;
  std::FILE* file_;
};

/// A symmetric matrix from its upper triangle, row by row; labels A, B, C, ...
inline corvin::fast_dist_mat_type symmetric(int n, std::initializer_list<float> upper) {
  corvin::fast_dist_mat_type m(n, std::int64_t{n} * n);
  auto x = upper.begin();
  for (int i = 0; i < n; ++i) {
    m.set_label(static_cast<int>(static_cast<std::size_t>(i)),
                std::string(1, static_cast<char>('A' + i)));
    for (int j = i + 1; j < n; ++j, ++x) {
      m.set(i, j, *x);
      m.set(j, i, *x);
    }
  }
  return m;
}

/// The quartet block of the worked example: four taxa with D(1,2) = 3, D(1,3) = 4, D(1,4) = 5,
/// D(2,3) = 5, D(2,4) = 4, D(3,4) = 3.
inline constexpr const char* worked_example_block = "Quartets_examined:  1\n"
                                                    "Fraction_examined:  1.00000E+00\n"
                                                    "Sum_of_squares:     1.00000E+02\n"
                                                    "Maximum_distance:   5.00000E+00\n"
                                                    "Delta_value:        5.00000E-01\n"
                                                    "Epsilon_value:      5.00000E-01\n"
                                                    "Non_additivity:     2.00000E-01\n"
                                                    "Additivity:         4.00000E-01\n"
                                                    "Squared_R_Q_diff.:  2.00000E-01\n"
                                                    "Absolute_mean_Q:    2.00000E+00\n"
                                                    "Rescaled_mean_Q:    4.00000E-01\n"
                                                    "Q_per_sqrt_SS:      2.00000E-01\n"
                                                    "Absolute_mean_R:    4.00000E+00\n"
                                                    "Rescaled_mean_R:    8.00000E-01\n"
                                                    "R_per_sqrt_SS:      4.00000E-01\n"
                                                    "\n";

/// Limits the loops to the versions of an instruction set and narrower, while it lives.
struct instructions_limited {
  explicit instructions_limited(corvin::stats::instruction_set widest) {
    corvin::stats::limit_instruction_set(widest);
  }
  ~instructions_limited() {
    corvin::stats::limit_instruction_set(corvin::stats::instruction_set::AVX512);
  }
};

/// Every version of the loops (those the processor lacks run as the widest it has).
inline constexpr corvin::stats::instruction_set every_instruction_set[] = {
    corvin::stats::instruction_set::BASELINE, corvin::stats::instruction_set::AVX2,
    corvin::stats::instruction_set::AVX512};

/// A symmetric matrix of n taxa labelled prefix0, prefix1, ..., its distances drawn from a few
/// values so that ties and equalities are common: 0..2 for trial 0, 0..9 for trial 1, and 0..9
/// times 0.37 for trial 2.
inline corvin::fast_dist_mat_type tie_matrix(int n, int trial, std::mt19937& generator,
                                             const std::string& prefix) {
  corvin::fast_dist_mat_type m(n, std::int64_t{n} * n);
  std::uniform_int_distribution<int> pick(0, trial == 0 ? 2 : 9);
  for (int i = 0; i < n; ++i) {
    m.set_label(static_cast<int>(static_cast<std::size_t>(i)), prefix + std::to_string(i));
    for (int j = i + 1; j < n; ++j) {
      const float x = static_cast<float>(pick(generator)) * (trial == 2 ? 0.37f : 1.0f);
      m.set(i, j, x);
      m.set(j, i, x);
    }
  }
  return m;
}

}  // namespace varnox::testing

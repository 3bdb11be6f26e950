// What the fuzz targets of the matrix readers check of every matrix read: values that are
// non-negative and finite, and the same matrix again after it is written and read back.
#pragma once

#include <corvin/read.hpp>
#include <corvin/write.hpp>

#include <cmath>
#include <cstdlib>
#include <string>

namespace fuzz {

inline void check(bool ok) {
  if (!ok) std::abort();
}

template <class Matrix>
void check_values(const Matrix& m, bool symmetric) {
  for (int i = 0; i < m.ntax(); ++i) {
    for (int j = 0; j < m.ntax(); ++j) {
      const float v = m.at(i, j);
      check(v >= 0.0f && std::isfinite(v));
      if (symmetric) check(v == m.at(j, i) && (i != j || v == 0.0f));
    }
  }
}

/// Writes `m` in `format` when its labels allow, reads the text back with `read_back` and checks
/// that the same matrix comes back, and the same text when written again.
template <class Matrix, class Read>
void check_round_trip(const Matrix& m, corvin::dist_format_type format, Read read_back) {
  for (const std::string& label : m.labels())
    if (!corvin::write::carries(format, label)) return;
  std::string text;
  corvin::write::write_dist_mat(text, m, format);
  auto in = corvin::read::text_input::from_string(text);
  const Matrix again = read_back(in);
  check(again == m);
  std::string text_again;
  corvin::write::write_dist_mat(text_again, again, format);
  check(text_again == text);
}

}  // namespace fuzz

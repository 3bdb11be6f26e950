// Helpers for tests of the statistics routines: streams captured in memory and small matrices.
#pragma once

#include <corvin/core.hpp>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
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
    m.labels[static_cast<std::size_t>(i)] = std::string(1, static_cast<char>('A' + i));
    for (int j = i + 1; j < n; ++j, ++x) {
      m.set(i, j, *x);
      m.set(j, i, *x);
    }
  }
  return m;
}

}  // namespace varnox::testing

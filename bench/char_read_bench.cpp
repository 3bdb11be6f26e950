// read_char_mat of a generated DISCR matrix of 1000 taxa by 100,000 characters (about 100 MB),
// against reading the same bytes from the same file into one buffer of their size. The file is
// written once to an anonymous temporary file and read from the page cache.
#include <corvin/read.hpp>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>

namespace {

using namespace corvin;

constexpr int ntax = 1000;
constexpr int nchar = 100000;

int matrix_file() {
  static std::FILE* file = [] {
    std::FILE* f = std::tmpfile();
    if (!f) std::abort();
    std::mt19937 rng(11);
    const char symbols[] = "acgt-?";
    std::uniform_int_distribution<int> pick(0, 5);
    std::string t = std::to_string(ntax) + " " + std::to_string(nchar) + "\n";
    for (int i = 0; i < ntax; ++i) {
      std::string label = "taxon_" + std::to_string(i);
      label.resize(12, ' ');
      t += label;
      for (int j = 0; j < nchar; ++j) t.push_back(symbols[pick(rng)]);
      t += "\n";
      if (std::fwrite(t.data(), 1, t.size(), f) != t.size()) std::abort();
      t.clear();
    }
    std::fflush(f);
    return f;
  }();
  if (::lseek(fileno(file), 0, SEEK_SET) != 0) std::abort();
  return fileno(file);
}

void BM_read_char_mat_discr(benchmark::State& state) {
  matrix_file();  // generated before the clock runs
  for (auto _ : state) {
    read::text_input in(matrix_file(), "matrix");
    const auto [n, m] = read::read_header(in);
    char_mat_type mat(n, m, matrix_type::DISCR);
    read::read_char_mat(in, char_format_type::EXTENDED_PHYLIP, mat);
    benchmark::DoNotOptimize(mat.discr(n - 1, m - 1));
  }
  state.SetBytesProcessed(state.iterations() * ::lseek(matrix_file(), 0, SEEK_END));
}

// The reference: the same bytes read into one fresh buffer of the file's size.
void BM_read_matrix_bytes(benchmark::State& state) {
  const int fd = matrix_file();
  const auto size = static_cast<std::size_t>(::lseek(fd, 0, SEEK_END));
  for (auto _ : state) {
    if (::lseek(fd, 0, SEEK_SET) != 0) std::abort();
    auto bytes = std::make_unique_for_overwrite<char[]>(size);  // no zeroing: a strict reference
    std::size_t got = 0;
    while (got < size) {
      const ssize_t r = ::read(fd, bytes.get() + got, size - got);
      if (r <= 0) std::abort();
      got += static_cast<std::size_t>(r);
    }
    benchmark::DoNotOptimize(bytes.get());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(size));
}

BENCHMARK(BM_read_matrix_bytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_read_char_mat_discr)->Unit(benchmark::kMillisecond);

}  // namespace

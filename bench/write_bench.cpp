// Writing a 5000-taxon distance matrix (25,000,000 values) in each format, against reading the
// same text back with the library's reader. Both go through a temporary file in the page cache.
// The values are random floats in 0..3, most of which need eight or nine digits: the writer's
// slow case, unlike the short decimals of typical distances.
#include <corvin/read.hpp>
#include <corvin/write.hpp>

#include <benchmark/benchmark.h>

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <unistd.h>

namespace {

using corvin::dist_format_type;

constexpr int n = 5000;

const corvin::fast_dist_mat_type& matrix() {
  static const corvin::fast_dist_mat_type m = [] {
    corvin::fast_dist_mat_type d(n, std::int64_t{n} * n);
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> value(0.0f, 3.0f);
    for (int i = 0; i < n; ++i) {
      d.set_label(static_cast<int>(static_cast<std::size_t>(i)), "t" + std::to_string(i));
      for (int j = i + 1; j < n; ++j) {
        const float v = value(rng);
        d.set(i, j, v);
        d.set(j, i, v);
      }
    }
    return d;
  }();
  return m;
}

std::FILE* scratch() {
  static std::FILE* f = std::tmpfile();
  if (f == nullptr) std::abort();
  if (std::fseek(f, 0, SEEK_SET) != 0) std::abort();
  return f;
}

dist_format_type format_of(const benchmark::State& state) {
  return static_cast<dist_format_type>(state.range(0));
}

void BM_write_dist_mat_5000(benchmark::State& state) {
  const corvin::fast_dist_mat_type& m = matrix();
  for (auto _ : state) {
    std::FILE* f = scratch();
    corvin::write::write_dist_mat(f, m, format_of(state));
    std::fflush(f);
  }
  state.SetItemsProcessed(state.iterations() * std::int64_t{n} * n);
}

void BM_read_back_5000(benchmark::State& state) {
  std::FILE* f = scratch();
  corvin::write::write_dist_mat(f, matrix(), format_of(state));
  std::fflush(f);
  if (ftruncate(fileno(f), std::ftell(f)) != 0) std::abort();
  corvin::fast_dist_mat_type m(n, std::int64_t{n} * n);
  for (auto _ : state) {
    if (::lseek(fileno(f), 0, SEEK_SET) != 0) std::abort();
    corvin::read::text_input in(fileno(f), "benchmark matrix");
    const int got = corvin::read::read_dist_header(in, format_of(state));
    if (got != n) std::abort();
    corvin::read::read_fast_dist_mat(in, format_of(state), m);
    benchmark::DoNotOptimize(m.values().data());
  }
  if (std::bit_cast<std::uint32_t>(m.at(1, 2)) != std::bit_cast<std::uint32_t>(matrix().at(1, 2)))
    std::abort();  // what was written is what is read
  state.SetItemsProcessed(state.iterations() * std::int64_t{n} * n);
}

// PHYLIP, EXTENDED_PHYLIP and TAB are 0, 1 and 2. Both run in one executable, so that their
// ratio comes from one run.
BENCHMARK(BM_write_dist_mat_5000)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_read_back_5000)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

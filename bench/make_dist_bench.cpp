// make_dist against plain loops that form only the per-pair sum, and one pass of convert_dist.
// Compare BM_make_dist/EUKLIDEAN with BM_cross_sum_loop and BM_make_dist/MANHATTAN with
// BM_abs_diff_loop at the same size, from one run.
#include <corvin/distfunc.hpp>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

using corvin::char_mat_type;
using corvin::dist_mat_type;
using corvin::distfunc::dist_conv_type;
using corvin::distfunc::dist_form_type;

constexpr int ntax = 200;

// One QUANT matrix of 200 taxa per character count, made on first use and kept.
const char_mat_type& quant_matrix(int nchar) {
  static std::map<int, char_mat_type> made;
  auto it = made.find(nchar);
  if (it == made.end()) {
    char_mat_type c(ntax, nchar, corvin::matrix_type::QUANT);
    std::uint32_t seed = 2024;
    for (float& x : c.quant_block()) {
      seed = seed * 1664525u + 1013904223u;
      x = static_cast<float>(seed >> 8) / 65536.0f;  // 0 .. 256
    }
    it = made.emplace(nchar, std::move(c)).first;
  }
  return it->second;
}

void BM_make_dist(benchmark::State& state, dist_form_type form) {
  const auto& c = quant_matrix(static_cast<int>(state.range(0)));
  dist_mat_type d(ntax);
  for (auto _ : state) {
    corvin::distfunc::make_dist(c, form, d);
    benchmark::DoNotOptimize(d.values().data());
  }
  state.counters["pairs"] = ntax * (ntax - 1) / 2;
}

// A floor: `term` summed in double over the characters of every pair, nothing else.
template <class Term>
void pair_loop(benchmark::State& state, Term term) {
  const auto& c = quant_matrix(static_cast<int>(state.range(0)));
  const auto m = static_cast<std::size_t>(c.nchar());
  for (auto _ : state) {
    for (int i = 0; i + 1 < ntax; ++i) {
      const float* a = c.quant_row(i).data();
      for (int j = i + 1; j < ntax; ++j) {
        const float* b = c.quant_row(j).data();
        double s = 0.0;
        for (std::size_t k = 0; k < m; ++k) s += term(double{a[k]}, double{b[k]});
        benchmark::DoNotOptimize(s);
      }
    }
  }
}

// The floor for the norm-based formulas: the cross sum Σ x·y.
void BM_cross_sum_loop(benchmark::State& state) {
  pair_loop(state, [](double x, double y) { return x * y; });
}

// The floor for MANHATTAN: Σ |x − y|.
void BM_abs_diff_loop(benchmark::State& state) {
  pair_loop(state, [](double x, double y) { return std::fabs(x - y); });
}

// The stated size runs one iteration (a few seconds); a tenth of it runs as often as needed.
void sizes(benchmark::internal::Benchmark* b) { b->Unit(benchmark::kMillisecond)->Arg(10'000); }
void stated_size(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMillisecond)->Arg(100'000)->Iterations(1);
}

BENCHMARK_CAPTURE(BM_make_dist, EUKLIDEAN, dist_form_type::EUKLIDEAN)->Apply(sizes);
BENCHMARK(BM_cross_sum_loop)->Apply(sizes);
BENCHMARK_CAPTURE(BM_make_dist, MANHATTAN, dist_form_type::MANHATTAN)->Apply(sizes);
BENCHMARK(BM_abs_diff_loop)->Apply(sizes);
BENCHMARK_CAPTURE(BM_make_dist, EUKLIDEAN, dist_form_type::EUKLIDEAN)->Apply(stated_size);
BENCHMARK(BM_cross_sum_loop)->Apply(stated_size);
BENCHMARK_CAPTURE(BM_make_dist, MANHATTAN, dist_form_type::MANHATTAN)->Apply(stated_size);
BENCHMARK(BM_abs_diff_loop)->Apply(stated_size);

// A 2000-taxon matrix with distances in 0 .. 1; EXP keeps them there, so every iteration converts
// the same kind of values.
dist_mat_type& unit_matrix() {
  static dist_mat_type d = [] {
    dist_mat_type m(2000);
    std::uint32_t seed = 7;
    for (int i = 0; i < m.ntax(); ++i)
      for (int j = i + 1; j < m.ntax(); ++j) {
        seed = seed * 1664525u + 1013904223u;
        const float x = static_cast<float>(seed >> 8) / 16777216.0f;
        m.set(i, j, x);
        m.set(j, i, x);
      }
    return m;
  }();
  return d;
}

void BM_convert_dist(benchmark::State& state) {
  auto& d = unit_matrix();
  const auto conv = static_cast<dist_conv_type>(state.range(0));
  for (auto _ : state) {
    corvin::distfunc::convert_dist(d, conv);
    benchmark::DoNotOptimize(d.values().data());
  }
  state.SetLabel(std::string(image(conv)));
  state.counters["pairs"] = 2000.0 * 1999.0 / 2.0;
}
BENCHMARK(BM_convert_dist)
    ->Unit(benchmark::kMillisecond)
    ->Arg(static_cast<int>(dist_conv_type::EXP))
    ->Arg(static_cast<int>(dist_conv_type::SQUARE_ROOT))
    ->Arg(static_cast<int>(dist_conv_type::RANGING));

// The floor for one EXP pass: the same function on a plain array, both triangles written,
// unchecked.
void BM_exp_pass_loop(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(unit_matrix().ntax());
  std::vector<float> cells(unit_matrix().values().data(), unit_matrix().values().data() + n * n);
  for (auto _ : state) {
    for (std::size_t i = 0; i + 1 < n; ++i)
      for (std::size_t j = i + 1; j < n; ++j) {
        const float v = 1.0f - static_cast<float>(std::exp(-double{cells[i * n + j]}));
        cells[i * n + j] = v;
        cells[j * n + i] = v;
      }
    benchmark::DoNotOptimize(cells.data());
  }
}
BENCHMARK(BM_exp_pass_loop)->Unit(benchmark::kMillisecond);

}  // namespace

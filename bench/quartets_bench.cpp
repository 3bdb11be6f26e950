// The quartet loop on a random 150-taxon matrix: all 20,260,275 quartets, with and without the
// per-taxon table. Reported as time per quartet.
#include "quartets.hpp"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>

namespace {

corvin::fast_dist_mat_type random_quartet_matrix(int n) {
  corvin::fast_dist_mat_type m(n, std::int64_t{n} * n);
  std::mt19937 generator(150);
  std::uniform_real_distribution<float> distance(0.0f, 1.0f);
  for (int i = 0; i < n; ++i) {
    m.labels[static_cast<std::size_t>(i)] = "t" + std::to_string(i + 1);
    for (int j = i + 1; j < n; ++j) {
      const float x = distance(generator);
      m.set(i, j, x);
      m.set(j, i, x);
    }
  }
  return m;
}

void quartets(benchmark::State& state) {
  const int n = 150;
  const bool per_taxon = state.range(0) != 0;
  const corvin::fast_dist_mat_type m = random_quartet_matrix(n);
  std::FILE* sink = std::fopen("/dev/null", "w");
  for (auto _ : state) varnox::distance_quality(m, varnox::default_max_taxa, per_taxon, sink);
  std::fclose(sink);
  const double count = double(n) * (n - 1) * (n - 2) * (n - 3) / 24;  // 20,260,275
  state.counters["ns_per_quartet"] = benchmark::Counter(
      count * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(quartets)->Arg(0)->Arg(1)->ArgName("per_taxon")->Unit(benchmark::kMillisecond);

}  // namespace

// The statistics loops on random matrices: the quartet loop on 150 taxa (all 20,260,275 quartets)
// and the triplet loop on 1291 taxa, the largest whose triplets can be counted (357,781,285
// triplets), each with and without the per-taxon table. Reported as time per quartet or triplet.
#include "statistics.hpp"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>

namespace {

// A symmetric matrix of uniform random distances in 0..1, the same for every run.
corvin::fast_dist_mat_type random_matrix(int n) {
  corvin::fast_dist_mat_type m(n, std::int64_t{n} * n);
  std::mt19937 generator(static_cast<unsigned>(n));
  std::uniform_real_distribution<float> distance(0.0f, 1.0f);
  for (int i = 0; i < n; ++i) {
    m.set_label(static_cast<int>(static_cast<std::size_t>(i)), "t" + std::to_string(i + 1));
    for (int j = i + 1; j < n; ++j) {
      const float x = distance(generator);
      m.set(i, j, x);
      m.set(j, i, x);
    }
  }
  return m;
}

// Runs `statistics` on the matrix of n taxa, reporting the time per item of `count` items.
template <class Statistics>
void measure(benchmark::State& state, int n, double count, const char* per_item,
             Statistics statistics) {
  const bool per_taxon = state.range(0) != 0;
  const corvin::fast_dist_mat_type m = random_matrix(n);
  std::FILE* sink = std::fopen("/dev/null", "w");
  for (auto _ : state) statistics(m, per_taxon, sink);
  std::fclose(sink);
  state.counters[per_item] = benchmark::Counter(
      count * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void quartets(benchmark::State& state) {
  const int n = 150;
  measure(state, n, double(n) * (n - 1) * (n - 2) * (n - 3) / 24, "ns_per_quartet",
          [](const auto& m, bool per_taxon, std::FILE* out) {
            varnox::distance_quality(m, corvin::stats::default_max_taxa, per_taxon, out);
          });
}
BENCHMARK(quartets)->Arg(0)->Arg(1)->ArgName("per_taxon")->Unit(benchmark::kMillisecond);

void triplets(benchmark::State& state) {
  const int n = 1291;
  measure(state, n, double(n) * (n - 1) * (n - 2) / 6, "ns_per_triplet",
          [](const auto& m, bool per_taxon, std::FILE* out) {
            varnox::triplet_quality(m, per_taxon, out);
          });
}
BENCHMARK(triplets)->Arg(0)->Arg(1)->ArgName("per_taxon")->Unit(benchmark::kMillisecond);

}  // namespace

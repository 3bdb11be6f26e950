// The statistics loops on random matrices, reported as time per quartet or triplet:
// - the quartet loop on 150 taxa (all 20,260,275 quartets), with and without the per-taxon table,
//   the distributions (histogram, standard deviation, Q-residual) and ties within a tolerance, on
//   one thread;
// - the triplet loop on 1291 taxa, the largest whose triplets can be counted (357,781,285), with
//   and without the per-taxon table and ties, on one thread;
// - every quartet of 300 taxa (330,791,175) on one and on two threads, wall time, beside two
//   copies of a plain compute loop on one and two threads: the speed-up the machine gives.
#include <corvin/stats.hpp>

#include <benchmark/benchmark.h>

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

void per_item(benchmark::State& state, double count, const char* name) {
  state.counters[name] = benchmark::Counter(
      count * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

double quartets_of(int n) { return double(n) * (n - 1) * (n - 2) * (n - 3) / 24; }

// Ties within a tolerance of 2e-6 (a matrix written with six decimals), or none.
corvin::stats::tie_options ties(std::int64_t on) {
  if (on == 0) return {};
  return {corvin::stats::ties_type::ABSOLUTE, 2e-6};
}

// Arguments: per-taxon table, distributions, ties.
void quartets(benchmark::State& state) {
  const int n = 150;
  const corvin::fast_dist_mat_type m = random_matrix(n);
  corvin::stats::quartet_options o;
  o.per_taxon = state.range(0) != 0;
  o.distributions = state.range(1) != 0;
  o.ties = ties(state.range(2));
  o.threads = 1;
  for (auto _ : state) benchmark::DoNotOptimize(corvin::stats::quartets(m, o));
  per_item(state, quartets_of(n), "ns_per_quartet");
}
BENCHMARK(quartets)
    ->ArgsProduct({{0, 1}, {0, 1}, {0, 1}})
    ->ArgNames({"per_taxon", "distributions", "ties"})
    ->Unit(benchmark::kMillisecond);

void triplets(benchmark::State& state) {
  const int n = 1291;
  const corvin::fast_dist_mat_type m = random_matrix(n);
  corvin::stats::triplet_options o;
  o.per_taxon = state.range(0) != 0;
  o.ties = ties(state.range(1));
  o.threads = 1;
  for (auto _ : state) benchmark::DoNotOptimize(corvin::stats::triplets(m, o));
  per_item(state, double(n) * (n - 1) * (n - 2) / 6, "ns_per_triplet");
}
BENCHMARK(triplets)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"per_taxon", "ties"})
    ->Unit(benchmark::kMillisecond);

// Every quartet of 300 taxa on `threads` threads, wall time.
void all_quartets(benchmark::State& state) {
  const int n = 300;
  const corvin::fast_dist_mat_type m = random_matrix(n);
  corvin::stats::quartet_options o;
  o.all = true;
  o.threads = static_cast<int>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(corvin::stats::quartets(m, o));
  per_item(state, quartets_of(n), "ns_per_quartet");
}
BENCHMARK(all_quartets)
    ->Arg(1)
    ->Arg(2)
    ->ArgName("threads")
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// A plain compute loop, the same work per thread: with two threads the time per iteration stays
// that of one thread on a machine with two free cores, so the speed-up of two copies is
// 2 * time(1 thread) / time(2 threads).
void plain_loop(benchmark::State& state) {
  for (auto _ : state) {
    float x = 1.0f, y = 0.5f;
    for (int k = 0; k < 20000000; ++k) {
      x = x * 0.999999f + y;
      benchmark::DoNotOptimize(x);
    }
  }
}
BENCHMARK(plain_loop)->Threads(1)->Threads(2)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

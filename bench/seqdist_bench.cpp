// Sequence distances on 500 sequences of 30,000 sites: a root sequence mutated 2-20 %, a fifth of
// the sequences with 300 N's, a fifth with a 200-site gap. Compare, from one run:
//   BM_seqdist/raw and /TN93 at threads:1 against BM_discr_make_dist (today's byte-comparing
//   loop over the same sites);
//   the speed-up of BM_seqdist at threads:2 over threads:1 against that of BM_plain_loop at
//   copies:2 over copies:1 (two independent copies of a plain compute loop, the most this machine
//   gives two threads);
//   BM_read_alignment, BM_encode_two (the encoding of two sequences; ×250 for the alignment on one
//   thread) and
//   BM_write against BM_seqdist, for the share of reading, encoding and writing.
#include <corvin/distfunc.hpp>
#include <corvin/read.hpp>
#include <corvin/seqdist.hpp>
#include <corvin/write.hpp>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using corvin::seqdist::model_type;

constexpr int taxa = 500;
constexpr int sites = 30000;

const std::string& fasta_text() {
  static const std::string text = [] {
    std::mt19937 rng(12);
    const char bases[] = "ACGT";
    std::string root(sites, 'A');
    for (char& c : root) c = bases[rng() % 4];
    std::string t;
    for (int s = 0; s < taxa; ++s) {
      std::string q = root;
      const double rate = 0.02 + 0.18 * static_cast<double>(rng() % 1000) / 1000.0;
      for (char& c : q)
        if (static_cast<double>(rng() % 100000) / 100000.0 < rate) c = bases[rng() % 4];
      if (s % 5 == 1)
        for (int k = 0; k < 300; ++k) q[rng() % sites] = 'N';
      if (s % 5 == 3) q.replace(rng() % (sites - 200), 200, 200, '-');
      t += ">seq" + std::to_string(s) + "\n";
      for (std::size_t k = 0; k < q.size(); k += 60) t += q.substr(k, 60) + "\n";
    }
    return t;
  }();
  return text;
}

const corvin::sequence_vecs& sequences() {
  static const corvin::sequence_vecs seqs = [] {
    auto in = corvin::read::text_input::from_string(fasta_text(), "benchmark alignment");
    corvin::sequence_vecs v;
    corvin::read::read_fasta(in, v);
    return v;
  }();
  return seqs;
}

void BM_seqdist(benchmark::State& state, model_type model) {
  corvin::seqdist::options o;
  o.model = model;
  o.threads = static_cast<int>(state.range(0));
  const auto& seqs = sequences();
  for (auto _ : state) {
    auto m = corvin::seqdist::distances(seqs, o);
    benchmark::DoNotOptimize(m->values().data());
  }
  state.counters["pairs"] = taxa * (taxa - 1) / 2;
}

// Today's byte-comparing loop: the fraction of differing symbols of a DISCR matrix.
void BM_discr_make_dist(benchmark::State& state) {
  const auto& seqs = sequences();
  corvin::char_mat_type chars(taxa, sites, corvin::matrix_type::DISCR);
  const auto block = chars.discr_block();
  for (int t = 0; t < taxa; ++t)
    seqs.at(static_cast<std::size_t>(t)).data.copy(block.data() + std::size_t(t) * sites, sites);
  corvin::dist_mat_type dist(taxa);
  for (auto _ : state) {
    corvin::distfunc::make_dist(chars, corvin::distfunc::dist_form_type::EUKLIDEAN, dist);
    benchmark::DoNotOptimize(dist.values().data());
  }
}

// A plain compute loop with no memory traffic, in `copies` threads at once, each the same work.
void BM_plain_loop(benchmark::State& state) {
  const auto copies = static_cast<int>(state.range(0));
  const auto work = [](std::uint64_t seed) {
    std::uint64_t x = seed;
    for (int k = 0; k < 200'000'000; ++k) x = x * 6364136223846793005u + 1442695040888963407u;
    benchmark::DoNotOptimize(x);
  };
  for (auto _ : state) {
    std::vector<std::jthread> others;
    for (int c = 1; c < copies; ++c) others.emplace_back(work, c);
    work(0);
  }
}

void BM_read_alignment(benchmark::State& state) {
  for (auto _ : state) {
    auto in = corvin::read::text_input::from_string(fasta_text(), "benchmark alignment");
    corvin::sequence_vecs v;
    corvin::read::read_fasta(in, v);
    benchmark::DoNotOptimize(v.first().data.data());
  }
}

// The distances of two sequences: their encoding and one pair.
void BM_encode_two(benchmark::State& state) {
  const auto& seqs = sequences();
  const std::vector<corvin::sequence_type> two = {seqs.at(0), seqs.at(1)};
  corvin::seqdist::options o;
  for (auto _ : state) {
    auto m = corvin::seqdist::distances(two, o);
    benchmark::DoNotOptimize(m->values().data());
  }
}

void BM_write(benchmark::State& state) {
  corvin::seqdist::options o;
  o.threads = 0;
  const auto m = corvin::seqdist::distances(sequences(), o);
  std::FILE* out = std::fopen("/dev/null", "w");
  if (out == nullptr) std::abort();
  for (auto _ : state)
    corvin::write::write_dist_mat(out, *m, corvin::dist_format_type::EXTENDED_PHYLIP);
  std::fclose(out);
}

BENCHMARK_CAPTURE(BM_seqdist, raw, model_type::RAW)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(2)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_seqdist, TN93, model_type::TN93)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(2)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_plain_loop)
    ->ArgName("copies")
    ->Arg(1)
    ->Arg(2)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_discr_make_dist)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_read_alignment)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_encode_two)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_write)->Unit(benchmark::kMillisecond);

}  // namespace

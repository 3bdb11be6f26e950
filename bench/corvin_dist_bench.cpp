// corvin-dist on a FASTA alignment of 1000 sequences of 10,000 sites (about 10 MB): the whole way
// from the text to the distance matrix written out, against make_dist alone on the same
// character matrix. The distances dominate: one pass over the sites for each of 499,500 pairs.
#include "dist_run.hpp"

#include <corvin/distfunc.hpp>
#include <corvin/read.hpp>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

namespace {

constexpr int taxa = 1000;
constexpr int sites = 10000;

// Related sequences: each site of each sequence differs from a common ancestor with
// probability 0.2, so the distances are spread as in a real alignment.
const std::string& alignment() {
  static const std::string text = [] {
    std::mt19937 rng(3);
    const char bases[] = "ACGT";
    std::string ancestor(sites, 'A');
    for (char& c : ancestor) c = bases[rng() % 4];
    std::string t;
    for (int s = 0; s < taxa; ++s) {
      t += ">seq" + std::to_string(s) + "\n";
      for (int k = 0; k < sites; ++k) {
        t += rng() % 5 == 0 ? bases[rng() % 4] : ancestor[static_cast<std::size_t>(k)];
        if (k % 60 == 59) t += '\n';
      }
      t += '\n';
    }
    return t;
  }();
  return text;
}

std::FILE* null_output() {
  static std::FILE* f = std::fopen("/dev/null", "w");
  if (f == nullptr) std::abort();
  return f;
}

void BM_corvin_dist_fasta_1000x10000(benchmark::State& state) {
  const corvin_dist::settings s;  // fraction of differing sites, no conversion, extended PHYLIP
  for (auto _ : state) {
    auto in = corvin::read::text_input::from_string(alignment(), "benchmark alignment");
    corvin_dist::fasta_to_dist(in, s, null_output());
  }
}

void BM_make_dist_alone_1000x10000(benchmark::State& state) {
  auto in = corvin::read::text_input::from_string(alignment(), "benchmark alignment");
  corvin::sequence_vecs seqs;
  corvin::read::read_fasta(in, seqs);
  corvin::char_mat_type chars(taxa, sites, corvin::matrix_type::DISCR);
  for (int t = 0; t < taxa; ++t) {
    const std::string& data = seqs.at(static_cast<std::size_t>(t)).data;
    for (int k = 0; k < sites; ++k) chars.set_discr(t, k, data[static_cast<std::size_t>(k)]);
  }
  corvin::dist_mat_type dist(taxa);
  for (auto _ : state) {
    corvin::distfunc::make_dist(chars, corvin::distfunc::dist_form_type::EUKLIDEAN, dist);
    benchmark::DoNotOptimize(dist.values().data());
  }
}

BENCHMARK(BM_corvin_dist_fasta_1000x10000)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_make_dist_alone_1000x10000)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

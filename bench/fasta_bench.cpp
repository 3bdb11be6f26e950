// read_fasta of a generated FASTA file of about 100 MB (4000 sequences of 25,000 bases in lines of
// 60), against reading the same file line by line into one string per sequence with no checks.
// The file is written once to an anonymous temporary file and read from the page cache.
#include <corvin/read.hpp>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace corvin;

int fasta_file() {
  static std::FILE* file = [] {
    std::FILE* f = std::tmpfile();
    if (!f) std::abort();
    std::mt19937 rng(7);
    const char bases[] = "acgtACGTNn-.";
    std::uniform_int_distribution<int> pick(0, 11);
    std::string t;
    for (int s = 0; s < 4000; ++s) {
      t = ">sequence_" + std::to_string(s) + " from a generated sample\n";
      for (int b = 0; b < 25000; ++b) {
        t.push_back(bases[pick(rng)]);
        if (b % 60 == 59) t.push_back('\n');
      }
      t.push_back('\n');
      if (std::fwrite(t.data(), 1, t.size(), f) != t.size()) std::abort();
    }
    std::fflush(f);
    return f;
  }();
  if (::lseek(fileno(file), 0, SEEK_SET) != 0) std::abort();
  return fileno(file);
}

void BM_read_fasta(benchmark::State& state) {
  fasta_file();  // generated before the clock runs
  for (auto _ : state) {
    read::text_input in(fasta_file(), "fasta");
    sequence_vecs seqs;
    read::read_fasta(in, seqs);
    benchmark::DoNotOptimize(seqs.size());
  }
  state.SetBytesProcessed(state.iterations() * ::lseek(fasta_file(), 0, SEEK_END));
}

// The reference: the same lines through the same reader, one string per sequence, no checks.
void BM_fasta_lines_only(benchmark::State& state) {
  fasta_file();
  for (auto _ : state) {
    read::text_input in(fasta_file(), "fasta");
    std::vector<std::string> seqs(1);
    std::string line;
    while (!in.at_eof()) {
      in.get_line(line, read::max_line_len);
      if (!line.empty() && line[0] == '>') {
        seqs.emplace_back();
      } else {
        seqs.back() += line;
      }
    }
    benchmark::DoNotOptimize(seqs.data());
  }
  state.SetBytesProcessed(state.iterations() * ::lseek(fasta_file(), 0, SEEK_END));
}

BENCHMARK(BM_fasta_lines_only)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_read_fasta)->Unit(benchmark::kMillisecond);

}  // namespace

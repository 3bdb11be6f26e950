// Reading a 5000-taxon distance matrix (25,000,000 values, about 200 MB of text) with the library's
// readers, against parsing the same numbers from the same bytes in memory with std::from_chars and
// nothing else. The inputs are generated here, once per format, and written to a temporary file.
// The extended matrix is also read gzip-compressed, against decompressing it alone.
#include <corvin/read.hpp>

#include "gzip_text.hpp"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <random>
#include <string>
#include <unistd.h>

namespace {

using corvin::dist_format_type;

constexpr int n = 5000;

struct Input {
  std::string text;
  std::string path;
  ~Input() {
    if (!path.empty()) unlink(path.c_str());
  }
};

void put_value(std::string& out, std::uint32_t v) {
  // d.dddddd with d = v / 10^6 in 0..9
  char buf[8];
  out.push_back(static_cast<char>('0' + v / 1000000));
  out.push_back('.');
  std::uint32_t frac = v % 1000000;
  for (int k = 5; k >= 0; --k) {
    buf[k] = static_cast<char>('0' + frac % 10);
    frac /= 10;
  }
  out.append(buf, 6);
}

const Input& input(dist_format_type format) {
  static std::map<dist_format_type, Input> cache;
  Input& in = cache[format];
  if (!in.path.empty()) return in;
  std::mt19937 rng(42);
  std::uniform_int_distribution<std::uint32_t> value(0, 9999999);
  std::string& t = in.text;
  t.reserve(std::size_t{n} * n * 10 + 1000000);
  const char sep = format == dist_format_type::TAB ? '\t' : ' ';
  if (format == dist_format_type::TAB) {
    for (int i = 0; i < n; ++i) t += "\tt" + std::to_string(i);
  } else {
    t += std::to_string(n);
  }
  t += '\n';
  for (int i = 0; i < n; ++i) {
    std::string label = "t" + std::to_string(i);
    if (format == dist_format_type::PHYLIP) label.resize(10, ' ');
    t += label;
    if (format != dist_format_type::PHYLIP) t += sep;
    for (int j = 0; j < n; ++j) {
      if (j > 0) t += sep;
      put_value(t, value(rng));
    }
    t += '\n';
  }
  char path[] = "/tmp/corvin_read_bench_XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0 || write(fd, t.data(), t.size()) != static_cast<ssize_t>(t.size())) std::abort();
  close(fd);
  in.path = path;
  return in;
}

void BM_read_dist_mat(benchmark::State& state, dist_format_type format) {
  const Input& in = input(format);
  corvin::fast_dist_mat_type m(n, std::int64_t{n} * n);
  for (auto _ : state) {
    const int fd = open(in.path.c_str(), O_RDONLY);
    corvin::read::text_input text(fd, "file");
    const int ntax = corvin::read::read_dist_header(text, format);
    corvin::read::read_fast_dist_mat(text, format, m);
    benchmark::DoNotOptimize(ntax);
    benchmark::DoNotOptimize(m.values().data());
    close(fd);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.text.size()));
}

// The compressed file: the text at the fastest level, written once.
const Input& compressed_input() {
  static Input in;
  if (!in.path.empty()) return in;
  in.text = corvin::testing::gzipped(input(dist_format_type::EXTENDED_PHYLIP).text, 1);
  char path[] = "/tmp/corvin_read_bench_gz_XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0 || write(fd, in.text.data(), in.text.size()) != static_cast<ssize_t>(in.text.size()))
    std::abort();
  close(fd);
  in.path = path;
  return in;
}

void BM_read_dist_mat_gzip(benchmark::State& state) {
  const Input& in = compressed_input();
  corvin::fast_dist_mat_type m(n, std::int64_t{n} * n);
  for (auto _ : state) {
    auto text = corvin::read::text_input::open(in.path);
    const int ntax = corvin::read::read_dist_header(text, dist_format_type::EXTENDED_PHYLIP);
    corvin::read::read_fast_dist_mat(text, dist_format_type::EXTENDED_PHYLIP, m);
    benchmark::DoNotOptimize(ntax);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(
      state.iterations() * input(dist_format_type::EXTENDED_PHYLIP).text.size()));
}

// What decompressing the file costs alone, into a buffer that is then thrown away: with the plain
// read above, the yardstick for the compressed read.
void BM_gunzip_baseline(benchmark::State& state) {
  const Input& in = compressed_input();
  std::vector<char> buf(std::size_t{1} << 18);
  for (auto _ : state) {
    gzFile f = gzopen(in.path.c_str(), "rb");
    gzbuffer(f, 1 << 16);
    std::size_t total = 0;
    int got;
    while ((got = gzread(f, buf.data(), static_cast<unsigned>(buf.size()))) > 0)
      total += static_cast<std::size_t>(got);
    gzclose(f);
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(
      state.iterations() * input(dist_format_type::EXTENDED_PHYLIP).text.size()));
}

// The baseline: the same numbers parsed from the bytes in memory with std::from_chars<double>,
// skipping the header line, each label and the separators, and nothing else.
void BM_from_chars_baseline(benchmark::State& state, dist_format_type format) {
  const Input& in = input(format);
  std::vector<float> cells(std::size_t{n} * n);
  for (auto _ : state) {
    const char* p = in.text.data();
    const char* end = p + in.text.size();
    p = static_cast<const char*>(std::memchr(p, '\n', std::size_t(end - p))) + 1;
    std::size_t k = 0;
    for (int i = 0; i < n; ++i) {
      if (format == dist_format_type::PHYLIP) {
        p += 10;
      } else {
        while (*p != ' ' && *p != '\t') ++p;
      }
      for (int j = 0; j < n; ++j) {
        while (*p == ' ' || *p == '\t') ++p;
        double v;
        p = std::from_chars(p, end, v).ptr;
        cells[k++] = static_cast<float>(v);
      }
      ++p;  // the line end
    }
    benchmark::DoNotOptimize(cells.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.text.size()));
}

// The check of a square matrix's two triangles against each other, for the read just above.
void BM_largest_asymmetry(benchmark::State& state) {
  const Input& in = input(dist_format_type::EXTENDED_PHYLIP);
  corvin::fast_dist_mat_type m(n, std::int64_t{n} * n);
  auto text = corvin::read::text_input::from_string(in.text);
  corvin::read::read_dist_header(text, dist_format_type::EXTENDED_PHYLIP);
  corvin::read::read_fast_dist_mat(text, dist_format_type::EXTENDED_PHYLIP, m);
  for (auto _ : state) benchmark::DoNotOptimize(corvin::read::largest_asymmetry(m));
}

BENCHMARK_CAPTURE(BM_from_chars_baseline, extended, dist_format_type::EXTENDED_PHYLIP)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_read_dist_mat, extended, dist_format_type::EXTENDED_PHYLIP)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_gunzip_baseline)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_read_dist_mat_gzip)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_largest_asymmetry)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_from_chars_baseline, phylip, dist_format_type::PHYLIP)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_read_dist_mat, phylip, dist_format_type::PHYLIP)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_from_chars_baseline, tab, dist_format_type::TAB)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_read_dist_mat, tab, dist_format_type::TAB)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

// The list producers and EVERY replacement are single left-to-right passes: the time per input
// byte must stay flat from 1 Mi to 16 Mi characters, however many matches there are (one match
// every two or three characters here).
#include <corvin/text.hpp>

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace corvin;
using namespace corvin::text;

std::string repeated(std::string_view unit, std::int64_t length) {
  std::string s;
  s.reserve(static_cast<std::size_t>(length) + unit.size());
  while (s.size() < static_cast<std::size_t>(length)) s.append(unit);
  return s;
}

template <class Op>
void run(benchmark::State& state, std::string_view unit, Op op) {
  const std::string s = repeated(unit, state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(op(s));
  state.SetBytesProcessed(state.iterations() * state.range(0));
  state.SetComplexityN(state.range(0));
}

void BM_string_map_set_every(benchmark::State& state) {
  run(state, "ab--",
      [](const std::string& s) { return string_map(s, char_set("-"), "_", replace_type::EVERY); });
}

void BM_string_map_pattern_every(benchmark::State& state) {
  run(state, "aab",
      [](const std::string& s) { return string_map_pattern(s, "ab", "X", replace_type::EVERY); });
}

void BM_scan(benchmark::State& state) {
  run(state, "ab ", [](const std::string& s) { return scan(s, char_set("ab")); });
}

void BM_split_length(benchmark::State& state) {
  run(state, "abc", [](const std::string& s) { return split_every(s, 2); });
}

void BM_split_set(benchmark::State& state) {
  run(state, "ab ", [](const std::string& s) { return split(s, char_set(" ")); });
}

void BM_split_separator(benchmark::State& state) {
  run(state, "ab, ", [](const std::string& s) { return split_at(s, ", "); });
}

void BM_join(benchmark::State& state) {
  const ustr_vecs v = split(repeated("ab ", state.range(0)), char_set(" "));
  for (auto _ : state) benchmark::DoNotOptimize(join(v, ", "));
  state.SetBytesProcessed(state.iterations() * state.range(0));
  state.SetComplexityN(state.range(0));
}

void linear(benchmark::internal::Benchmark* b) {
  b->RangeMultiplier(4)->Range(1 << 20, 1 << 24)->Unit(benchmark::kMillisecond);
  b->Complexity(benchmark::oN);
}

BENCHMARK(BM_string_map_set_every)->Apply(linear);
BENCHMARK(BM_string_map_pattern_every)->Apply(linear);
BENCHMARK(BM_scan)->Apply(linear);
BENCHMARK(BM_split_length)->Apply(linear);
BENCHMARK(BM_split_set)->Apply(linear);
BENCHMARK(BM_split_separator)->Apply(linear);
BENCHMARK(BM_join)->Apply(linear);

}  // namespace

// What the quartet and triplet loops share: the choice between the versions compiled for the
// x86-64 baseline and for AVX2, the cutting of the first indices into blocks, and the threads that
// run the blocks and combine their results in a fixed order.
#pragma once

#include "stats_lanes.hpp"

#include <corvin/stats.hpp>

#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

namespace corvin::stats::detail {

// The loop compiled for the x86-64 baseline, for AVX2 and for AVX-512, as the processor has them:
// `body` is called with a value of the lane type and everything it calls is compiled into it, so
// every step of the AVX2 version runs on eight lanes at once and of the AVX-512 version on
// sixteen. The lane type comes as a type tag: a vector argument would cross a call compiled for
// another instruction set.
template <class Body>
[[gnu::flatten]] void run_baseline(Body& body) {
  body(std::type_identity<lanes::f4x2>{});
}
#if defined(__x86_64__) || defined(__i386__)
template <class Body>
[[gnu::target("avx2"), gnu::flatten]] void run_avx2(Body& body) {
  body(std::type_identity<lanes::f8>{});
}
template <class Body>
[[gnu::target("avx2,avx512f,avx512vl,avx512dq,avx512bw"), gnu::flatten]] void
run_avx512(Body& body) {
  body(std::type_identity<lanes::f16>{});
}
#endif
/// Whether every value a loop adds up is finite when no distance exceeds `max`: none exceeds
/// 4 max^2, nor 2 max. The vector versions take finite values alone (see lanes::scaled_columns).
inline bool finite_values(float max) { return max <= 1e18f; }

/// Runs `body` in the widest version the processor allows; sixteen lanes only where
/// `sixteen_lanes` (a loop that has no use for them, or rows too short for them, says no), and
/// the baseline alone unless `finite` (see finite_values): it gives the same bits.
template <class Body>
void dispatch(Body&& body, bool sixteen_lanes, bool finite) {
  if (!finite) return run_baseline(body);
#if defined(__x86_64__) || defined(__i386__)
  const instruction_set widest = loop_instruction_set();
  if (widest == instruction_set::AVX512 && sixteen_lanes) return run_avx512(body);
  if (widest >= instruction_set::AVX2) return run_avx2(body);
#endif
  run_baseline(body);
}

/// Work is handed out in blocks of consecutive first indices holding at least this many quartets
/// or triplets (or the last ones): enough to make a block's bookkeeping (a per-taxon table to
/// clear and to add) negligible, few enough to keep the threads busy to the end. There are at
/// most as many blocks as taxa. The blocks depend on the matrix alone, never on the thread count.
inline constexpr std::int64_t block_items = std::int64_t{1} << 16;

/// The first index of each block and, last, `firsts`: block b covers the first indices
/// starts[b] .. starts[b + 1] - 1. `items(i)` is the number of items whose first index is i.
template <class Items>
std::vector<int> cut_blocks(int firsts, Items items) {
  std::vector<int> starts{0};
  std::int64_t in_block = 0;
  for (int i = 0; i < firsts; ++i) {
    in_block += items(i);
    if (in_block >= block_items && i + 1 < firsts) {
      starts.push_back(i + 1);
      in_block = 0;
    }
  }
  starts.push_back(firsts < 0 ? 0 : firsts);
  return starts;
}

/// The threads to run on: `asked`, or every core for 0.
int thread_count(int asked);

/// Partial results kept at once for `threads` threads over `blocks` blocks.
int slot_count(int blocks, int threads);

/// Runs compute(block, slot) for every block on up to `threads` threads (the caller's among
/// them) and combine(slot) for each finished block in ascending block order, one call at a time.
/// A block's partial result lives in slot `block % slots` from its compute to its combine; a block
/// is started only when its slot is free. The first exception of any call is rethrown once every
/// thread has stopped.
void run_blocks(int blocks, int threads, int slots,
                const std::function<void(int block, int slot)>& compute,
                const std::function<void(int slot)>& combine);

/// floor(a b c / divisor) when the product fits 32 bits and the quotient is positive; otherwise
/// count_error naming `what` and n.
std::int32_t checked_count(int a, int b, int c, int divisor, const char* what, int n);

/// C(m, k) for small k, exactly, as a 64-bit count (0 when m < k).
std::int64_t choose(std::int64_t m, int k);

}  // namespace corvin::stats::detail

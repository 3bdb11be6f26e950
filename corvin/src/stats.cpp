#include "stats_blocks.hpp"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>

namespace corvin::stats {

namespace {
std::atomic<instruction_set> widest_allowed{instruction_set::AVX512};
}

instruction_set loop_instruction_set() {
#if defined(__x86_64__) || defined(__i386__)
  static const instruction_set processor = [] {
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
        __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512bw"))
      return instruction_set::AVX512;
    if (__builtin_cpu_supports("avx2")) return instruction_set::AVX2;
    return instruction_set::BASELINE;
  }();
  return std::min(processor, widest_allowed.load());
#else
  return instruction_set::BASELINE;
#endif
}

void limit_instruction_set(instruction_set widest) { widest_allowed = widest; }

float root(float quotient) {
  if (quotient < 0.0f) throw argument_error("square root of " + std::to_string(quotient));
  if (quotient == 0.0f) return 0.0f;
  return static_cast<float>(std::sqrt(static_cast<double>(quotient)));
}

float tie_absolute(const tie_options& ties, const fast_dist_mat_type& m) {
  double absolute = 0.0;
  switch (ties.mode) {
    case ties_type::OFF: return std::numeric_limits<float>::quiet_NaN();
    case ties_type::QUANTUM: {
      const double q = m.decimal_quantum();
      absolute = q == q ? 2.0 * q : 0.0;  // unknown: the units in the last place alone
      break;
    }
    case ties_type::ABSOLUTE:
      absolute = ties.absolute;
      if (!(absolute >= 0.0 && absolute <= std::numeric_limits<double>::max()))
        throw argument_error("tie tolerance " + number_text(absolute) +
                             " is not a non-negative real");
      break;
  }
  // Rounded upward, so that the tolerance is never below the one asked for.
  auto f = static_cast<float>(std::min(absolute, static_cast<double>(FLT_MAX)));
  if (static_cast<double>(f) < absolute) f = std::nextafter(f, FLT_MAX);
  return f;
}

namespace detail {

int thread_count(int asked) {
  if (asked > 0) return asked;
  return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

// Room for finished blocks ahead of a slow one: a thread that the system holds back stalls the
// others only after they have run this far ahead of it.
int slot_count(int blocks, int threads) { return std::max(1, std::min(blocks, 16 * threads)); }

void run_blocks(int blocks, int threads, int slots,
                const std::function<void(int block, int slot)>& compute,
                const std::function<void(int slot)>& combine) {
  std::mutex mutex;
  std::condition_variable changed;
  int next = 0;      // the next block to start
  int combined = 0;  // blocks combined so far
  std::vector<char> done(static_cast<std::size_t>(slots));
  std::exception_ptr failure;

  const auto work = [&] {
    std::unique_lock lock(mutex);
    for (;;) {
      changed.wait(lock, [&] { return failure || next >= blocks || next < combined + slots; });
      if (failure || next >= blocks) return;
      const int block = next++;
      lock.unlock();
      try {
        compute(block, block % slots);
        lock.lock();
        done[static_cast<std::size_t>(block % slots)] = 1;
        // Whoever finishes the oldest outstanding block combines it and every finished one after.
        while (combined < blocks && done[static_cast<std::size_t>(combined % slots)]) {
          done[static_cast<std::size_t>(combined % slots)] = 0;
          combine(combined % slots);
          ++combined;
        }
      } catch (...) {
        if (!lock.owns_lock()) lock.lock();
        if (!failure) failure = std::current_exception();
      }
      changed.notify_all();
    }
  };

  std::vector<std::thread> helpers;
  const int wanted = std::min(threads, slots) - 1;
  for (int t = 0; t < wanted; ++t) {
    try {
      helpers.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // fewer threads: the same results, later
    }
  }
  work();
  for (std::thread& helper : helpers) helper.join();
  if (failure) std::rethrow_exception(failure);
}

std::int32_t checked_count(int a, int b, int c, int divisor, const char* what, int n) {
  std::int32_t product = 0;
  const bool overflow =
      __builtin_mul_overflow(a, b, &product) || __builtin_mul_overflow(product, c, &product);
  if (overflow || product / divisor <= 0)
    throw count_error(std::string("the number of ") + what + " of " + std::to_string(n) +
                      " taxa is not a positive 32-bit count");
  return product / divisor;
}

std::int64_t choose(std::int64_t m, int k) {
  if (m < k) return 0;
  std::int64_t c = 1;
  for (int t = 1; t <= k; ++t) c = c * (m - k + t) / t;  // each step is a binomial coefficient
  return c;
}

}  // namespace detail

}  // namespace corvin::stats

// Fuzzes the sequence distances on small alignments built from the bytes: model, deletion,
// alphabet, gamma shape, thread count, sizes, then the sites from a table of every kind of
// symbol (bases in both cases, U, gaps, N, ?, ambiguity codes, amino acids, *, and any byte).
// A failure must be one of the documented errors; a success must give a symmetric matrix of
// non-negative finite distances with a zero diagonal, the same for one thread.
#include <corvin/seqdist.hpp>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_bytes.hpp"

namespace {

using namespace corvin;

void check(bool ok) {
  if (!ok) std::abort();
}

using fuzzing::bytes;

constexpr std::string_view symbols = "ACGTACGTacgtUu-.?NnRYKMSWBDHVXZJ*EFILPQ";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  bytes in{data, size};
  seqdist::options o;
  o.model = static_cast<seqdist::model_type>(in.next() % 11);
  o.deletion = static_cast<seqdist::deletion_type>(in.next() % 2);
  o.alphabet = static_cast<seqdist::alphabet_type>(in.next() % 3);
  const std::uint8_t g = in.next();
  if (g >= 128) o.gamma = g == 255 ? -1.0 : (g - 127) / 16.0;  // -1 is refused
  o.threads = 1 + in.next() % 4;
  const std::size_t n = 1 + in.next() % 9;
  const std::size_t sites = in.next() % 150;

  std::vector<sequence_type> seqs(n);
  for (std::size_t t = 0; t < n; ++t) {
    seqs[t].label = "t" + std::to_string(t);
    for (std::size_t k = 0; k < sites; ++k) {
      const std::uint8_t b = in.next();
      seqs[t].data += b < 248 ? symbols[b % symbols.size()] : static_cast<char>(in.next());
    }
  }
  fast_dist_mat_access m;
  try {
    m = seqdist::distances(seqs, o);
  } catch (const seqdist::undefined_distance_error&) {
    return 0;
  } catch (const formula_error&) {  // a model the alphabet does not take, or no gamma form
    return 0;
  } catch (const argument_error&) {  // a gamma shape that is not positive
    check(o.gamma && !(*o.gamma > 0.0));
    return 0;
  }
  check(m->ntax() == static_cast<int>(n));
  for (std::size_t t = 0; t < n; ++t) check(m->labels()[t] == seqs[t].label);
  for (int i = 0; i < m->ntax(); ++i)
    for (int j = 0; j < m->ntax(); ++j) {
      const float v = m->at(i, j);
      check(std::isfinite(v) && v >= 0.0f && v == m->at(j, i));
      if (i == j) check(v == 0.0f);
    }
  o.threads = 1;
  check(*seqdist::distances(seqs, o) == *m);
  return 0;
}

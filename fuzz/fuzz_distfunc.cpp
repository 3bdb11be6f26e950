// Fuzzes make_dist and convert_dist on small matrices built from the bytes: kind, formula, sizes
// and values, then a conversion. A failure must be one of the library's errors; a success must
// leave a symmetric matrix of non-negative finite distances with a zero diagonal.
#include <corvin/distfunc.hpp>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz_bytes.hpp"

namespace {

using namespace corvin;

void check(bool ok) {
  if (!ok) std::abort();
}

using fuzzing::bytes;

void check_matrix(const dist_mat_type& d, bool diagonal_zero) {
  const int n = d.ntax();
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      const float v = d.at(i, j);
      check(std::isfinite(v) && v >= 0.0f);
      if (i != j) check(v == d.at(j, i));
      if (i == j && diagonal_zero) check(v == 0.0f);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  bytes in{data, size};
  const std::uint8_t shape = in.next();
  const auto kind = static_cast<matrix_type>(shape % 3);
  const auto form = static_cast<distfunc::dist_form_type>((shape / 3) % 9);
  const bool raw_floats = shape >= 128;  // any bit pattern, NaN and infinities included
  const int ntax = 1 + in.next() % 8;
  const int nchar = in.next() % 17;
  const auto conv = static_cast<distfunc::dist_conv_type>(in.next() % 7);

  char_mat_type chars(ntax, nchar, kind);
  for (int i = 0; i < ntax; ++i) {
    chars.set_label(static_cast<int>(static_cast<std::size_t>(i)), "t" + std::to_string(i));
    for (int j = 0; j < nchar; ++j) {
      switch (kind) {
        case matrix_type::QUANT: chars.set_quant(i, j, in.next_float(raw_floats)); break;
        case matrix_type::DISCR:
          chars.set_discr(i, j, static_cast<char>('a' + in.next() % 4));
          break;
        case matrix_type::CNTCH: {
          std::int32_t c = in.next();
          if (raw_floats) c = c << 23 | in.next() << 15;  // large counts, sums beyond 32 bits
          chars.set_count(i, j, c & 0x7fffffff);
          break;
        }
      }
    }
  }
  dist_mat_type dist(ntax);
  try {
    distfunc::make_dist(chars, form, dist);
  } catch (const corvin::error&) {
    return 0;
  }
  check(dist.labels() == chars.labels());
  check_matrix(dist, true);
  try {
    distfunc::convert_dist(dist, conv);
  } catch (const corvin::error&) {
    return 0;
  }
  check_matrix(dist, true);
  return 0;
}

// Fuzzes the comma-separated reader on arbitrary bytes. Every matrix read must hold non-negative
// finite values and read back the same when written as CSV; anything else must end in one of the
// library's errors.
#include "matrix_checks.hpp"

#include <cstdint>
#include <string_view>

using namespace corvin;

namespace {

fast_dist_mat_type read_csv(read::text_input& in) {
  tax_lab_type labels = read::read_csv_header(in);
  const auto n = static_cast<int>(labels.size());
  fast_dist_mat_type m(n, std::int64_t{n} * n);
  read::read_csv_dist_mat(in, labels, m);
  return m;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto in = read::text_input::from_string({reinterpret_cast<const char*>(data), size});
  try {
    while (!in.only_blanks_left()) {
      const fast_dist_mat_type m = read_csv(in);
      fuzz::check_values(m, false);
      read::largest_asymmetry(m);
      fuzz::check_round_trip(m, dist_format_type::CSV, read_csv);
    }
  } catch (const corvin::error&) {
  }
  return 0;
}

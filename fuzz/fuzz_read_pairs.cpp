// Fuzzes the pair-list reader on arbitrary bytes. A matrix read must be symmetric with a zero
// diagonal, non-negative finite values and distinct labels, and read back the same when written
// as CSV; anything else must end in one of the library's errors.
#include "matrix_checks.hpp"

#include <cstdint>
#include <set>
#include <string_view>

using namespace corvin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto in = read::text_input::from_string({reinterpret_cast<const char*>(data), size});
  try {
    const dist_mat_type m = read::read_pair_list(in);
    fuzz::check_values(m, true);
    const std::set<std::string> distinct(m.labels().begin(), m.labels().end());
    fuzz::check(distinct.size() == m.labels().size());
    fuzz::check_round_trip(m, dist_format_type::CSV, [](read::text_input& text) {
      corvin::tax_lab_type labels = read::read_csv_header(text);
      dist_mat_type again(static_cast<int>(labels.size()));
      read::read_csv_dist_mat(text, labels, again);
      return again;
    });
  } catch (const corvin::error&) {
  }
  return 0;
}

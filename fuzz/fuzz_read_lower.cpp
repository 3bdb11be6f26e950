// Fuzzes the lower-triangle reader on arbitrary bytes. The first byte picks the label format; the
// rest is the input. Every matrix read must be symmetric with a zero diagonal and non-negative
// finite values, and read back the same when written as a lower triangle; anything else must end
// in one of the library's errors.
#include "matrix_checks.hpp"

#include <cstdint>
#include <string_view>

using namespace corvin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const auto labels_as = static_cast<label_format_type>(data[0] % 4);
  auto in = read::text_input::from_string({reinterpret_cast<const char*>(data) + 1, size - 1});
  try {
    while (!in.only_blanks_left()) {
      const int n = read::read_dist_header(in, dist_format_type::EXTENDED_PHYLIP);
      // A large count only costs the allocation of its matrix: the rows run out long before.
      if (n > 256) return 0;
      dist_mat_type m(n);
      read::read_lower_dist_mat(in, labels_as, m);
      fuzz::check_values(m, true);
      fuzz::check_round_trip(m, dist_format_type::LOWER_TRIANGLE, [](read::text_input& text) {
        dist_mat_type again(read::read_dist_header(text, dist_format_type::EXTENDED_PHYLIP));
        read::read_lower_dist_mat(text, label_format_type::EXTENDED_PHYLIP, again);
        return again;
      });
    }
  } catch (const corvin::error&) {
  }
  return 0;
}

// Fuzzes the distance-matrix readers, the label readers and the character-matrix header on
// arbitrary bytes. The first byte picks the format; the rest is the input. Every outcome must be
// a matrix of non-negative finite values, or one of the library's errors.
#include <corvin/read.hpp>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

using namespace corvin;

void check(bool ok) {
  if (!ok) std::abort();
}

void read_matrices(std::string_view text, dist_format_type format) {
  auto in = read::text_input::from_string(text);
  try {
    while (!in.only_blanks_left()) {
      const int n = read::read_dist_header(in, format);
      check(n >= 1 && n <= max_ntax);
      fast_dist_mat_type m(n, std::int64_t{n} * n);
      read::read_fast_dist_mat(in, format, m);
      for (std::int64_t k = 0; k < m.ncells(); ++k) {
        const float v = m.values()[static_cast<std::size_t>(k)];
        check(v >= 0.0f && std::isfinite(v));
      }
    }
  } catch (const corvin::error&) {
  }
}

void read_labels(std::string_view text, label_format_type format) {
  auto in = read::text_input::from_string(text);
  try {
    for (int i = 0; i < 64; ++i) {
      const std::string label = read::read_label(in, format);
      if (format == label_format_type::PHYLIP)
        check(label.size() == 10);
      else
        check(!label.empty());
    }
  } catch (const corvin::error&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 6) {
    case 0: read_matrices(text, dist_format_type::EXTENDED_PHYLIP); break;
    case 1: read_matrices(text, dist_format_type::PHYLIP); break;
    case 2: read_matrices(text, dist_format_type::TAB); break;
    case 3: read_labels(text, static_cast<label_format_type>((data[0] / 6) % 4)); break;
    case 4: {
      auto in = read::text_input::from_string(text);
      try {
        const auto h = read::read_header(in);
        check(h.ntax >= 1 && h.ntax <= max_ntax && h.nchar >= 1 && h.nchar <= max_nchar);
      } catch (const corvin::error&) {
      }
      break;
    }
    case 5: {
      // The line primitives: pieces of lines never hold a line feed.
      auto in = read::text_input::from_string(text);
      std::string line;
      try {
        while (!in.only_blanks_left()) {
          in.get_line(line, 1 + data[0] % 16);
          check(line.find('\n') == std::string::npos);
        }
      } catch (const corvin::error&) {
      }
      break;
    }
  }
  return 0;
}

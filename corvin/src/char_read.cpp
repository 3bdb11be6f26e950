#include <corvin/read.hpp>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>

namespace corvin::read {

label_format_type label_format(char_format_type format) {
  switch (format) {
    case char_format_type::PHYLIP: return label_format_type::PHYLIP;
    case char_format_type::COMMENTED_PHYLIP: return label_format_type::COMMENTED_PHYLIP;
    case char_format_type::EXTENDED_PHYLIP:
    case char_format_type::NEXUS:
    case char_format_type::NEXUS_ENCLOSED: break;
  }
  return label_format_type::EXTENDED_PHYLIP;
}

void read_char_mat(text_input& in, char_format_type format, char_mat_type& mat) {
  const label_format_type labels_as = label_format(format);
  const int ntax = mat.ntax();
  const int nchar = mat.nchar();
  for (int i = 0; i < ntax; ++i) {
    mat.set_label(i, read_label(in, labels_as));
    switch (mat.kind()) {
      case matrix_type::QUANT:
        for (int j = 0; j < nchar; ++j) mat.set_quant(i, j, in.get_real());
        break;
      case matrix_type::DISCR: {
        const auto row = static_cast<std::size_t>(i) * static_cast<std::size_t>(nchar);
        in.get_black_run(mat.discr_block().subspan(row, static_cast<std::size_t>(nchar)),
                         whitespace);
        break;
      }
      case matrix_type::CNTCH:
        for (int j = 0; j < nchar; ++j) {
          const std::int32_t v = in.get_int();
          if (v < 0)
            throw range_error("count " + std::to_string(v) + " is negative (" +
                              in.where_last_number() + ")");
          mat.set_count(i, j, v);
        }
        break;
    }
    in.skip_line();
  }
}

}  // namespace corvin::read

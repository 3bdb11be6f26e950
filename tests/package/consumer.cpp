// Reads a matrix from a string with the installed library.
#include <corvin/read.hpp>

#include <cstdio>

int main() {
  auto in = corvin::read::text_input::from_string("3\na 0 1 0.5\nb 1 0 1\nc 0.5 1 0\n");
  const int n = corvin::read::read_dist_header(in, corvin::dist_format_type::EXTENDED_PHYLIP);
  corvin::fast_dist_mat_type m(n, std::int64_t{n} * n);
  corvin::read::read_fast_dist_mat(in, corvin::dist_format_type::EXTENDED_PHYLIP, m);
  std::printf("%d taxa, D(1,3) = %g\n", m.ntax(), double(m.at(0, 2)));
}

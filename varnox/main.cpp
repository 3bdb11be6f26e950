// varnox: distance quality statistics of distance matrices.
#include "run.hpp"

#include <cstdio>

int main(int argc, char** argv) {
  // The report goes out in large blocks; run() flushes it before writing to standard error.
  static char out_buffer[1 << 18];
  std::setvbuf(stdout, out_buffer, _IOFBF, sizeof out_buffer);
  return varnox::run({argv, static_cast<std::size_t>(argc)}, stdout, stderr);
}

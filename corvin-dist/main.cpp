// corvin-dist: distance matrices from character matrices and aligned FASTA sequences.
#include "dist_run.hpp"

#include <cstdio>

int main(int argc, char** argv) {
  // The matrices go out in large blocks; run() flushes them before writing to standard error.
  static char out_buffer[1 << 18];
  std::setvbuf(stdout, out_buffer, _IOFBF, sizeof out_buffer);
  return corvin_dist::run({argv, static_cast<std::size_t>(argc)}, stdout, stderr);
}

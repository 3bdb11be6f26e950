#include "lanes.hpp"

namespace varnox::lanes {

namespace {
bool avx2_allowed = true;
}

bool use_avx2() {
#if defined(__x86_64__) || defined(__i386__)
  return avx2_allowed && __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

void allow_avx2(bool allowed) { avx2_allowed = allowed; }

}  // namespace varnox::lanes

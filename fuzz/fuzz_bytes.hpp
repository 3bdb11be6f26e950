// The fuzzer's input consumed a byte at a time, for targets that build their cases from it.
#pragma once

#include <cstdint>
#include <cstring>

namespace corvin::fuzzing {

/// The bytes left of the input; reads past the end give zeros.
struct bytes {
  const std::uint8_t* p;
  std::size_t left;
  std::uint8_t next() {
    if (left == 0) return 0;
    --left;
    return *p++;
  }
  /// A small multiple of 1/4 (-32 .. 31.75), or with `raw` any float, NaN and infinities too.
  float next_float(bool raw) {
    if (!raw) return static_cast<float>(static_cast<std::int8_t>(next())) / 4.0f;
    std::uint32_t u = 0;
    for (int k = 0; k < 4; ++k) u = u << 8 | next();
    float f;
    std::memcpy(&f, &u, sizeof f);
    return f;
  }
};

}  // namespace corvin::fuzzing

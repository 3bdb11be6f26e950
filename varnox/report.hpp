// Number images and labelled lines of the statistics report.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace varnox {

/// The decimal digits of `value`, after a blank when it is zero or positive and after "-" when
/// it is negative: " 123", " 0", "-3".
std::string integer_image(std::int64_t value);

/// `value` widened to double in scientific notation with six significant digits, after a blank
/// for zero or a positive value and after "-" for a negative one: " 1.00000E+00", "-5.00000E-01".
/// Negative zero is zero: " 0.00000E+00". Special values: " +Inf*******", "-Inf*******",
/// "NaN********".
std::string real_image(float value);

/// Writes `label` (which carries its own padding) followed at once by the image and a line end.
void print_line(std::FILE* out, std::string_view label, std::string_view image);

}  // namespace varnox

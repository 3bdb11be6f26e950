#include "report.hpp"

#include <cmath>

namespace varnox {

std::string integer_image(std::int64_t value) {
  std::string image = std::to_string(value);
  if (value >= 0) image.insert(image.begin(), ' ');
  return image;
}

std::string real_image(float value) {
  if (std::isnan(value)) return "NaN********";  // printf would write "nan" or "-nan"
  if (std::isinf(value)) return value > 0.0f ? " +Inf*******" : "-Inf*******";
  if (value == 0.0f) return " 0.00000E+00";  // negative zero too: it is zero, not negative
  char text[32];
  const int len = std::snprintf(text, sizeof text, "% .5E", static_cast<double>(value));
  return std::string(text, static_cast<std::size_t>(len));
}

void print_line(std::FILE* out, std::string_view label, std::string_view image) {
  std::fwrite(label.data(), 1, label.size(), out);
  std::fwrite(image.data(), 1, image.size(), out);
  std::fputc('\n', out);
}

}  // namespace varnox

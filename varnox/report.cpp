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

void print_taxon_row(std::FILE* out, std::string_view label,
                     std::initializer_list<std::string> fields) {
  std::string line(label);
  for (const std::string& field : fields) {
    line += '\t';
    line += field;
  }
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), out);
}

void print_quartet_block(std::FILE* out, const corvin::stats::quartet_result& r,
                         const corvin::tax_lab_type& labels) {
  print_line(out, "Quartets_examined: ", integer_image(r.examined));
  print_line(out, "Fraction_examined: ", real_image(r.fraction));
  print_line(out, "Sum_of_squares:    ", real_image(r.sum_of_squares));
  print_line(out, "Maximum_distance:  ", real_image(r.maximum_distance));
  print_line(out, "Delta_value:       ", real_image(r.delta_value));
  print_line(out, "Epsilon_value:     ", real_image(r.epsilon_value));
  print_line(out, "Non_additivity:    ", real_image(r.non_additivity));
  print_line(out, "Additivity:        ", real_image(r.additivity));
  print_line(out, "Squared_R_Q_diff.: ", real_image(r.squared_r_q_diff));
  print_line(out, "Absolute_mean_Q:   ", real_image(r.absolute_mean_q));
  print_line(out, "Rescaled_mean_Q:   ", real_image(r.rescaled_mean_q));
  print_line(out, "Q_per_sqrt_SS:     ", real_image(r.q_per_sqrt_ss));
  print_line(out, "Absolute_mean_R:   ", real_image(r.absolute_mean_r));
  print_line(out, "Rescaled_mean_R:   ", real_image(r.rescaled_mean_r));
  print_line(out, "R_per_sqrt_SS:     ", real_image(r.r_per_sqrt_ss));
  std::fputc('\n', out);
  if (r.taxa.empty()) return;
  std::fputs("Taxon\tQE\tDV\tEV\tAMQ\tRMQ\tAMR\tRMR\n", out);
  for (std::size_t t = 0; t < r.taxa.size(); ++t) {
    const corvin::stats::quartet_taxon& x = r.taxa[t];
    print_taxon_row(out, labels[t],
                    {integer_image(x.examined), real_image(x.delta_value),
                     real_image(x.epsilon_value), real_image(x.absolute_mean_q),
                     real_image(x.rescaled_mean_q), real_image(x.absolute_mean_r),
                     real_image(x.rescaled_mean_r)});
  }
  std::fputc('\n', out);
}

void print_triplet_block(std::FILE* out, const corvin::stats::triplet_result& r,
                         const corvin::tax_lab_type& labels) {
  print_line(out, "Number_of_triplets:", integer_image(r.triplets));
  print_line(out, "Sum_of_squares:    ", real_image(r.sum_of_squares));
  print_line(out, "Maximum_Distance:  ", real_image(r.maximum_distance));
  print_line(out, "Non_hierarchicness:", real_image(r.non_hierarchicness));
  print_line(out, "Non_metricity:     ", real_image(r.non_metricity));
  print_line(out, "Non_ultrametricity:", real_image(r.non_ultrametricity));
  print_line(out, "Absolute_mean_M:   ", real_image(r.absolute_mean_m));
  print_line(out, "Rescaled_mean_M:   ", real_image(r.rescaled_mean_m));
  print_line(out, "Absolute_mean_U:   ", real_image(r.absolute_mean_u));
  print_line(out, "Rescaled_mean_U:   ", real_image(r.rescaled_mean_u));
  std::fputc('\n', out);
  if (r.taxa.empty()) return;
  const std::string te = integer_image(r.taxon_triplets);
  std::fputs("Taxon\tTE\tNH\tAMM\tRMM\tAMU\tRMU\n", out);
  for (std::size_t t = 0; t < r.taxa.size(); ++t) {
    const corvin::stats::triplet_taxon& x = r.taxa[t];
    print_taxon_row(out, labels[t],
                    {te, real_image(x.non_hierarchicness), real_image(x.absolute_mean_m),
                     real_image(x.rescaled_mean_m), real_image(x.absolute_mean_u),
                     real_image(x.rescaled_mean_u)});
  }
  std::fputc('\n', out);
}

}  // namespace varnox

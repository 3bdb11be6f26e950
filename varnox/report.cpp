#include "report.hpp"

#include <charconv>
#include <cmath>
#include <span>
#include <variant>
#include <vector>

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
                         const corvin::tax_lab_type& labels, bool per_taxon) {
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
  if (!per_taxon) return;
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
                         const corvin::tax_lab_type& labels, bool per_taxon) {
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
  if (!per_taxon) return;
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

std::string utf8_text(std::string_view text) {
  std::string utf8;
  utf8.reserve(text.size());
  for (std::size_t k = 0; k < text.size(); ++k) {
    const auto c = static_cast<unsigned char>(text[k]);
    if (c < 0x80) {
      utf8 += static_cast<char>(c);
      continue;
    }
    const auto at = [&](std::size_t m) {
      return k + m < text.size() ? static_cast<unsigned char>(text[k + m]) : 0;
    };
    const std::size_t length = c >= 0xf0 && c < 0xf5   ? 4
                               : c >= 0xe0 && c < 0xf0 ? 3
                               : c >= 0xc2 && c < 0xe0 ? 2
                                                       : 0;
    bool whole = length > 0;
    for (std::size_t m = 1; whole && m < length; ++m) whole = (at(m) & 0xc0) == 0x80;
    // No overlong forms, no surrogates, nothing beyond U+10FFFF.
    if (whole && length == 3) whole = !(c == 0xe0 && at(1) < 0xa0) && !(c == 0xed && at(1) >= 0xa0);
    if (whole && length == 4) whole = !(c == 0xf0 && at(1) < 0x90) && !(c == 0xf4 && at(1) >= 0x90);
    if (whole) {
      utf8.append(text.substr(k, length));
      k += length - 1;
    } else {
      utf8 += static_cast<char>(0xc0 | (c >> 6));
      utf8 += static_cast<char>(0x80 | (c & 0x3f));
    }
  }
  return utf8;
}

namespace {

// The shortest text of a finite value, with ".0" after a whole number so that a reader takes
// the column or member for a real: "1.0", "0.5", "1e+20".
template <class Real>
std::string shortest_real(Real value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Inf" : "-Inf";
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  std::string image(text, end);
  if (image.find_first_of(".e") == std::string::npos) image += ".0";
  return image;
}

}  // namespace

std::string shortest_image(float value) { return shortest_real(value); }

std::string shortest_image(double value) { return shortest_real(value); }

namespace {

using counts = std::span<const std::int64_t>;
using value = std::variant<std::int64_t, float, double, std::string_view, counts>;

// A named value of a record: one column of a row, one member of a JSON object.
struct field {
  const char* name;
  value v;
};

std::vector<field> place_fields(const matrix_place& place, int ntax) {
  return {{"file", place.file}, {"matrix", place.number}, {"taxa", std::int64_t{ntax}}};
}

std::vector<field> fields_of(const corvin::stats::quartet_result& r) {
  return {{"examined", r.examined},
          {"fraction", r.fraction},
          {"sum_of_squares", r.sum_of_squares},
          {"maximum_distance", r.maximum_distance},
          {"delta_value", r.delta_value},
          {"epsilon_value", r.epsilon_value},
          {"non_additivity", r.non_additivity},
          {"additivity", r.additivity},
          {"squared_r_q_diff", r.squared_r_q_diff},
          {"absolute_mean_q", r.absolute_mean_q},
          {"rescaled_mean_q", r.rescaled_mean_q},
          {"q_per_sqrt_ss", r.q_per_sqrt_ss},
          {"absolute_mean_r", r.absolute_mean_r},
          {"rescaled_mean_r", r.rescaled_mean_r},
          {"r_per_sqrt_ss", r.r_per_sqrt_ss},
          {"delta_sd", r.delta_sd},
          {"q_residual", r.q_residual},
          {"mean_distance", r.mean_distance},
          {"delta_histogram", counts(r.delta_histogram)}};
}

std::vector<field> fields_of(const corvin::stats::quartet_taxon& x) {
  return {{"examined", x.examined},
          {"delta_value", x.delta_value},
          {"epsilon_value", x.epsilon_value},
          {"absolute_mean_q", x.absolute_mean_q},
          {"rescaled_mean_q", x.rescaled_mean_q},
          {"absolute_mean_r", x.absolute_mean_r},
          {"rescaled_mean_r", x.rescaled_mean_r},
          {"q_residual", x.q_residual}};
}

std::vector<field> fields_of(const corvin::stats::triplet_result& r) {
  return {{"triplets", std::int64_t{r.triplets}},   {"sum_of_squares", r.sum_of_squares},
          {"maximum_distance", r.maximum_distance}, {"non_hierarchicness", r.non_hierarchicness},
          {"non_metricity", r.non_metricity},       {"non_ultrametricity", r.non_ultrametricity},
          {"absolute_mean_m", r.absolute_mean_m},   {"rescaled_mean_m", r.rescaled_mean_m},
          {"absolute_mean_u", r.absolute_mean_u},   {"rescaled_mean_u", r.rescaled_mean_u}};
}

std::vector<field> fields_of(const corvin::stats::triplet_taxon& x, std::int32_t triplets) {
  return {{"triplets", std::int64_t{triplets}},   {"non_hierarchicness", x.non_hierarchicness},
          {"absolute_mean_m", x.absolute_mean_m}, {"rescaled_mean_m", x.rescaled_mean_m},
          {"absolute_mean_u", x.absolute_mean_u}, {"rescaled_mean_u", x.rescaled_mean_u}};
}

void append(std::vector<field>& to, const std::vector<field>& from) {
  to.insert(to.end(), from.begin(), from.end());
}

// The absolute part of the tie tolerance, last in a record, when ties were asked for.
constexpr const char* tie_field = "tie_tolerance";

template <class Result>
void append_ties(std::vector<field>& to, const Result& r) {
  if (r.ties != corvin::stats::ties_type::OFF) to.push_back({tie_field, r.tie_absolute});
}

// ---------------------------------------------------------------- tab-separated

// A text as a field: quoted, with its quotes doubled, when it holds a tab, a line end or a quote.
void append_tsv_text(std::string& line, std::string_view text) {
  if (text.find_first_of("\t\n\r\"") == std::string_view::npos) {
    line += text;
    return;
  }
  line += '"';
  for (const char c : text) {
    if (c == '"') line += '"';
    line += c;
  }
  line += '"';
}

void append_tsv(std::string& line, const value& v) {
  std::visit(
      [&](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, std::string_view>) {
          append_tsv_text(line, x);
        } else if constexpr (std::is_same_v<T, counts>) {
          for (std::size_t b = 0; b < x.size(); ++b) {
            if (b > 0) line += '\t';
            line += std::to_string(x[b]);
          }
        } else if constexpr (std::is_same_v<T, std::int64_t>) {
          line += std::to_string(x);
        } else {
          line += shortest_image(x);
        }
      },
      v);
}

void print_tsv_line(std::FILE* out, const std::vector<field>& fields) {
  std::string line;
  for (std::size_t f = 0; f < fields.size(); ++f) {
    if (f > 0) line += '\t';
    append_tsv(line, fields[f].v);
  }
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), out);
}

template <class Result, class Taxon>
void print_rows(std::FILE* out, const matrix_place& place, const Result& r,
                const corvin::tax_lab_type& labels, bool per_taxon, Taxon taxon_fields) {
  if (!per_taxon) {
    std::vector<field> fields = place_fields(place, r.ntax);
    append(fields, fields_of(r));
    append_ties(fields, r);
    print_tsv_line(out, fields);
    return;
  }
  for (std::size_t t = 0; t < r.taxa.size(); ++t) {
    std::vector<field> fields = place_fields(place, r.ntax);
    fields.push_back({"taxon", std::string_view(labels[t])});
    append(fields, taxon_fields(r.taxa[t]));
    append_ties(fields, r);
    print_tsv_line(out, fields);
  }
}

// ---------------------------------------------------------------- JSON

void append_json_text(std::string& line, std::string_view text) {
  line += '"';
  for (const char c : utf8_text(text)) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      line += '\\';
      line += c;
    } else if (u < 0x20 || u == 0x7f) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", u);
      line += escape;
    } else {
      line += c;
    }
  }
  line += '"';
}

void append_json(std::string& line, const value& v) {
  std::visit(
      [&](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, std::string_view>) {
          append_json_text(line, x);
        } else if constexpr (std::is_same_v<T, counts>) {
          line += '[';
          for (std::size_t b = 0; b < x.size(); ++b) {
            if (b > 0) line += ',';
            line += std::to_string(x[b]);
          }
          line += ']';
        } else if constexpr (std::is_same_v<T, std::int64_t>) {
          line += std::to_string(x);
        } else {
          line += std::isfinite(x) ? shortest_image(x) : "null";
        }
      },
      v);
}

void append_json_object(std::string& line, const std::vector<field>& fields) {
  line += '{';
  for (std::size_t f = 0; f < fields.size(); ++f) {
    if (f > 0) line += ',';
    line += '"';
    line += fields[f].name;
    line += "\":";
    append_json(line, fields[f].v);
  }
}

template <class Result, class Taxon>
void print_json(std::FILE* out, const matrix_place& place, const Result& r,
                const corvin::tax_lab_type& labels, bool per_taxon, Taxon taxon_fields) {
  std::vector<field> fields = place_fields(place, r.ntax);
  append(fields, fields_of(r));
  append_ties(fields, r);
  std::string line;
  append_json_object(line, fields);
  if (per_taxon) {
    line += ",\"per_taxon\":[";
    for (std::size_t t = 0; t < r.taxa.size(); ++t) {
      if (t > 0) line += ',';
      std::vector<field> row{{"taxon", std::string_view(labels[t])}};
      append(row, taxon_fields(r.taxa[t]));
      append_json_object(line, row);
      line += '}';
    }
    line += ']';
  }
  line += "}\n";
  std::fwrite(line.data(), 1, line.size(), out);
}

}  // namespace

void print_tsv_header(std::FILE* out, bool quartets, bool per_taxon, bool ties) {
  std::vector<field> fields = place_fields({}, 0);
  if (per_taxon) fields.push_back({"taxon", std::string_view()});
  if (quartets) {
    const corvin::stats::quartet_result r;
    append(fields, per_taxon ? fields_of(corvin::stats::quartet_taxon{}) : fields_of(r));
  } else {
    append(fields, per_taxon ? fields_of(corvin::stats::triplet_taxon{}, 0)
                             : fields_of(corvin::stats::triplet_result{}));
  }
  if (ties) fields.push_back({tie_field, 0.0f});
  std::string line;
  for (std::size_t f = 0; f < fields.size(); ++f) {
    if (f > 0) line += '\t';
    if (const auto* bins = std::get_if<counts>(&fields[f].v)) {
      for (std::size_t b = 0; b < bins->size(); ++b) {
        char name[64];
        std::snprintf(name, sizeof name, "%s%s_%02zu", b > 0 ? "\t" : "", fields[f].name, b);
        line += name;
      }
    } else {
      line += fields[f].name;
    }
  }
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), out);
}

void print_tsv_rows(std::FILE* out, const matrix_place& place,
                    const corvin::stats::quartet_result& r, const corvin::tax_lab_type& labels,
                    bool per_taxon) {
  print_rows(out, place, r, labels, per_taxon,
             [](const corvin::stats::quartet_taxon& x) { return fields_of(x); });
}

void print_tsv_rows(std::FILE* out, const matrix_place& place,
                    const corvin::stats::triplet_result& r, const corvin::tax_lab_type& labels,
                    bool per_taxon) {
  print_rows(out, place, r, labels, per_taxon,
             [&](const corvin::stats::triplet_taxon& x) { return fields_of(x, r.taxon_triplets); });
}

void print_json_line(std::FILE* out, const matrix_place& place,
                     const corvin::stats::quartet_result& r, const corvin::tax_lab_type& labels,
                     bool per_taxon) {
  print_json(out, place, r, labels, per_taxon,
             [](const corvin::stats::quartet_taxon& x) { return fields_of(x); });
}

void print_json_line(std::FILE* out, const matrix_place& place,
                     const corvin::stats::triplet_result& r, const corvin::tax_lab_type& labels,
                     bool per_taxon) {
  print_json(out, place, r, labels, per_taxon,
             [&](const corvin::stats::triplet_taxon& x) { return fields_of(x, r.taxon_triplets); });
}

}  // namespace varnox

// Number images and labelled lines of the statistics report.
#pragma once

#include <corvin/core.hpp>
#include <corvin/stats.hpp>

#include <cstdint>
#include <cstdio>
#include <initializer_list>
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

/// Writes one row of a per-taxon table: the label as stored, then each field after a tab.
void print_taxon_row(std::FILE* out, std::string_view label,
                     std::initializer_list<std::string> fields);

/// The quartet block: fifteen labelled lines and an empty line; then, with `per_taxon`, the
/// table (header, one row per taxon of `labels`) and an empty line.
void print_quartet_block(std::FILE* out, const corvin::stats::quartet_result& r,
                         const corvin::tax_lab_type& labels, bool per_taxon);

/// The triplet block: ten labelled lines and an empty line; then, with `per_taxon`, the table
/// and an empty line.
void print_triplet_block(std::FILE* out, const corvin::stats::triplet_result& r,
                         const corvin::tax_lab_type& labels, bool per_taxon);

// ------------------------------------------------------------------ machine-readable forms
//
// Every line is made whole in memory and written at once, so a run that fails leaves only whole
// lines. Numbers are written in the shortest form that reads back as the same value (single
// precision for the float values, double for the double ones).

/// Where a matrix stands in the run.
struct matrix_place {
  std::string_view file;
  std::int64_t number;
};

/// The header line of the tab-separated form: file, matrix, taxa, then the statistics of the
/// kind (quartets or triplets) under snake_case names, or with `per_taxon` the taxon's label
/// and its values; with `ties`, last, the absolute part of the tie tolerance.
void print_tsv_header(std::FILE* out, bool quartets, bool per_taxon, bool ties = false);

/// The tab-separated rows of a matrix: one, or with `per_taxon` one per taxon. NaN and infinities
/// are written NaN, Inf and -Inf; a text holding a tab, a line end or a double quote is quoted.
/// With ties, every row ends in the absolute part of the tie tolerance (tie_tolerance); the JSON
/// object holds it too.
void print_tsv_rows(std::FILE* out, const matrix_place& place,
                    const corvin::stats::quartet_result& r, const corvin::tax_lab_type& labels,
                    bool per_taxon);
void print_tsv_rows(std::FILE* out, const matrix_place& place,
                    const corvin::stats::triplet_result& r, const corvin::tax_lab_type& labels,
                    bool per_taxon);

/// The JSON object of a matrix on one line: file, matrix, taxa, the statistics, the histogram
/// and, with `per_taxon`, the array "per_taxon" of one object per taxon. A value that is not a
/// number is null; text that is not UTF-8 has its stray bytes as the Latin-1 characters.
void print_json_line(std::FILE* out, const matrix_place& place,
                     const corvin::stats::quartet_result& r, const corvin::tax_lab_type& labels,
                     bool per_taxon);
void print_json_line(std::FILE* out, const matrix_place& place,
                     const corvin::stats::triplet_result& r, const corvin::tax_lab_type& labels,
                     bool per_taxon);

/// `text` as UTF-8: whole UTF-8 sequences as they are, any other byte as its Latin-1 character.
std::string utf8_text(std::string_view text);

/// The shortest text that reads back as `value`, with ".0" after a whole number ("1.0", "0.5",
/// "1e+20"): "NaN", "Inf", "-Inf" for the special values.
std::string shortest_image(float value);
std::string shortest_image(double value);

}  // namespace varnox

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

/// The quartet block: fifteen labelled lines and an empty line; then, when the result holds
/// per-taxon values, the table (header, one row per taxon of `labels`) and an empty line.
void print_quartet_block(std::FILE* out, const corvin::stats::quartet_result& r,
                         const corvin::tax_lab_type& labels);

/// The triplet block: ten labelled lines and an empty line; then, when the result holds
/// per-taxon values, the table and an empty line.
void print_triplet_block(std::FILE* out, const corvin::stats::triplet_result& r,
                         const corvin::tax_lab_type& labels);

}  // namespace varnox

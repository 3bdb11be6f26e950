// The writer of distance matrices, in the text formats that the readers take: extended PHYLIP,
// PHYLIP, tab-separated, comma-separated (CSV) and lower-triangular.
//
// What it writes, the library's own reader gives back exactly: every value is the same float, and
// every label is the same string (in PHYLIP, padded with blanks to its 10 characters). A label that
// the chosen format cannot carry is refused before anything is written.
#pragma once

#include <corvin/core.hpp>

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace corvin::write {

/// The most characters that real_image writes: a sign, nine digits, a point and an exponent.
inline constexpr std::size_t max_real_image = 16;

/// Writes at `first` the shortest decimal text that corvin::read::text_input::get_real reads back
/// as exactly `x` (it converts in double precision, then rounds to float), and returns the end of
/// the text; at most max_real_image characters, no terminating NUL. Both zeros are written "0".
/// `x` must be finite; the sign of a negative value is written.
char* real_image(char* first, float x);

/// True when a matrix written in `format` gives `label` back when read: EXTENDED_PHYLIP takes a
/// non-empty label without blanks or control characters; TAB a non-empty label without control
/// characters; PHYLIP a label of at most 10 characters without a line feed or form feed (it comes
/// back padded with blanks to 10); CSV as TAB; LOWER_TRIANGLE as EXTENDED_PHYLIP. False for every
/// other format.
bool carries(dist_format_type format, std::string_view label);

/// Writes `m` in `format`: EXTENDED_PHYLIP, a line with n, then per row the label and the n values,
/// each after a blank; PHYLIP, the same with each label padded with blanks to 10 characters; TAB,
/// a line of a tab followed by the labels joined by tabs, then per row the label and the n values,
/// each after a tab; CSV, a header line of an empty cell and the labels, then per row the label and
/// the n values, all separated by commas, a label in double quotes (a quote doubled) when it holds
/// a comma or a quote or begins or ends with a blank; LOWER_TRIANGLE, a line with n, then per row
/// i the label and the i - 1 values left of the diagonal, each after a blank, taken from the
/// upper triangle (D(j, i) for j < i), the one the statistics read. Values as real_image writes
/// them. Throws, before writing anything, argument_error for a format other than these and
/// range_error for a label the format cannot carry (the message names the label, its row and a
/// format that can carry it) or, for LOWER_TRIANGLE, a diagonal value other than 0; index_error
/// when the labels or distances, replaced by the caller, no longer match the taxon count; use_error
/// when the stream refuses the text. The stream is not flushed.
void write_dist_mat(std::FILE* out, const dist_mat_type& m, dist_format_type format);
void write_dist_mat(std::FILE* out, const fast_dist_mat_type& m, dist_format_type format);

/// The same, appending the text to `out`.
void write_dist_mat(std::string& out, const dist_mat_type& m, dist_format_type format);
void write_dist_mat(std::string& out, const fast_dist_mat_type& m, dist_format_type format);

}  // namespace corvin::write

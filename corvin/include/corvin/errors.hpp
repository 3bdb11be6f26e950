// The failures of the library, as exceptions. Library code throws them and never catches them;
// only a program turns them into messages and an exit status.
#pragma once

#include <stdexcept>
#include <string>

namespace corvin {

/// Base of everything the library throws; what() starts with the error's name.
struct error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

#define CORVIN_DECLARE_ERROR(name, text)                                                           \
  struct name : error {                                                                            \
    explicit name(const std::string& detail = {})                                                  \
        : error(detail.empty() ? std::string(text) : std::string(text) + ": " + detail) {}         \
  }

/// A value stored outside its declared range (negative, infinite or NaN distance, a taxon count
/// outside 1..5000, a sum that overflows).
CORVIN_DECLARE_ERROR(range_error, "range error");
/// An index outside the bounds of an array.
CORVIN_DECLARE_ERROR(index_error, "index error");
/// Square root or logarithm of a negative number, arc sine beyond 1.
CORVIN_DECLARE_ERROR(argument_error, "argument error");
/// Text where a number is expected, or a number infinite in single precision.
CORVIN_DECLARE_ERROR(data_error, "data error");
/// A read past the end of the input.
CORVIN_DECLARE_ERROR(end_of_input_error, "end of input");
/// A file that cannot be opened: missing, unreadable, not a regular file.
CORVIN_DECLARE_ERROR(name_error, "name error");
/// An input that was opened but cannot be used or read.
CORVIN_DECLARE_ERROR(use_error, "use error");
/// A character matrix used as another kind than the one it was created with.
CORVIN_DECLARE_ERROR(discriminant_error, "discriminant error");
/// A full or empty container; catch empty_container_error or full_container_error to tell which.
CORVIN_DECLARE_ERROR(container_error, "container error");
/// A distance formula that the kind of character matrix does not support.
CORVIN_DECLARE_ERROR(formula_error, "formula error");
/// An empty character set or an empty search pattern.
CORVIN_DECLARE_ERROR(pattern_error, "pattern error");
/// An empty string where a non-empty one is required.
CORVIN_DECLARE_ERROR(length_error, "length error");

#undef CORVIN_DECLARE_ERROR

/// An element asked of an empty container (the first sequence of an empty vector).
struct empty_container_error : container_error {
  using container_error::container_error;
};
/// An append beyond a container's capacity.
struct full_container_error : container_error {
  using container_error::container_error;
};

/// The format that the text a reader found suggests the input is in.
enum class format_hint_type {
  LOWER_TRIANGLE,   // a distance matrix's rows end early, as those of a lower triangle do
  COMMA_SEPARATED,  // values separated by commas
  FASTA             // sequences, not a matrix
};

/// A data_error whose text found suggests another format, so that a program can name the option
/// or the program that reads it.
struct format_hint_error : data_error {
  format_hint_error(format_hint_type h, const std::string& detail) : data_error(detail), hint(h) {}
  format_hint_type hint;
};

}  // namespace corvin

// What a piece of code throws, for tests that check failures and their messages.
#pragma once

#include <corvin/errors.hpp>

#include <gtest/gtest.h>

#include <exception>
#include <string>

namespace corvin::testing {

/// The short name of a library failure ("range", "data", "end", ...), or "other: <what>".
inline std::string error_kind(const std::exception& e) {
  // Most derived first: the container errors before their base.
  if (dynamic_cast<const empty_container_error*>(&e)) return "empty container";
  if (dynamic_cast<const full_container_error*>(&e)) return "full container";
  if (dynamic_cast<const range_error*>(&e)) return "range";
  if (dynamic_cast<const index_error*>(&e)) return "index";
  if (dynamic_cast<const argument_error*>(&e)) return "argument";
  if (dynamic_cast<const data_error*>(&e)) return "data";
  if (dynamic_cast<const end_of_input_error*>(&e)) return "end";
  if (dynamic_cast<const name_error*>(&e)) return "name";
  if (dynamic_cast<const use_error*>(&e)) return "use";
  if (dynamic_cast<const discriminant_error*>(&e)) return "discriminant";
  if (dynamic_cast<const container_error*>(&e)) return "container";
  if (dynamic_cast<const formula_error*>(&e)) return "formula";
  if (dynamic_cast<const pattern_error*>(&e)) return "pattern";
  if (dynamic_cast<const length_error*>(&e)) return "length";
  return std::string("other: ") + e.what();
}

/// What `action` throws: its kind (as error_kind names it) and message; kind "none" when it
/// throws nothing.
struct failure {
  std::string kind, message;
};
template <class Action>
failure failure_of(Action&& action) {
  try {
    action();
  } catch (const std::exception& e) {
    return {error_kind(e), e.what()};
  }
  return {"none", ""};
}

/// The kind of failure `action` throws, or "none".
template <class Action>
std::string failure_kind(Action&& action) {
  return failure_of(action).kind;
}

/// The message of the `Error` that `action` throws. A test failure, and "", when it throws
/// nothing or something else.
template <class Error, class Action>
std::string failure_message(Action&& action) {
  try {
    action();
  } catch (const Error& e) {
    return e.what();
  } catch (const std::exception& e) {
    ADD_FAILURE() << "another failure: " << e.what();
    return "";
  }
  ADD_FAILURE() << "nothing thrown";
  return "";
}

}  // namespace corvin::testing

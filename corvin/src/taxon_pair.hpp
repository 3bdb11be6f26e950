// How the distance routines name a pair of taxa in their messages.
#pragma once

#include <corvin/core.hpp>

#include <cmath>
#include <cstdio>
#include <string>

namespace corvin::distfunc {

/// "taxa "a" and "b"", by their labels in the matrix.
inline std::string taxon_pair(const dist_mat_type& m, std::size_t i, std::size_t j) {
  return "taxa " + quoted(m.labels[i]) + " and " + quoted(m.labels[j]);
}

/// A value as a message shows it: enough digits to tell floats apart, "not a number" for NaN.
inline std::string value_text(double x) {
  if (std::isnan(x)) return "not a number";
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", x);
  return text;
}

}  // namespace corvin::distfunc

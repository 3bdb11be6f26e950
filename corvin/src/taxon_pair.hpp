// How the distance routines name a pair of taxa in their messages.
#pragma once

#include <corvin/core.hpp>

#include <string>

namespace corvin::distfunc {

/// "taxa "a" and "b"", by their labels in the matrix.
inline std::string taxon_pair(const dist_mat_type& m, std::size_t i, std::size_t j) {
  return "taxa " + quoted(m.labels()[i]) + " and " + quoted(m.labels()[j]);
}

}  // namespace corvin::distfunc

// Delta plots: the δ histogram of a matrix's quartets beside the mean δ of each taxon, as SVG.
#pragma once

#include "report.hpp"

#include <corvin/core.hpp>
#include <corvin/errors.hpp>
#include <corvin/stats.hpp>

#include <string>

namespace varnox {

/// A plot file could not be written.
struct plot_error : corvin::error {
  explicit plot_error(const std::string& detail) : corvin::error("plot error: " + detail) {}
};

/// The delta plot of a result with distributions and per-taxon values as a self-contained SVG
/// document: no script, no external font or image.
std::string delta_plot(const matrix_place& place, const corvin::stats::quartet_result& r,
                       const corvin::tax_lab_type& labels);

/// Writes delta_plot to the file `path` (replacing it); plot_error when it cannot be written.
void write_delta_plot(const std::string& path, const matrix_place& place,
                      const corvin::stats::quartet_result& r, const corvin::tax_lab_type& labels);

}  // namespace varnox

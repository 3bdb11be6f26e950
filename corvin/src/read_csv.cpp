#include "read_cells.hpp"

#include <corvin/read.hpp>

#include <string>
#include <vector>

namespace corvin::read {

namespace {

// Reads the n rows that follow a header of n labels, handing each value of row i, column j to
// `store`.
template <class Matrix, class Store>
void read_csv_rows(text_input& in, const tax_lab_type& labels, Matrix& m, Store store) {
  const int n = m.ntax();
  if (labels.size() != static_cast<std::size_t>(n))
    throw index_error("a header of " + std::to_string(labels.size()) + " labels for a matrix of " +
                      std::to_string(n) + " taxa");
  for (int i = 0; i < n; ++i) m.set_label(i, labels[static_cast<std::size_t>(i)]);
  in.reset_quantum();
  for (int i = 0; i < n; ++i) {
    const std::string& expected = labels[static_cast<std::size_t>(i)];
    if (in.peek_byte() < 0)
      throw end_of_input_error("expected row " + std::to_string(i + 1) + " of " +
                               std::to_string(n) + " (" + in.where() + ")");
    const std::string label = cells::read_cell(in, ',');
    if (label != expected)
      throw data_error("row " + std::to_string(i + 1) + " is labelled " + quoted(label) +
                       ", but the header has " + quoted(expected) +
                       " in its place: rows must come in the header's order (" + in.where() + ")");
    const auto pair = [&](int j) {
      return std::pair(cells::taxon(expected, i),
                       cells::taxon(labels[static_cast<std::size_t>(j)], j));
    };
    for (int j = 0; j < n; ++j) {
      if (!cells::next_cell(in, ','))
        throw data_error("row " + std::to_string(i + 1) + ", " + quoted(label) + ", holds " +
                         std::to_string(j) + " values, the header " + std::to_string(n) + " (" +
                         in.where() + ")");
      const int c = cells::skip_blanks(in);
      if (c == ',' || in.end_of_line()) {
        const auto [row, column] = pair(j);
        cells::throw_empty(in, row, column);
      }
      const int off_diagonal = in.coarsest_decimals();
      store(i, j, cells::get_distance(in, [&] { return pair(j); }));
      if (j == i) in.reset_quantum(off_diagonal);  // the quantum of the values off the diagonal
    }
    if (cells::next_cell(in, ','))
      throw data_error("row " + std::to_string(i + 1) + ", " + quoted(label) +
                       ", holds more values than the " + std::to_string(n) + " of the header (" +
                       in.where() + ")");
    in.skip_line();
  }
  m.set_quantum_decimals(in.coarsest_decimals());
}

}  // namespace

tax_lab_type read_csv_header(text_input& in) {
  while (in.peek_byte() >= 0 && cells::line_ends(in)) in.skip_line();  // empty lines before it
  if (in.peek_byte() < 0) throw end_of_input_error("expected a header line (" + in.where() + ")");
  cells::read_cell(in, ',');  // the heading of the row labels, if any
  std::vector<std::string> found;
  while (cells::next_cell(in, ',')) {
    std::string label = cells::read_cell(in, ',');
    if (label.empty())
      throw data_error("the header's label " + std::to_string(found.size() + 1) + " is empty (" +
                       in.where() + ")");
    if (found.size() == static_cast<std::size_t>(max_ntax))
      throw range_error("the header holds more than " + std::to_string(max_ntax) + " labels (" +
                        in.where() + ")");
    found.push_back(std::move(label));
  }
  if (found.empty())
    throw range_error("the header line holds no label: taxon count outside 1.." +
                      std::to_string(max_ntax) + " (" + in.where() + ")");
  in.skip_line();
  tax_lab_type labels(found.size());
  for (std::size_t k = 0; k < found.size(); ++k) labels[k] = std::move(found[k]);
  return labels;
}

void read_csv_dist_mat(text_input& in, const tax_lab_type& header, fast_dist_mat_type& m) {
  read_csv_rows(in, header, m, [&](int i, int j, float v) { m.set(i, j, v); });
}

void read_csv_dist_mat(text_input& in, const tax_lab_type& header, dist_mat_type& m) {
  read_csv_rows(in, header, m, [&](int i, int j, float v) { m.set(i, j, v); });
}

}  // namespace corvin::read

#include "read_cells.hpp"

#include <corvin/read.hpp>

#include <string>

namespace corvin::read {

namespace {

// A PHYLIP label of a lower triangle ends at 10 characters or at its line end, so that the first
// row, which may hold nothing but its label, does not run into the next one.
std::string lower_label(text_input& in, label_format_type labels_as) {
  if (labels_as != label_format_type::PHYLIP) return read_label(in, labels_as);
  std::string label(1, in.get_char());  // line ends before the label are passed over
  while (label.size() < 10 && !in.end_of_line()) label.push_back(in.get_char());
  label.resize(10, ' ');
  return label;
}

// Reads the rows of an n-taxon lower triangle, handing each value of row i, column j (j < i) to
// `store`.
template <class Matrix, class Store>
void read_lower_rows(text_input& in, label_format_type labels_as, Matrix& m, Store store) {
  const int n = m.ntax();
  const tax_lab_type& labels = m.labels();
  bool diagonal = false;
  in.reset_quantum();
  for (int i = 0; i < n; ++i) {
    const auto row = static_cast<std::size_t>(i);
    m.set_label(i, lower_label(in, labels_as));
    if (i == 0) diagonal = !cells::line_ends(in);
    const int values = diagonal ? i + 1 : i;
    for (int j = 0; j < values; ++j) {
      const int off_diagonal = in.coarsest_decimals();
      const float v = cells::get_distance(in, [&] {
        return std::pair(cells::taxon(labels[row], i),
                         cells::taxon(labels[static_cast<std::size_t>(j)], j));
      });
      if (j == i) {
        in.reset_quantum(off_diagonal);  // the quantum of the values off the diagonal
        if (v != 0.0f)
          throw data_error("the diagonal value of row " + std::to_string(i + 1) + ", " +
                           cells::taxon(labels[row], i) + ", is " + number_text(v) + ", not 0 (" +
                           in.where_last_number() + ")");
      } else {
        store(i, j, v);
      }
    }
    in.skip_line();
  }
  m.set_quantum_decimals(in.coarsest_decimals());
}

}  // namespace

void read_lower_dist_mat(text_input& in, label_format_type labels_as, fast_dist_mat_type& m) {
  read_lower_rows(in, labels_as, m, [&](int i, int j, float v) {
    m.set(i, j, v);
    m.set(j, i, v);
  });
}

void read_lower_dist_mat(text_input& in, label_format_type labels_as, dist_mat_type& m) {
  read_lower_rows(in, labels_as, m, [&](int i, int j, float v) {
    m.set(i, j, v);
    m.set(j, i, v);
  });
}

}  // namespace corvin::read

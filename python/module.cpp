// The compiled part of the Python package: corvin._corvin. It reads matrices, fills library
// matrices from numpy arrays, runs the library's computations without the GIL and turns the
// library's failures into the exceptions of corvin._errors. The pure-Python layer (corvin/*.py)
// checks arguments and shapes the results.
#include <corvin/errors.hpp>
#include <corvin/read.hpp>
#include <corvin/seqdist.hpp>
#include <corvin/stats.hpp>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>  // std::optional, std::vector

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace py = pybind11;

namespace corvin::python {

namespace {

// ------------------------------------------------------------------ failures

// Raises the exception class `name` of corvin._errors with the library's message.
void raise(const char* name, const std::exception& e) {
  static const py::handle errors = py::module_::import("corvin._errors").release();  // kept
  const py::object cls = errors.attr(name);
  PyErr_SetString(cls.ptr(), e.what());
}

// The most derived class first: a library failure becomes the Python class of its own kind.
void translate(std::exception_ptr p) {
  try {
    if (p) std::rethrow_exception(p);
  } catch (const stats::count_error& e) {
    raise("CountError", e);
  } catch (const seqdist::undefined_distance_error& e) {
    raise("UndefinedDistanceError", e);
  } catch (const empty_container_error& e) {
    raise("EmptyContainerError", e);
  } catch (const full_container_error& e) {
    raise("FullContainerError", e);
  } catch (const range_error& e) {
    raise("RangeError", e);
  } catch (const index_error& e) {
    raise("BadIndexError", e);
  } catch (const argument_error& e) {
    raise("ArgumentError", e);
  } catch (const data_error& e) {
    raise("DataError", e);
  } catch (const end_of_input_error& e) {
    raise("EndOfInputError", e);
  } catch (const name_error& e) {
    raise("FileNameError", e);
  } catch (const use_error& e) {
    raise("UseError", e);
  } catch (const discriminant_error& e) {
    raise("DiscriminantError", e);
  } catch (const container_error& e) {
    raise("ContainerError", e);
  } catch (const formula_error& e) {
    raise("FormulaError", e);
  } catch (const pattern_error& e) {
    raise("PatternError", e);
  } catch (const length_error& e) {
    raise("LengthError", e);
  } catch (const error& e) {
    raise("Error", e);
  }
}

// ------------------------------------------------------------------ reading

using matrices = std::vector<fast_dist_mat_access>;
using reader = matrices (*)(read::text_input&);

// Every square matrix of the input, until nothing but blanks and line ends is left.
template <dist_format_type format>
matrices read_square(read::text_input& in) {
  matrices all;
  while (!in.only_blanks_left()) {
    const int n = read::read_dist_header(in, format);
    auto m = std::make_unique<fast_dist_mat_type>(n);
    read::read_fast_dist_mat(in, format, *m);
    all.push_back(std::move(m));
  }
  return all;
}

// Every DISTANCES block of a NEXUS input; data_error when there is none.
matrices read_nexus(read::text_input& in) {
  read::nexus_reader nexus(in);
  matrices all;
  while (fast_dist_mat_access m = nexus.next_distances()) all.push_back(std::move(m));
  if (all.empty()) throw data_error(in.name() + " holds no DISTANCES block");
  return all;
}

// Every lower triangle of the input (extended PHYLIP labels, the diagonal optional).
matrices read_lower(read::text_input& in) {
  matrices all;
  while (!in.only_blanks_left()) {
    const int n = read::read_dist_header(in, dist_format_type::EXTENDED_PHYLIP);
    auto m = std::make_unique<fast_dist_mat_type>(n);
    read::read_lower_dist_mat(in, label_format_type::EXTENDED_PHYLIP, *m);
    all.push_back(std::move(m));
  }
  return all;
}

// Every comma-separated matrix of the input, each with its header row.
matrices read_csv(read::text_input& in) {
  matrices all;
  while (!in.only_blanks_left()) {
    const tax_lab_type header = read::read_csv_header(in);
    auto m = std::make_unique<fast_dist_mat_type>(static_cast<int>(header.size()));
    read::read_csv_dist_mat(in, header, *m);
    all.push_back(std::move(m));
  }
  return all;
}

// The one matrix of a list of pairs.
matrices read_pairs(read::text_input& in) {
  matrices all;
  all.push_back(std::make_unique<fast_dist_mat_type>(flat_copy(read::read_pair_list(in))));
  return all;
}

// NEXUS when the first word is #NEXUS, else extended PHYLIP squares.
matrices read_any(read::text_input& in) {
  return read::starts_nexus(in) ? read_nexus(in)
                                : read_square<dist_format_type::EXTENDED_PHYLIP>(in);
}

// The formats of corvin.read, by the names of corvin-dist's -f.
struct format_entry {
  std::string_view name;
  reader read;
};
constexpr format_entry formats[] = {
    {"auto", read_any},
    {"square", read_square<dist_format_type::EXTENDED_PHYLIP>},
    {"square-phylip", read_square<dist_format_type::PHYLIP>},
    {"square-tab", read_square<dist_format_type::TAB>},
    {"lower", read_lower},
    {"nexus-distances", read_nexus},
    {"csv", read_csv},
    {"pairs", read_pairs},
};

std::vector<std::string> format_names() {
  std::vector<std::string> names;
  for (const format_entry& f : formats) names.emplace_back(f.name);
  return names;
}

// A label as Python text: UTF-8, with any other byte kept as a lone surrogate, so that no label
// is changed or refused (os.fsencode-style round trip).
py::str label_text(const std::string& label) {
  PyObject* s =
      PyUnicode_DecodeUTF8(label.data(), static_cast<Py_ssize_t>(label.size()), "surrogateescape");
  if (s == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(s);
}

py::list labels_of(const tax_lab_type& labels) {
  py::list out;
  for (const std::string& label : labels) out.append(label_text(label));
  return out;
}

py::array_t<float> array_of(const fast_dist_mat_type& m) {
  const auto n = static_cast<py::ssize_t>(m.ntax());
  py::array_t<float> a({n, n});
  const std::span<const float> v = m.values();
  std::memcpy(a.mutable_data(), v.data(), v.size_bytes());
  return a;
}

// A matrix as the package gives it: (labels, float32 array).
py::tuple labelled_array(const fast_dist_mat_type& m) {
  return py::make_tuple(labels_of(m.labels()), array_of(m));
}

py::list read_file(const std::string& path, const std::string& format) {
  reader chosen = nullptr;
  for (const format_entry& f : formats)
    if (f.name == format) chosen = f.read;
  if (chosen == nullptr) throw py::value_error("unknown format '" + format + "'");
  matrices all;
  {
    py::gil_scoped_release unlocked;
    read::text_input in = read::text_input::open(path);
    all = chosen(in);
  }
  py::list out;
  for (const fast_dist_mat_access& m : all) out.append(labelled_array(*m));
  return out;
}

// ------------------------------------------------------------------ arrays to matrices

using float_array = py::array_t<float, py::array::c_style>;

fast_dist_mat_type matrix_of(const float_array& a) {
  // The layer checked the shape and every value; set_cell checks again, so that nothing outside
  // the library's invariants can reach a loop.
  if (a.ndim() != 2 || a.shape(0) != a.shape(1)) throw range_error("the array is not square");
  const py::ssize_t n = a.shape(0);
  if (n > max_ntax)
    throw range_error("taxon count " + std::to_string(n) + " is outside 1.." +
                      std::to_string(max_ntax));
  fast_dist_mat_type m(static_cast<int>(n));
  const float* cells = a.data();
  const auto count = static_cast<std::size_t>(n) * static_cast<std::size_t>(n);
  for (std::size_t k = 0; k < count; ++k) m.set_cell(k, cells[k]);
  return m;
}

// ------------------------------------------------------------------ statistics

// A statistic as Python shows it: single-precision values as numpy.float32, double ones as float,
// counts as int, a histogram as an int64 array.
struct to_python {
  py::handle float32;
  py::object operator()(float x) const { return float32(static_cast<double>(x)); }
  py::object operator()(double x) const { return py::float_(x); }
  py::object operator()(std::int64_t x) const { return py::int_(x); }
  py::object operator()(std::int32_t x) const { return py::int_(x); }
  template <std::size_t n>
  py::object operator()(const std::array<std::int64_t, n>& counts) const {
    py::array_t<std::int64_t> a(static_cast<py::ssize_t>(n));
    std::memcpy(a.mutable_data(), counts.data(), sizeof counts);
    return a;
  }
};

// One column of the per-taxon table: field `member` of every taxon.
template <class Taxon, class T>
py::array column(const std::vector<Taxon>& taxa, T Taxon::*member) {
  py::array_t<T> a(static_cast<py::ssize_t>(taxa.size()));
  T* out = a.mutable_data();
  for (const Taxon& t : taxa) *out++ = t.*member;
  return a;
}

py::handle numpy_float32() {
  static const py::handle f = py::object(py::module_::import("numpy").attr("float32")).release();
  return f;
}

// The names are the columns of varnox's machine-readable output, in its order.
py::tuple quartet_values(const stats::quartet_result& r, bool per_taxon) {
  const to_python v{numpy_float32()};
  py::dict d;
  if (r.ties != stats::ties_type::OFF) d["tie_tolerance"] = v(r.tie_absolute);
  d["taxa"] = v(std::int64_t{r.ntax});
  d["examined"] = v(r.examined);
  d["fraction"] = v(r.fraction);
  d["sum_of_squares"] = v(r.sum_of_squares);
  d["maximum_distance"] = v(r.maximum_distance);
  d["delta_value"] = v(r.delta_value);
  d["epsilon_value"] = v(r.epsilon_value);
  d["non_additivity"] = v(r.non_additivity);
  d["additivity"] = v(r.additivity);
  d["squared_r_q_diff"] = v(r.squared_r_q_diff);
  d["absolute_mean_q"] = v(r.absolute_mean_q);
  d["rescaled_mean_q"] = v(r.rescaled_mean_q);
  d["q_per_sqrt_ss"] = v(r.q_per_sqrt_ss);
  d["absolute_mean_r"] = v(r.absolute_mean_r);
  d["rescaled_mean_r"] = v(r.rescaled_mean_r);
  d["r_per_sqrt_ss"] = v(r.r_per_sqrt_ss);
  if (r.has_distributions) {
    d["delta_sd"] = v(r.delta_sd);
    d["q_residual"] = v(r.q_residual);
    d["mean_distance"] = v(r.mean_distance);
    d["delta_histogram"] = v(r.delta_histogram);
  }
  if (!per_taxon) return py::make_tuple(d, py::none());
  using t = stats::quartet_taxon;
  py::dict c;
  c["examined"] = column(r.taxa, &t::examined);
  c["delta_value"] = column(r.taxa, &t::delta_value);
  c["epsilon_value"] = column(r.taxa, &t::epsilon_value);
  c["absolute_mean_q"] = column(r.taxa, &t::absolute_mean_q);
  c["rescaled_mean_q"] = column(r.taxa, &t::rescaled_mean_q);
  c["absolute_mean_r"] = column(r.taxa, &t::absolute_mean_r);
  c["rescaled_mean_r"] = column(r.taxa, &t::rescaled_mean_r);
  if (r.has_distributions) c["q_residual"] = column(r.taxa, &t::q_residual);
  return py::make_tuple(d, c);
}

py::tuple triplet_values(const stats::triplet_result& r, bool per_taxon) {
  const to_python v{numpy_float32()};
  py::dict d;
  if (r.ties != stats::ties_type::OFF) d["tie_tolerance"] = v(r.tie_absolute);
  d["taxa"] = v(std::int64_t{r.ntax});
  d["triplets"] = v(r.triplets);
  d["sum_of_squares"] = v(r.sum_of_squares);
  d["maximum_distance"] = v(r.maximum_distance);
  d["non_hierarchicness"] = v(r.non_hierarchicness);
  d["non_metricity"] = v(r.non_metricity);
  d["non_ultrametricity"] = v(r.non_ultrametricity);
  d["absolute_mean_m"] = v(r.absolute_mean_m);
  d["rescaled_mean_m"] = v(r.rescaled_mean_m);
  d["absolute_mean_u"] = v(r.absolute_mean_u);
  d["rescaled_mean_u"] = v(r.rescaled_mean_u);
  if (!per_taxon) return py::make_tuple(d, py::none());
  using t = stats::triplet_taxon;
  py::dict c;
  py::array_t<std::int64_t> te(static_cast<py::ssize_t>(r.taxa.size()));
  std::fill_n(te.mutable_data(), r.taxa.size(), std::int64_t{r.taxon_triplets});
  c["triplets"] = te;
  c["non_hierarchicness"] = column(r.taxa, &t::non_hierarchicness);
  c["absolute_mean_m"] = column(r.taxa, &t::absolute_mean_m);
  c["rescaled_mean_m"] = column(r.taxa, &t::rescaled_mean_m);
  c["absolute_mean_u"] = column(r.taxa, &t::absolute_mean_u);
  c["rescaled_mean_u"] = column(r.taxa, &t::rescaled_mean_u);
  return py::make_tuple(d, c);
}

// The ties of the layer's `ties`: None off, NaN from the matrix's decimals (an array has none: the
// ulps alone), else the absolute part.
stats::tie_options ties_of(std::optional<double> ties) {
  if (!ties) return {};
  if (std::isnan(*ties)) return {stats::ties_type::QUANTUM, 0.0};
  return {stats::ties_type::ABSOLUTE, *ties};
}

py::tuple quartets(const float_array& a, bool per_taxon, bool all, bool distributions,
                   std::optional<std::uint64_t> seed, int threads, std::optional<double> ties) {
  stats::quartet_result r;
  {
    py::gil_scoped_release unlocked;
    stats::quartet_options o;
    o.per_taxon = per_taxon;
    o.distributions = distributions;
    o.all = all;
    o.seed = seed;
    o.threads = threads;
    o.ties = ties_of(ties);
    r = stats::quartets(matrix_of(a), o);
  }
  return quartet_values(r, per_taxon);
}

py::tuple triplets(const float_array& a, bool per_taxon, int threads, std::optional<double> ties) {
  stats::triplet_result r;
  {
    py::gil_scoped_release unlocked;
    stats::triplet_options o;
    o.per_taxon = per_taxon;
    o.threads = threads;
    o.ties = ties_of(ties);
    r = stats::triplets(matrix_of(a), o);
  }
  return triplet_values(r, per_taxon);
}

// ------------------------------------------------------------------ sequence distances

// A name of corvin-dist's options, in any case, as its enumeration literal; ValueError otherwise.
template <class T, std::size_t n>
T named(const std::pair<std::string_view, T> (&names)[n], const std::string& name,
        const char* what) {
  std::string known;
  for (const auto& [text, value] : names) {
    if (text.size() == name.size() &&
        std::equal(text.begin(), text.end(), name.begin(), [](char a, char b) {
          return std::tolower(static_cast<unsigned char>(a)) ==
                 std::tolower(static_cast<unsigned char>(b));
        }))
      return value;
    known += known.empty() ? "" : ", ";
    known += text;
  }
  throw py::value_error(std::string(what) + " must be one of " + known + "; not '" + name + "'");
}

constexpr std::pair<std::string_view, seqdist::model_type> models[] = {
    {"raw", seqdist::model_type::RAW},       {"N", seqdist::model_type::N},
    {"TS", seqdist::model_type::TS},         {"TV", seqdist::model_type::TV},
    {"JC69", seqdist::model_type::JC69},     {"K80", seqdist::model_type::K80},
    {"F81", seqdist::model_type::F81},       {"TN93", seqdist::model_type::TN93},
    {"logdet", seqdist::model_type::LOGDET}, {"poisson", seqdist::model_type::POISSON},
    {"kimura", seqdist::model_type::KIMURA}};
constexpr std::pair<std::string_view, seqdist::deletion_type> deletions[] = {
    {"pairwise", seqdist::deletion_type::PAIRWISE}, {"complete", seqdist::deletion_type::COMPLETE}};
constexpr std::pair<std::string_view, seqdist::alphabet_type> alphabets[] = {
    {"auto", seqdist::alphabet_type::AUTO},
    {"dna", seqdist::alphabet_type::NUCLEOTIDE},
    {"protein", seqdist::alphabet_type::AMINO_ACID}};

seqdist::options distance_options(const std::string& model, const std::string& deletion,
                                  std::optional<double> gamma, const std::string& alphabet,
                                  int threads) {
  seqdist::options o;
  o.model = named(models, model, "model");
  o.deletion = named(deletions, deletion, "deletion");
  o.alphabet = named(alphabets, alphabet, "alphabet");
  o.gamma = gamma;
  o.threads = threads;
  return o;
}

py::tuple distances_of(const std::vector<std::pair<std::string, std::string>>& pairs,
                       const std::string& model, const std::string& deletion,
                       std::optional<double> gamma, const std::string& alphabet, int threads) {
  const seqdist::options o = distance_options(model, deletion, gamma, alphabet, threads);
  fast_dist_mat_access m;
  {
    py::gil_scoped_release unlocked;
    std::vector<sequence_type> seqs;
    seqs.reserve(pairs.size());
    for (const auto& [label, data] : pairs) seqs.push_back({label, {}, data});
    m = seqdist::distances(seqs, o);
  }
  return labelled_array(*m);
}

py::tuple distances_of_file(const std::string& path, const std::string& model,
                            const std::string& deletion, std::optional<double> gamma,
                            const std::string& alphabet, int threads) {
  const seqdist::options o = distance_options(model, deletion, gamma, alphabet, threads);
  fast_dist_mat_access m;
  {
    py::gil_scoped_release unlocked;
    read::text_input in = read::text_input::open(path);
    sequence_vecs seqs;
    if (in.peek_black() == '>')
      read::read_fasta(in, seqs);
    else if (read::starts_nexus(in))
      read::read_nexus_alignment(in, seqs);
    else
      read::read_phylip_alignment(in, seqs);
    m = seqdist::distances(seqs, o);
  }
  return labelled_array(*m);
}

}  // namespace

}  // namespace corvin::python

PYBIND11_MODULE(_corvin, m) {
  using namespace corvin::python;
  m.doc() = "The compiled part of corvin; use the package corvin.";
  py::register_exception_translator(translate);
  m.def("formats", format_names, "The names that corvin.read takes as format.");
  m.def("read", read_file, py::arg("path"), py::arg("format"),
        "Every matrix of the file: a list of (labels, float32 array).");
  // The arrays come checked and converted from the layer: float32, C order, no copy here.
  m.def("quartets", quartets, py::arg("d").noconvert(), py::arg("per_taxon"), py::arg("all"),
        py::arg("distributions"), py::arg("seed"), py::arg("threads"), py::arg("ties"),
        "(statistics, per-taxon columns or None)");
  m.def("triplets", triplets, py::arg("d").noconvert(), py::arg("per_taxon"), py::arg("threads"),
        py::arg("ties"), "(statistics, per-taxon columns or None)");
  m.def("distances", distances_of, py::arg("sequences"), py::arg("model"), py::arg("deletion"),
        py::arg("gamma"), py::arg("alphabet"), py::arg("threads"), "(labels, float32 array)");
  m.def("distances_of_file", distances_of_file, py::arg("path"), py::arg("model"),
        py::arg("deletion"), py::arg("gamma"), py::arg("alphabet"), py::arg("threads"),
        "(labels, float32 array) of the alignment in a FASTA, NEXUS or PHYLIP file");
}

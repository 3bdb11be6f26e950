// The compiled part of the Python package: corvin._corvin. It reads matrices, fills library
// matrices from numpy arrays, runs the library's computations without the GIL and turns the
// library's failures into the exceptions of corvin._errors. The pure-Python layer (corvin/*.py)
// checks arguments and shapes the results.
#include <corvin/errors.hpp>
#include <corvin/read.hpp>
#include <corvin/seqdist.hpp>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>  // std::optional, std::vector

#include <algorithm>
#include <cctype>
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
    {"nexus-distances", read_nexus},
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
  m.def("distances", distances_of, py::arg("sequences"), py::arg("model"), py::arg("deletion"),
        py::arg("gamma"), py::arg("alphabet"), py::arg("threads"), "(labels, float32 array)");
  m.def("distances_of_file", distances_of_file, py::arg("path"), py::arg("model"),
        py::arg("deletion"), py::arg("gamma"), py::arg("alphabet"), py::arg("threads"),
        "(labels, float32 array) of the alignment in a FASTA, NEXUS or PHYLIP file");
}

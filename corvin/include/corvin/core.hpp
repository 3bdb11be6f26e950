// Core types of the library: taxon labels, distance matrices, character matrices, sequences,
// the enumerations that select formats, and the character sets and maps used by the readers and
// the text utilities.
//
// Indices are 0-based throughout: D(i, j) of an n-taxon matrix is cell i * n + j.
#pragma once

#include <corvin/errors.hpp>

#include <array>
#include <cfloat>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace corvin {

static_assert(FLT_EVAL_METHOD == 0, "each float operation must round to float");

/// Taxon counts of distance matrices lie in 1..max_ntax.
inline constexpr int max_ntax = 5000;
/// Character counts of character-matrix headers lie in 1..max_nchar.
inline constexpr int max_nchar = 1048576;
/// Cells of a flat distance matrix: 1..max_ncells.
inline constexpr std::int64_t max_ncells = std::int64_t{max_ntax} * max_ntax;

/// A value as a message shows it: the shortest text that reads back as the same value (so that
/// -1e-10 is not shown as -0.000000), "not a number", "inf" or "-inf" for the others.
std::string number_text(float x);
std::string number_text(double x);

/// True when x is a non-negative real: 0 .. FLT_MAX, neither infinite nor NaN.
constexpr bool is_nonneg_real(float x) { return x >= 0.0f && x <= FLT_MAX; }  // NaN fails both

/// The smallest double that rounds to infinity in single precision: the largest float plus half
/// a unit in its last place.
inline constexpr double float_overflow = 0x1.ffffffp+127;

/// True when x, rounded to single precision, is a non-negative real.
constexpr bool rounds_to_nonneg_real(double x) { return x >= 0.0 && x < float_overflow; }

/// Returns x if it is a non-negative real; throws range_error for a negative, infinite or NaN x.
inline float nonneg(float x) {
  if (!is_nonneg_real(x)) [[unlikely]]
    throw range_error("value " + number_text(x) + " is not a non-negative real");
  return x;
}

/// `text` between two `mark`s as a one-line message shows it: control characters and bytes that
/// are not part of a UTF-8 character as \xHH, everything else as it is.
std::string quoted(std::string_view text, char mark = '"');

/// A total accumulated in double precision, rounded once to single precision and checked as a
/// non-negative real: range_error when the rounded value would be negative, infinite or NaN.
inline float nonneg_total(double total) {
  if (!rounds_to_nonneg_real(total)) [[unlikely]]
    throw range_error("total " + number_text(total) + " is beyond single precision");
  return static_cast<float>(total);
}

// ------------------------------------------------------------------ character sets and maps

/// A set of 8-bit characters with constant-time membership.
class char_set {
 public:
  constexpr char_set() = default;
  /// The characters of `members`.
  constexpr explicit char_set(std::string_view members) {
    for (char c : members) bits_[static_cast<unsigned char>(c)] = true;
  }
  /// The codes lo..hi (inclusive).
  static constexpr char_set range(int lo, int hi) {
    char_set s;
    for (int c = lo; c <= hi; ++c) s.bits_[static_cast<std::size_t>(c)] = true;
    return s;
  }

  constexpr bool contains(char c) const { return bits_[static_cast<unsigned char>(c)]; }
  constexpr bool contains(unsigned char c) const { return bits_[c]; }
  constexpr bool empty() const {
    for (bool b : bits_)
      if (b) return false;
    return true;
  }

  constexpr char_set operator|(const char_set& o) const {
    char_set s;
    for (std::size_t c = 0; c < 256; ++c) s.bits_[c] = bits_[c] || o.bits_[c];
    return s;
  }
  constexpr char_set operator-(const char_set& o) const {
    char_set s;
    for (std::size_t c = 0; c < 256; ++c) s.bits_[c] = bits_[c] && !o.bits_[c];
    return s;
  }
  /// The complement.
  constexpr char_set operator~() const {
    char_set s;
    for (std::size_t c = 0; c < 256; ++c) s.bits_[c] = !bits_[c];
    return s;
  }
  friend constexpr bool operator==(const char_set&, const char_set&) = default;

 private:
  std::array<bool, 256> bits_{};
};

/// A map of the 256 characters to characters; characters not named map to themselves.
class char_map {
 public:
  /// The identity map.
  constexpr char_map() {
    for (std::size_t c = 0; c < 256; ++c) to_[c] = static_cast<unsigned char>(c);
  }
  /// This map with `from` sent to `to`.
  constexpr char_map with(char from, char to) const {
    char_map m = *this;
    m.to_[static_cast<unsigned char>(from)] = static_cast<unsigned char>(to);
    return m;
  }
  /// The identity map with every member of `s` sent to `to`.
  static constexpr char_map sending(const char_set& s, char to) {
    char_map m;
    for (std::size_t c = 0; c < 256; ++c)
      if (s.contains(static_cast<unsigned char>(c))) m.to_[c] = static_cast<unsigned char>(to);
    return m;
  }

  constexpr char operator()(char c) const {
    return static_cast<char>(to_[static_cast<unsigned char>(c)]);
  }
  /// `s` with every character mapped.
  std::string operator()(std::string_view s) const;
  /// Maps every character of `s` in place.
  void apply(std::string& s) const;
  friend constexpr bool operator==(const char_map&, const char_map&) = default;

 private:
  std::array<unsigned char, 256> to_{};
};

namespace detail {
inline constexpr char_set latin1_letters = char_set::range(65, 90) | char_set::range(97, 122) |
                                           char_set::range(192, 214) | char_set::range(216, 246) |
                                           char_set::range(248, 255);
inline constexpr char_set graphic = char_set::range(32, 126) | char_set::range(160, 255);
}  // namespace detail

// All sets and maps are constants, computed by the compiler: they exist before main runs.
inline constexpr char_set controlchr = char_set::range(0, 31) | char_set::range(127, 159);
inline constexpr char_set whitespace = controlchr | char_set(" ");
inline constexpr char_set blackspace = ~whitespace;
inline constexpr char_set nuc_set{"acgt"};
inline constexpr char_set gapped_nuc_set{"acgt-"};
inline constexpr char_set non_nuc_set = ~nuc_set;
inline constexpr char_set non_gapped_nuc_set = ~gapped_nuc_set;
inline constexpr char_set wide_nuc_set{"acgtrymkswhbvdnACGTRYMKSWHBVDN-?"};
inline constexpr char_set non_wide_nuc_set = ~wide_nuc_set;
inline constexpr char_set wide_amino_acids{"acdefghiklmnpqrstvwyACDEFGHIKLMNPQRSTVWY*-?"};
/// What the alignment readers store: letters in either case (nucleotides, amino acids and their
/// ambiguity codes), the gap '-', '?' and '*'. They read '.' as '-'.
inline constexpr char_set alignment_set =
    char_set::range('A', 'Z') | char_set::range('a', 'z') | char_set("-?*");
inline constexpr char_set word_set =
    detail::latin1_letters | char_set::range('0', '9') | char_set("_");
inline constexpr char_set non_word_set = ~word_set;
inline constexpr char_set nexus_label_set = detail::graphic - char_set(" ()[]{}/\\,;:=*'\"`+-<>");
inline constexpr char_set non_nexus_label_set = ~nexus_label_set;
inline constexpr char_set newick_label_set = detail::graphic - char_set(" (),;:'");
inline constexpr char_set non_newick_label_set = ~newick_label_set;

inline constexpr char_map word_map = char_map::sending(non_word_set, '_');
inline constexpr char_map nexus_label_map = char_map::sending(non_nexus_label_set, '_');
inline constexpr char_map newick_label_map = char_map::sending(non_newick_label_set, '_');
inline constexpr char_map no_space = char_map().with(' ', '_');
inline constexpr char_map good_gaps = char_map().with('.', '-');
inline constexpr char_map good_comment = char_map().with('[', '{').with(']', '}');

// ------------------------------------------------------------------ enumerations

/// Distance-matrix format. The readers distinguish only PHYLIP, TAB and the rest (read as
/// extended PHYLIP); CSV (comma-separated, a header of labels) and LOWER_TRIANGLE (extended
/// labels, no diagonal) have readers of their own.
enum class dist_format_type {
  PHYLIP,
  EXTENDED_PHYLIP,
  TAB,
  NEXUS,
  NEXUS_ENCLOSED,
  ONE_COLUMN,
  RAW,
  CSV,
  LOWER_TRIANGLE
};
/// How a taxon label is delimited.
enum class label_format_type { PHYLIP, EXTENDED_PHYLIP, COMMENTED_PHYLIP, TAB_SEPARATED };
/// Kind of values held by a character matrix.
enum class matrix_type { QUANT, DISCR, CNTCH };
/// Layout of a character-matrix file.
enum class char_format_type { PHYLIP, EXTENDED_PHYLIP, NEXUS, NEXUS_ENCLOSED, COMMENTED_PHYLIP };

/// The literal's name, in capitals as declared.
std::string_view image(dist_format_type v);
std::string_view image(label_format_type v);
std::string_view image(matrix_type v);
std::string_view image(char_format_type v);

// ------------------------------------------------------------------ labels and distance matrices

/// The quantum of a matrix whose values were not read from text: unknown.
inline constexpr int no_quantum_decimals = std::numeric_limits<int>::max();
/// 10^-d, the quantum of a value written with d digits after the point; NaN for
/// no_quantum_decimals.
double decimal_quantum_of(int d);

/// Taxon labels, one per taxon; the length is fixed at creation and every label starts empty.
class tax_lab_type {
 public:
  explicit tax_lab_type(std::size_t n = 0) : labels_(n) {}
  std::size_t size() const { return labels_.size(); }
  /// Unchecked access.
  std::string& operator[](std::size_t i) { return labels_[i]; }
  const std::string& operator[](std::size_t i) const { return labels_[i]; }
  /// Checked access; index_error outside 0..size()-1.
  std::string& at(std::size_t i);
  const std::string& at(std::size_t i) const;
  auto begin() { return labels_.begin(); }
  auto end() { return labels_.end(); }
  auto begin() const { return labels_.begin(); }
  auto end() const { return labels_.end(); }
  friend bool operator==(const tax_lab_type&, const tax_lab_type&) = default;

 private:
  std::vector<std::string> labels_;
};

/// A one-dimensional array of non-negative reals; every store is range-checked.
class fast_positive_matrix {
 public:
  explicit fast_positive_matrix(std::size_t n = 0) : cells_(n) {}
  std::size_t size() const { return cells_.size(); }
  /// Unchecked read.
  float operator[](std::size_t k) const { return cells_[k]; }
  /// index_error outside 0..size()-1.
  float at(std::size_t k) const;
  /// index_error outside the array, range_error for a value that is not a non-negative real;
  /// the array keeps its contents on failure.
  void set(std::size_t k, float x) {
    if (k >= cells_.size()) [[unlikely]]
      throw_index(k);
    cells_[k] = nonneg(x);
  }
  /// The cells, row-major, for loops that only read.
  const float* data() const { return cells_.data(); }
  friend bool operator==(const fast_positive_matrix&, const fast_positive_matrix&) = default;

 private:
  [[noreturn]] void throw_index(std::size_t k) const;
  std::vector<float> cells_;
};

/// A square two-dimensional array of non-negative reals; every store is range-checked.
class positive_matrix {
 public:
  explicit positive_matrix(std::size_t n = 0) : n_(n), cells_(n * n) {}
  std::size_t rows() const { return n_; }
  std::size_t cols() const { return n_; }
  /// Unchecked read of element (i, j).
  float operator()(std::size_t i, std::size_t j) const { return cells_[i * n_ + j]; }
  /// index_error outside the array.
  float at(std::size_t i, std::size_t j) const;
  /// index_error outside the array, range_error for a value that is not a non-negative real.
  void set(std::size_t i, std::size_t j, float x);
  /// Row i, for loops that only read.
  const float* row(std::size_t i) const { return cells_.data() + i * n_; }
  friend bool operator==(const positive_matrix&, const positive_matrix&) = default;

 private:
  std::size_t n_;
  std::vector<float> cells_;
};

/// A distance matrix with taxon labels, the distances in a two-dimensional array. The taxon count
/// is fixed at creation; labels and distances are read through the accessors and stored through
/// checked setters, so their sizes always match it.
class dist_mat_type {
 public:
  /// range_error unless ntax lies in 1..5000. Labels empty, distances zero.
  explicit dist_mat_type(int ntax);
  int ntax() const { return ntax_; }
  /// D(i, j); index_error outside the matrix.
  float at(int i, int j) const { return distances_.at(idx(i), idx(j)); }
  /// Stores D(i, j); index_error outside the matrix, range_error for a value that is not a
  /// non-negative real.
  void set(int i, int j, float x) { distances_.set(idx(i), idx(j), x); }
  /// The labels, one per taxon.
  const tax_lab_type& labels() const { return labels_; }
  /// Stores the label of taxon i; index_error outside 0..ntax-1.
  void set_label(int i, std::string label) { labels_.at(idx(i)) = std::move(label); }
  /// Row i; index_error outside 0..ntax-1.
  std::span<const float> row(int i) const;
  /// The ntax * ntax distances, row-major.
  std::span<const float> values() const {
    return {distances_.row(0), static_cast<std::size_t>(ntax_) * static_cast<std::size_t>(ntax_)};
  }

  /// The coarsest decimal quantum of the values as written in the text they were read from
  /// (diagonal aside): 10^-d when the coarsest value has d digits after the point; NaN when
  /// unknown (a matrix built in code). Stores after reading leave it as the reader found it.
  double decimal_quantum() const;
  /// The d of decimal_quantum, or no_quantum_decimals when unknown.
  int quantum_decimals() const { return quantum_decimals_; }
  /// Records the quantum as d digits after the point; the readers call it.
  void set_quantum_decimals(int d) { quantum_decimals_ = d; }

  /// Equal when labels and distances agree; the quantum is not compared.
  friend bool operator==(const dist_mat_type& a, const dist_mat_type& b) {
    return a.ntax_ == b.ntax_ && a.labels_ == b.labels_ && a.distances_ == b.distances_;
  }

 private:
  static std::size_t idx(int i);  // index_error for a negative index
  tax_lab_type labels_;
  positive_matrix distances_;
  int ntax_;
  int quantum_decimals_ = no_quantum_decimals;
};

/// A distance matrix with taxon labels, the distances in one flat row-major vector:
/// D(i, j) is cell i * ntax + j. Sizes are fixed at creation, as for dist_mat_type.
class fast_dist_mat_type {
 public:
  /// range_error unless ntax lies in 1..5000 and ncells in 1..25000000 and equals ntax * ntax;
  /// nothing is created then. Labels empty, distances zero.
  fast_dist_mat_type(int ntax, std::int64_t ncells);
  /// The same with ncells = ntax * ntax.
  explicit fast_dist_mat_type(int ntax) : fast_dist_mat_type(ntax, std::int64_t{ntax} * ntax) {}
  int ntax() const { return ntax_; }
  std::int64_t ncells() const { return static_cast<std::int64_t>(distances_.size()); }
  /// D(i, j), checked.
  float at(int i, int j) const;
  /// Stores D(i, j), checked as fast_positive_matrix::set.
  void set(int i, int j, float x);
  /// Stores cell k = i * ntax + j, checked as fast_positive_matrix::set.
  void set_cell(std::size_t k, float x) { distances_.set(k, x); }
  /// The labels, one per taxon.
  const tax_lab_type& labels() const { return labels_; }
  /// Stores the label of taxon i; index_error outside 0..ntax-1.
  void set_label(int i, std::string label);
  /// Row i; index_error outside 0..ntax-1.
  std::span<const float> row(int i) const;
  /// The ncells distances, row-major.
  std::span<const float> values() const { return {distances_.data(), distances_.size()}; }

  /// The coarsest decimal quantum of the values as written in the text they were read from
  /// (diagonal aside): 10^-d when the coarsest value has d digits after the point; NaN when
  /// unknown (a matrix built in code). Stores after reading leave it as the reader found it.
  double decimal_quantum() const;
  /// The d of decimal_quantum, or no_quantum_decimals when unknown.
  int quantum_decimals() const { return quantum_decimals_; }
  /// Records the quantum as d digits after the point; the readers call it.
  void set_quantum_decimals(int d) { quantum_decimals_ = d; }

  /// Equal when labels and distances agree; the quantum is not compared.
  friend bool operator==(const fast_dist_mat_type& a, const fast_dist_mat_type& b) {
    return a.ntax_ == b.ntax_ && a.labels_ == b.labels_ && a.distances_ == b.distances_;
  }

 private:
  std::size_t cell(int i, int j) const;  // index_error outside the matrix
  tax_lab_type labels_;
  fast_positive_matrix distances_;
  int ntax_;
  int quantum_decimals_ = no_quantum_decimals;
};

/// The same labels, distances and quantum in the other layout.
dist_mat_type square_copy(const fast_dist_mat_type& m);
fast_dist_mat_type flat_copy(const dist_mat_type& m);

using dist_mat_access = std::unique_ptr<dist_mat_type>;
using fast_dist_mat_access = std::unique_ptr<fast_dist_mat_type>;

// ------------------------------------------------------------------ character matrices

/// A table of one value per taxon and character, with the taxon labels. The kind and the sizes
/// are fixed at creation; the values lie in one contiguous row-major block of the kind's element
/// type (float for QUANT, char for DISCR, 32-bit count for CNTCH). Copies are deep.
class char_mat_type {
 public:
  /// range_error unless ntax lies in 0..5000 and nchar in 0..1048576. Labels, tax_remarks and
  /// remark empty; values zero.
  char_mat_type(int ntax, int nchar, matrix_type kind);
  char_mat_type(const char_mat_type&) = default;
  char_mat_type& operator=(const char_mat_type&) = default;
  /// Moving leaves the source a matrix of its kind with no rows and no columns, so that its
  /// sizes still describe its values.
  char_mat_type(char_mat_type&& o) noexcept;
  char_mat_type& operator=(char_mat_type&& o) noexcept;
  ~char_mat_type() = default;

  int ntax() const { return ntax_; }
  int nchar() const { return nchar_; }
  matrix_type kind() const { return kind_; }

  /// Free text, carried by copies and compared, used by no operation of the library.
  std::string remark;
  /// The labels, one per taxon.
  const tax_lab_type& labels() const { return labels_; }
  /// Stores the label of taxon i; index_error outside 0..ntax-1.
  void set_label(int i, std::string label);
  /// Free text per taxon, carried by copies and compared, used by no operation of the library.
  const tax_lab_type& tax_remarks() const { return tax_remarks_; }
  /// Stores the remark of taxon i; index_error outside 0..ntax-1.
  void set_tax_remark(int i, std::string text);

  // Element access: discriminant_error for a kind other than the matrix's, index_error for an
  // element outside ntax x nchar; nothing is changed on failure.
  float quant(int i, int j) const;
  void set_quant(int i, int j, float x);
  char discr(int i, int j) const;
  void set_discr(int i, int j, char x);
  std::int32_t count(int i, int j) const;
  /// Also range_error for a negative count.
  void set_count(int i, int j, std::int32_t x);

  // Whole rows and blocks, for loops; discriminant_error for another kind.
  std::span<const float> quant_row(int i) const;
  std::span<const char> discr_row(int i) const;
  std::span<const std::int32_t> count_row(int i) const;
  std::span<float> quant_block();
  std::span<char> discr_block();
  /// The counts of a CNTCH matrix, row-major; read-only, so that every count stays non-negative
  /// (set_count stores one).
  std::span<const std::int32_t> count_block() const;

  /// Equal when sizes, kind, remark, labels and tax_remarks agree and the values agree:
  /// numerically for QUANT (NaN never equal, +0 equals -0), as raw blocks for DISCR and CNTCH.
  friend bool operator==(const char_mat_type& a, const char_mat_type& b);

 private:
  std::size_t cell(int i, int j) const;  // index_error outside the matrix
  template <class T>
  const std::vector<T>& values(matrix_type want) const;  // discriminant_error for another kind
  template <class T>
  std::vector<T>& values(matrix_type want);
  tax_lab_type labels_;
  tax_lab_type tax_remarks_;
  int ntax_;
  int nchar_;
  matrix_type kind_;
  std::variant<std::vector<float>, std::vector<char>, std::vector<std::int32_t>> values_;
};

using char_mat_access = std::unique_ptr<char_mat_type>;

// ------------------------------------------------------------------ sequences

/// One labelled sequence, as read from a FASTA file. Equal when label, remark and data agree.
struct sequence_type {
  /// The name: a FASTA header without its ">" and without surrounding white space.
  std::string label;
  /// Free text, carried by copies and compared, used by no operation of the library.
  std::string remark;
  /// The sequence characters, without white space.
  std::string data;

  friend bool operator==(const sequence_type&, const sequence_type&) = default;
};

/// A growable vector of at most max_size sequences. Failed operations leave it unchanged.
class sequence_vecs {
 public:
  static constexpr std::size_t max_size = 5000;

  std::size_t size() const { return seqs_.size(); }
  bool empty() const { return seqs_.empty(); }
  /// Appends a copy of `s`; full_container_error when the vector already holds max_size sequences.
  void append(const sequence_type& s);
  void append(sequence_type&& s);
  /// The first sequence; empty_container_error for an empty vector.
  const sequence_type& first() const;
  /// Sequence i; index_error outside 0..size()-1.
  const sequence_type& at(std::size_t i) const;
  sequence_type& at(std::size_t i);
  auto begin() const { return seqs_.begin(); }
  auto end() const { return seqs_.end(); }
  friend bool operator==(const sequence_vecs&, const sequence_vecs&) = default;

 private:
  void check_room() const;  // full_container_error when full
  std::vector<sequence_type> seqs_;
};

}  // namespace corvin

// Distances between aligned sequences under models of nucleotide and amino-acid evolution.
//
// Each site of a sequence holds a known state (A, C, G, T for nucleotides, U read as T; the 20
// standard amino acids; any case) or missing data (gaps "-" and ".", "?", N, the ambiguity codes,
// "*", and every other character). A pair of sequences is compared over the sites where both
// hold a known state (pairwise deletion) or over the sites where every sequence holds one
// (complete deletion). The counts are exact integers; each distance is formed in double
// precision from them and rounded once to single precision.
//
// With L compared sites, of which N differ (P = N / L), S are transitions (S1 between A and G,
// S2 between C and T) and V transversions, and the frequencies f of A, C, G, T counted over the
// known states of the whole alignment:
//   RAW     P                         N, TS, TV   N, S, V (counts)
//   JC69    -3/4 ln(1 - 4P/3)         K80         -1/2 ln(1 - 2S/L - V/L) - 1/4 ln(1 - 2V/L)
//   F81     -E ln(1 - P/E), E = 1 - Σ f²
//   TN93    Tamura and Nei (1993) with the frequencies f
//   LOGDET  -1/4 ln det(F) - ln 4, F the 4 x 4 table of the pairs of states divided by L
//   POISSON -ln(1 - P)                KIMURA      -ln(1 - P - P²/5)
// With a gamma shape α, JC69, K80, F81 and TN93 take their gamma-rate forms (each -ln(w) becomes
// α(w^(-1/α) - 1)), as R's ape computes them in dist.dna.
#pragma once

#include <corvin/core.hpp>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace corvin::seqdist {

/// What the states of the sequences are. AUTO takes NUCLEOTIDE when every letter of the
/// alignment is a nucleotide or a nucleotide ambiguity code (A C G T U R Y K M S W B D H V N),
/// else AMINO_ACID.
enum class alphabet_type { AUTO, NUCLEOTIDE, AMINO_ACID };

/// Which sites a pair is compared over: those where both sequences hold a known state
/// (PAIRWISE), or those where every sequence of the alignment holds one (COMPLETE).
enum class deletion_type { PAIRWISE, COMPLETE };

/// The distance. RAW and N take either alphabet; TS, TV, JC69, K80, F81, TN93 and LOGDET take
/// nucleotides; POISSON and KIMURA take amino acids.
enum class model_type { RAW, N, TS, TV, JC69, K80, F81, TN93, LOGDET, POISSON, KIMURA };

/// The literal's name, in capitals as declared.
std::string_view image(alphabet_type v);
std::string_view image(deletion_type v);
std::string_view image(model_type v);

/// True when `model` is defined for sequences of `alphabet` (NUCLEOTIDE or AMINO_ACID).
bool takes(model_type model, alphabet_type alphabet);
/// True for the models with a gamma-rate form: JC69, K80, F81, TN93.
bool takes_gamma(model_type model);

/// How the distances are formed.
struct options {
  model_type model = model_type::RAW;
  deletion_type deletion = deletion_type::PAIRWISE;
  alphabet_type alphabet = alphabet_type::AUTO;
  /// The shape α of the gamma distribution of rates across sites; none for equal rates.
  std::optional<double> gamma;
  /// Threads for the pairs; 0 takes every core. The distances do not depend on it.
  int threads = 1;
};

/// A distance the model cannot give for a pair of sequences: no compared site, a proportion at
/// which the model saturates, a logarithm of a number that is not positive. The message names
/// both taxa, the number of compared sites and the proportion of differing sites.
struct undefined_distance_error : argument_error {
  explicit undefined_distance_error(const std::string& detail) : argument_error(detail) {}
};

/// The alphabet AUTO stands for in `seqs`; NUCLEOTIDE for an alignment without letters.
alphabet_type detect_alphabet(std::span<const sequence_type> seqs);

/// The matrix of the distances between the sequences, labelled with their labels: a zero
/// diagonal, both triangles with the same value.
/// Throws empty_container_error for no sequence, range_error for more than max_ntax, data_error
/// when a sequence is not as long as the first (the message names it), formula_error for a model
/// the alphabet does not take or a gamma shape with a model that has no gamma form, argument_error
/// for a gamma shape that is not a positive finite number, and undefined_distance_error for the
/// first pair (in the order of the rows) whose distance the model cannot give. N, TS and TV are
/// counts and are given even without compared sites. Nothing is returned on failure.
fast_dist_mat_access distances(std::span<const sequence_type> seqs, const options& opts);
fast_dist_mat_access distances(const sequence_vecs& seqs, const options& opts);

}  // namespace corvin::seqdist

// The run of corvin-dist: from an input of character matrices or aligned FASTA sequences to
// distance matrices on the output, and the one handler that turns failures into a message and an
// exit status.
#pragma once

#include "dist_options.hpp"

#include <corvin/read.hpp>

#include <cstdio>
#include <span>

namespace corvin_dist {

/// Reads the FASTA sequences of `in`, which must all be as long as the first, and writes the
/// distance matrix of s.model (with s.deletion, s.alphabet, s.gamma, on s.threads threads),
/// converted by s.conversion, in s.output. The labels are the sequence names: the first words of
/// the headers, or the whole header lines with s.full_headers. Throws corvin::error naming the
/// input and, for an undefined distance or conversion, the pair of taxa.
void fasta_to_dist(corvin::read::text_input& in, const settings& s, std::FILE* out);

/// Writes the distance matrix of `seqs` (read from `in`) as fasta_to_dist does.
void sequences_to_dist(corvin::read::text_input& in, corvin::sequence_vecs seqs, const settings& s,
                       std::FILE* out);

/// Reads every character matrix of `in` (a header of taxon and character counts, then the rows in
/// the layout of s.format and values of s.kind) and writes one distance matrix for each, by
/// s.distance and s.conversion, in s.output. PHYLIP labels lose the blanks that pad them to 10
/// characters. Throws corvin::error naming the input and the matrix, and for an undefined
/// distance or conversion the pair of taxa; usage_error for a distance the kind does not take
/// and for an input without any matrix. The matrices before a failing one stay written.
void char_mats_to_dist(corvin::read::text_input& in, const settings& s, std::FILE* out);

/// Reads every distance matrix of `in` in the layout of s.format (one for a pair list, as many
/// as there are for the others) and writes each, converted by s.conversion, in s.output. PHYLIP
/// labels lose the blanks that pad them to 10 characters. Throws corvin::error naming the input
/// and the matrix; the matrices before a failing one stay written.
void dist_input_to_dist(corvin::read::text_input& in, const settings& s, std::FILE* out);

/// Runs corvin-dist: `argv` is the whole command line, the invocation name first. Writes the
/// matrices, the help text or the version to `out`, a failure as one line to `err`. Returns the
/// exit status: 0 on success, 1 after any failure, a failed write to `out` included.
int run(std::span<char* const> argv, std::FILE* out, std::FILE* err);

}  // namespace corvin_dist

// Fuzzes the alignment readers on arbitrary bytes: FASTA (names as first words or whole lines),
// PHYLIP alignments and NEXUS alignments. The first byte picks the reader; the rest is the input.
// Every outcome must be sequences that keep the readers' promises (distinct names, the stored
// symbols only, one length for PHYLIP and NEXUS), or one of the library's errors.
#include <corvin/read.hpp>

#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <unordered_set>

namespace {

using namespace corvin;

void check(bool ok) {
  if (!ok) std::abort();
}

void check_sequences(const sequence_vecs& seqs, bool aligned) {
  check(seqs.size() <= sequence_vecs::max_size);
  std::unordered_set<std::string> seen;
  for (const sequence_type& s : seqs) {
    check(seen.insert(s.label).second);
    if (aligned) check(!s.label.empty() && s.data.size() == seqs.first().data.size());
    for (const char c : s.data) check(alignment_set.contains(c));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  auto in = read::text_input::from_string(text);
  sequence_vecs seqs;
  const int mode = data[0] % 4;
  bool whole = true;
  try {
    switch (mode) {
      case 0: read::read_fasta(in, seqs); break;
      case 1: read::read_fasta(in, seqs, read::fasta_label_type::WHOLE_LINE); break;
      case 2: read::read_phylip_alignment(in, seqs); break;
      default: read::read_nexus_alignment(in, seqs); break;
    }
  } catch (const corvin::error&) {
    whole = false;
  }
  // What a FASTA reader appended before a failure must be sound too.
  check_sequences(seqs, mode >= 2 && whole);
  if (whole && mode >= 2) check(!seqs.empty() && seqs.first().data.size() > 0);
  return 0;
}

// Fuzzes the NEXUS reader on arbitrary bytes: every DISTANCES block's matrix, and the sequences
// of the DATA and CHARACTERS blocks, as a caller reads them block by block. The first byte picks
// what is read; the rest is the input. Every outcome must be matrices of non-negative finite
// values with non-empty labels, sequences that keep the reader's promises, or one of the
// library's errors.
#include <corvin/read.hpp>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <unordered_set>

namespace {

using namespace corvin;

void check(bool ok) {
  if (!ok) std::abort();
}

void check_matrix(const fast_dist_mat_type& m) {
  check(m.ntax() >= 1 && m.ntax() <= max_ntax);
  std::unordered_set<std::string> seen;
  for (const std::string& label : m.labels()) check(!label.empty() && seen.insert(label).second);
  for (const float v : m.values()) check(v >= 0.0f && std::isfinite(v));
}

void check_sequences(const sequence_vecs& seqs) {
  std::unordered_set<std::string> seen;
  for (const sequence_type& s : seqs) {
    check(!s.label.empty() && seen.insert(s.label).second);
    check(s.data.size() == seqs.first().data.size());
    for (const char c : s.data) check(alignment_set.contains(c));
  }
}

void read_blocks(std::string_view text, bool distances_only) {
  auto in = read::text_input::from_string(text);
  try {
    if (!read::starts_nexus(in)) return;
    read::nexus_reader reader(in);
    if (distances_only) {
      while (const fast_dist_mat_access m = reader.next_distances()) check_matrix(*m);
      return;
    }
    for (;;) {
      switch (reader.next_block()) {
        case read::nexus_block_type::NONE: return;
        case read::nexus_block_type::DISTANCES: check_matrix(*reader.read_distances()); break;
        case read::nexus_block_type::CHARACTERS: {
          sequence_vecs seqs;
          reader.read_characters(seqs);
          check(!seqs.empty());
          check_sequences(seqs);
          break;
        }
      }
    }
  } catch (const corvin::error&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  read_blocks(text, data[0] % 2 == 0);
  return 0;
}

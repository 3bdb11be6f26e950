// Fuzzes the character-data readers on arbitrary bytes: read_header and read_char_mat for each
// matrix kind and file format, and read_fasta with is_aligned. The first byte picks the reader;
// the rest is the input. Every outcome must be a filled matrix or sequence vector whose contents
// keep the readers' promises, or one of the library's errors.
#include <corvin/read.hpp>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

using namespace corvin;

void check(bool ok) {
  if (!ok) std::abort();
}

// Matrices of more cells than this are not created: a header may ask for 5000 x 1048576.
constexpr std::int64_t max_cells = std::int64_t{1} << 20;

void check_label(const std::string& label, label_format_type format) {
  if (format == label_format_type::PHYLIP) {
    check(label.size() == 10);
  } else {
    // No white space but the continuation bytes of UTF-8 characters, which labels keep.
    check(read::is_label_word(label, whitespace));
  }
}

void read_matrices(std::string_view text, matrix_type kind, char_format_type format) {
  auto in = read::text_input::from_string(text);
  const label_format_type labels_as = read::label_format(format);
  try {
    while (!in.only_blanks_left()) {
      const auto h = read::read_header(in);
      check(h.ntax >= 1 && h.ntax <= max_ntax && h.nchar >= 1 && h.nchar <= max_nchar);
      if (std::int64_t{h.ntax} * h.nchar > max_cells) return;
      char_mat_type m(h.ntax, h.nchar, kind);
      read::read_char_mat(in, format, m);
      for (int i = 0; i < m.ntax(); ++i) {
        check_label(m.labels()[static_cast<std::size_t>(i)], labels_as);
        switch (kind) {
          case matrix_type::QUANT:
            for (float v : m.quant_row(i)) check(std::isfinite(v));
            break;
          case matrix_type::DISCR:
            for (char c : m.discr_row(i)) check(!whitespace.contains(c));
            break;
          case matrix_type::CNTCH:
            for (std::int32_t v : m.count_row(i)) check(v >= 0);
            break;
        }
      }
    }
  } catch (const corvin::error&) {
  }
}

void check_sequences(const sequence_vecs& seqs) {
  check(seqs.size() <= sequence_vecs::max_size);
  for (const sequence_type& s : seqs) {
    for (char c : s.data) check(alignment_set.contains(c));
    if (!s.label.empty()) {
      check(!whitespace.contains(s.label.front()) && !whitespace.contains(s.label.back()));
    }
  }
}

void read_sequences(std::string_view text) {
  auto in = read::text_input::from_string(text);
  sequence_vecs seqs;
  bool read_whole = true;
  try {
    read::read_fasta(in, seqs);
  } catch (const corvin::error&) {
    read_whole = false;  // what was appended before the failure must still be sound
  }
  check_sequences(seqs);
  if (read_whole) check(!seqs.empty() && in.at_eof());
  if (seqs.empty()) {
    try {
      (void)read::is_aligned(seqs);
      check(false);
    } catch (const container_error&) {
    }
    return;
  }
  const std::size_t len = seqs.first().data.size();
  bool same = true;
  for (const sequence_type& s : seqs) same = same && s.data.size() == len;
  try {
    check(read::is_aligned(seqs) == same);
    check(len > 0);
  } catch (const range_error&) {
    check(len == 0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  const int mode = data[0] % 16;
  if (mode == 15) {
    read_sequences(text);
  } else {
    read_matrices(text, static_cast<matrix_type>(mode % 3),
                  static_cast<char_format_type>(mode / 3));
  }
  return 0;
}

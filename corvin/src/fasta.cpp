#include <corvin/read.hpp>

#include <array>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace corvin::read {

namespace {

// Not part of the interface: callers catch it as corvin::error.
struct invalid_character_error : error {
  explicit invalid_character_error(const std::string& detail)
      : error("invalid character: " + detail) {}
};

// The label of a header line: its first word after ">", or the whole text after ">" without
// surrounding white space.
std::string header_label(std::string_view header, fasta_label_type labels) {
  std::size_t from = 1, to = header.size();
  while (from < to && whitespace.contains(header[from])) ++from;
  if (labels == fasta_label_type::FIRST_WORD) {
    std::size_t end = from;
    while (end < to && !whitespace.contains(header[end])) ++end;
    to = end;
  }
  while (to > from && whitespace.contains(header[to - 1])) --to;
  return std::string(header.substr(from, to - from));
}

// The characters a sequence may hold as written: what is stored, and '.' for a gap.
constexpr char_set sequence_symbols = alignment_set | char_set(".");

// What cleaning does to each byte: 0 drops it (white space), 1 refuses it, any other value is the
// byte kept. White space holds codes 0 and 1, so kept bytes never collide with the two marks.
constexpr std::array<unsigned char, 256> cleaning = [] {
  std::array<unsigned char, 256> t{};
  for (std::size_t c = 0; c < 256; ++c) {
    const auto ch = static_cast<unsigned char>(c);
    t[c] = whitespace.contains(ch) ? 0
           : sequence_symbols.contains(ch)
               ? static_cast<unsigned char>(good_gaps(static_cast<char>(ch)))
               : 1;
  }
  return t;
}();

// A piece of a record's data as read: where it ends in the data, its line and first column.
struct piece {
  std::size_t end;
  std::int64_t line;
  std::size_t column;
};

// The pending record: its header, its data as read, and where each piece of the data stood.
struct record {
  std::string header;
  std::int64_t header_line = 0;
  std::string data;
  std::vector<piece> pieces;
};

[[noreturn, gnu::noinline, gnu::cold]] void refuse(const text_input& in, const std::string& label,
                                                   const record& r) {
  // Found again slowly, for the message: the first refused byte, its place in the cleaned data
  // and in the input.
  std::size_t kept = 0;
  for (std::size_t k = 0; k < r.data.size(); ++k) {
    const char c = r.data[k];
    const unsigned char t = cleaning[static_cast<unsigned char>(c)];
    if (t == 1) {
      std::string where = in.name();
      for (std::size_t p = 0, from = 0; p < r.pieces.size(); from = r.pieces[p++].end) {
        if (k < r.pieces[p].end) {
          where += ", line " + std::to_string(r.pieces[p].line) + ", column " +
                   std::to_string(r.pieces[p].column + (k - from) + 1);
          break;
        }
      }
      throw invalid_character_error(quoted({&c, 1}, '\'') + " at position " +
                                    std::to_string(kept + 1) + " of sequence \"" + label + "\" (" +
                                    where + ")");
    }
    kept += t != 0;
  }
  // The caller found a refused byte; should the search above miss it, the failure still stands.
  throw invalid_character_error("in sequence \"" + label + "\"");
}

// Removes white space from the pending record's data, turns "." into "-", checks the symbols and
// appends the record; the data buffer is left empty, its room kept for the next record. One pass
// without branches per byte, into a new string, so that a refused record is still there to be
// reported (and an in-place pass measured slower).
void finish(text_input& in, std::string label, record& r, sequence_vecs& seqs,
            std::unordered_set<std::string>& seen) {
  std::string clean(r.data.size(), '\0');
  std::size_t w = 0;
  unsigned char refused = 0;
  for (const char c : r.data) {
    const unsigned char t = cleaning[static_cast<unsigned char>(c)];
    clean[w] = static_cast<char>(t);
    w += t > 1;
    refused |= t == 1;
  }
  if (refused) [[unlikely]]
    refuse(in, label, r);
  if (!seen.insert(label).second)
    throw data_error("the sequence name \"" + label + "\" appears twice (" + in.name() + ", line " +
                     std::to_string(r.header_line) + ")");
  clean.resize(w);
  sequence_type s;
  s.label = std::move(label);
  s.data = std::move(clean);
  seqs.append(std::move(s));
  r.data.clear();
  r.pieces.clear();
}

}  // namespace

void read_fasta(text_input& in, sequence_vecs& seqs, fasta_label_type labels) {
  std::unordered_set<std::string> seen;
  for (const sequence_type& s : seqs) seen.insert(s.label);
  std::string line;
  record r;
  bool any_header = false;
  // A line longer than the buffer arrives in pieces; a continuing piece is never a header of
  // its own but belongs to whatever its line started.
  bool continues = false;
  bool in_header = false;
  std::int64_t line_number = in.line_number();
  std::size_t column = 0;
  while (!in.at_eof()) {
    const std::size_t got = in.get_line(line, max_line_len);
    const bool starts_header = !continues && got > 0 && line[0] == '>';
    if (starts_header) {
      if (any_header) finish(in, header_label(r.header, labels), r, seqs, seen);
      any_header = true;
      r.header = line;
      r.header_line = line_number;
    } else if (continues && in_header) {
      r.header += line;
    } else {
      r.data += line;
      r.pieces.push_back({r.data.size(), line_number, column});
    }
    if (!continues) in_header = starts_header;
    continues = got == max_line_len;
    column = continues ? column + got : 0;
    line_number += continues ? 0 : 1;
  }
  finish(in, any_header ? header_label(r.header, labels) : std::string(), r, seqs, seen);
}

bool is_aligned(const sequence_vecs& seqs) {
  const std::size_t len = seqs.first().data.size();
  if (len == 0) throw range_error("the first sequence is empty");
  for (const sequence_type& s : seqs)
    if (s.data.size() != len) return false;
  return true;
}

}  // namespace corvin::read

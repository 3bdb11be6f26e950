#include <corvin/read.hpp>

#include <array>
#include <string>
#include <utility>

namespace corvin::read {

namespace {

// Not part of the interface: callers catch it as corvin::error.
struct invalid_character_error : error {
  explicit invalid_character_error(const std::string& detail)
      : error("invalid character: " + detail) {}
};

// The label of a header line: the text after ">" without surrounding white space.
std::string header_label(std::string_view header) {
  std::size_t from = 1, to = header.size();
  while (from < to && whitespace.contains(header[from])) ++from;
  while (to > from && whitespace.contains(header[to - 1])) --to;
  return std::string(header.substr(from, to - from));
}

// What cleaning does to each byte: 0 drops it (white space), 1 refuses it, any other value is the
// byte kept. White space holds codes 0 and 1, so kept bytes never collide with the two marks.
constexpr std::array<unsigned char, 256> cleaning = [] {
  std::array<unsigned char, 256> t{};
  for (std::size_t c = 0; c < 256; ++c) {
    const auto ch = static_cast<unsigned char>(c);
    const char mapped = good_gaps(static_cast<char>(ch));
    t[c] = whitespace.contains(ch)          ? 0
           : wide_nuc_set.contains(mapped) ? static_cast<unsigned char>(mapped)
                                            : 1;
  }
  return t;
}();

[[noreturn, gnu::noinline, gnu::cold]] void refuse(const text_input& in, const std::string& label,
                                                  std::string_view data) {
  // Found again slowly, for the message: the first refused byte and its place in the cleaned data.
  std::size_t kept = 0;
  for (const char c : data) {
    const unsigned char t = cleaning[static_cast<unsigned char>(c)];
    if (t == 1)
      throw invalid_character_error(quoted({&c, 1}, '\'') + " at position " +
                                    std::to_string(kept + 1) + " of sequence \"" + label +
                                    "\" (record ends before " + in.where() + ")");
    kept += t != 0;
  }
  throw invalid_character_error("in sequence \"" + label + "\"");  // not reached
}

// Removes white space from the pending record's data, turns "." into "-", checks the symbols and
// appends the record; the data buffer is left empty, its room kept for the next record. One pass
// without branches per byte, into a new string, so that a refused record is still there to be
// reported (and an in-place pass measured slower).
void finish(text_input& in, std::string& label, std::string& data, sequence_vecs& seqs) {
  std::string clean(data.size(), '\0');
  std::size_t w = 0;
  unsigned char refused = 0;
  for (const char c : data) {
    const unsigned char t = cleaning[static_cast<unsigned char>(c)];
    clean[w] = static_cast<char>(t);
    w += t > 1;
    refused |= t == 1;
  }
  if (refused) [[unlikely]]
    refuse(in, label, data);
  clean.resize(w);
  sequence_type s;
  s.label = std::move(label);
  s.data = std::move(clean);
  seqs.append(std::move(s));
  label.clear();
  data.clear();
}

}  // namespace

void read_fasta(text_input& in, sequence_vecs& seqs) {
  std::string line;
  std::string header;  // the pending record's header line, as read
  std::string data;
  bool any_header = false;
  // A line longer than the buffer arrives in pieces; a continuing piece is never a header of
  // its own but belongs to whatever its line started.
  bool continues = false;
  bool in_header = false;
  while (!in.at_eof()) {
    const std::size_t got = in.get_line(line, max_line_len);
    const bool starts_header = !continues && got > 0 && line[0] == '>';
    if (starts_header) {
      if (any_header) {
        std::string label = header_label(header);
        finish(in, label, data, seqs);
      }
      any_header = true;
      header = line;
    } else if (continues && in_header) {
      header += line;
    } else {
      data += line;
    }
    if (!continues) in_header = starts_header;
    continues = got == max_line_len;
  }
  std::string label = any_header ? header_label(header) : std::string();
  finish(in, label, data, seqs);
}

bool is_aligned(const sequence_vecs& seqs) {
  const std::size_t len = seqs.first().data.size();
  if (len == 0) throw range_error("the first sequence is empty");
  for (const sequence_type& s : seqs)
    if (s.data.size() != len) return false;
  return true;
}

}  // namespace corvin::read

// Fuzzes compressed input. The first byte picks what happens to the rest: read as it is (compressed
// or not, damaged or not), or compressed here first and then read whole, cut short, split into two
// members or damaged in one byte. Whole streams must read back the text exactly; a cut one must
// fail; nothing may end in anything but text or one of the library's errors.
#include <corvin/read.hpp>

#include "gzip_text.hpp"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace {

using namespace corvin;

void check(bool ok) {
  if (!ok) std::abort();
}

// Every character the input gives, or nothing when it fails; a failure must be the library's.
std::optional<std::string> all_chars(std::string_view bytes) {
  auto in = read::text_input::from_string(bytes);
  std::string out;
  try {
    while (!in.at_eof()) {
      if (in.end_of_line()) {
        in.skip_line();
        out.push_back('\n');
      } else {
        out.push_back(in.get_char());
      }
    }
  } catch (const corvin::error&) {
    return std::nullopt;
  }
  return out;
}

// A matrix read over the input, so that numbers and labels meet the decompressed buffer.
void read_matrices(std::string_view bytes) {
  auto in = read::text_input::from_string(bytes);
  try {
    while (!in.only_blanks_left()) {
      const int n = read::read_dist_header(in, dist_format_type::EXTENDED_PHYLIP);
      fast_dist_mat_type m(n, std::int64_t{n} * n);
      read::read_fast_dist_mat(in, dist_format_type::EXTENDED_PHYLIP, m);
    }
  } catch (const corvin::error&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  const unsigned choice = data[0];
  if (choice % 5 == 0) {
    all_chars(text);
    read_matrices(text);
    return 0;
  }
  // Compressed here: the text must come back exactly as the same text given plainly reads,
  // unless the text is itself compressed (only one layer is undone).
  const std::string whole = testing::gzipped(text, static_cast<int>(choice / 5 % 10));
  const bool plain = text.size() < 2 || text[0] != '\x1f' || text[1] != '\x8b';
  const std::size_t at = text.empty() ? 0 : (choice * 131u + text.size()) % whole.size();
  switch (choice % 5) {
    case 1:
      if (plain) check(all_chars(whole) == all_chars(text));
      read_matrices(whole);
      break;
    case 2: check(!all_chars(whole.substr(0, at)).has_value() || at < 2); break;
    case 3:
      if (plain) {
        const std::string split = testing::gzipped(text.substr(0, text.size() / 2)) +
                                  testing::gzipped(text.substr(text.size() / 2));
        check(all_chars(split) == all_chars(text));
      }
      break;
    case 4: {
      std::string damaged = whole;
      damaged[at] = static_cast<char>(damaged[at] ^ (1 + choice / 5 % 255));
      all_chars(damaged);
      read_matrices(damaged);
      break;
    }
  }
  return 0;
}

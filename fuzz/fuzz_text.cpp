// Fuzzes the text utilities with a character set, a pattern, a replacement, a character map, a
// piece length and a string all taken from the bytes, and checks what the utilities promise:
// results against plain reference loops, in-place forms against function forms (argument
// unchanged on failure), appending forms against function forms appended, and split/join and
// scan/split/squeeze/remove against each other.
#include <corvin/text.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using namespace corvin;
using namespace corvin::text;

void check(bool ok) {
  if (!ok) std::abort();
}

struct bytes {
  const std::uint8_t* p;
  std::size_t left;
  bool small_alphabet;  // fold every character onto "ab.-": matches become likely
  std::uint8_t next() {
    if (left == 0) return 0;
    --left;
    return *p++;
  }
  char next_char() {
    const std::uint8_t b = next();
    return small_alphabet ? "ab.-"[b % 4] : static_cast<char>(b);
  }
  std::string next_string(std::size_t max) {
    const std::size_t n = next() % (max + 1);
    std::string s;
    for (std::size_t k = 0; k < n; ++k) s.push_back(next_char());
    return s;
  }
  std::string rest() {
    std::string s;
    while (left > 0) s.push_back(next_char());
    return s;
  }
};

// The first position at or after `from` where `pattern` matches `s` translated by `mapping`.
std::size_t naive_find(std::string_view s, std::string_view pattern, const char_map& mapping,
                       std::size_t from) {
  if (pattern.size() > s.size()) return std::string_view::npos;
  for (std::size_t p = from; p + pattern.size() <= s.size(); ++p) {
    std::size_t k = 0;
    while (k < pattern.size() && mapping(s[p + k]) == pattern[k]) ++k;
    if (k == pattern.size()) return p;
  }
  return std::string_view::npos;
}

std::string naive_map(std::string_view s, std::string_view pattern, std::string_view by,
                      replace_type mode, const char_map& mapping) {
  std::string out;
  std::size_t from = 0;
  for (std::size_t p; (p = naive_find(s, pattern, mapping, from)) != std::string_view::npos;) {
    out.append(s.substr(from, p - from)).append(by);
    from = p + pattern.size();
    if (mode == replace_type::FIRST) break;
  }
  return out.append(s.substr(from));
}

std::size_t runs(std::string_view s, const char_set& set) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size(); ++i)
    n += set.contains(s[i]) && (i == 0 || !set.contains(s[i - 1]));
  return n;
}

ustr_vecs without_empty(const ustr_vecs& v) {
  ustr_vecs out;
  for (const std::string& x : v)
    if (!x.empty()) out.append(x);
  return out;
}

// An in-place form must give what the function form gives, or throw the same and leave its
// argument alone.
template <class Function, class InPlace>
void same_in_place(const std::string& s, Function function, InPlace in_place) {
  std::string expected;
  bool failed = false;
  try {
    expected = function(std::string_view(s));
  } catch (const pattern_error&) {
    failed = true;
  }
  std::string t = s;
  try {
    in_place(t);
    check(!failed && t == expected);
  } catch (const pattern_error&) {
    check(failed && t == s);
  }
}

// An appending form must append what the function form returns, or throw the same and leave
// the vector alone.
template <class Function, class Appending>
void same_appended(const ustr_vecs& before, Function function, Appending appending) {
  ustr_vecs expected = before;
  bool failed = false;
  try {
    expected.append(function());
  } catch (const corvin::error&) {
    failed = true;
  }
  ustr_vecs v = before;
  try {
    appending(v);
    check(!failed && v == expected);
  } catch (const corvin::error&) {
    check(failed && v == before);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t flags = data[0];
  bytes in{data + 1, size - 1, (flags & 1) != 0};
  const replace_type mode = (flags & 2) ? replace_type::FIRST : replace_type::EVERY;

  const std::string members = in.next_string(6);
  const char_set set = (flags & 4) ? ~char_set(members) : char_set(members);
  const std::string pattern = in.next_string(5);
  const std::string by = (flags & 8) ? pattern : in.next_string(5);
  char_map mapping;
  for (int pairs = in.next() % 4; pairs > 0; --pairs) {
    const char from = in.next_char();
    mapping = mapping.with(from, in.next_char());
  }
  const auto piece = static_cast<std::ptrdiff_t>(static_cast<std::int8_t>(in.next()));
  const std::ptrdiff_t n = (flags & 16) ? PTRDIFF_MAX - (piece < 0 ? -piece : piece) : piece;
  ustr_vecs before;
  for (int k = in.next() % 3; k > 0; --k) before.append(in.next_string(3));
  const std::string s = in.rest();
  const std::string_view sv = s;

  // split by a string, then join: with the identity map, the string back.
  for (const std::string& sep : {pattern, by}) {
    const ustr_vecs fields = split_at(sv, sep);
    check(join(fields, sep) == s);
    check(fields.empty() == s.empty());
  }

  // split by a string under a map: the fields are the text between the first matches, found
  // left to right without overlap.
  {
    const ustr_vecs fields = split_at(sv, pattern, mapping);
    if (s.empty()) {
      check(fields.empty());
    } else if (pattern.empty()) {
      check(fields.size() == s.size() && join(fields, "") == s);
    } else {
      std::size_t at = 0;
      for (std::size_t k = 0; k < fields.size(); ++k) {
        const std::size_t p = naive_find(sv, pattern, mapping, at);
        check(sv.substr(at, fields[k].size()) == fields[k]);
        if (k + 1 == fields.size()) {
          check(p == std::string_view::npos && at + fields[k].size() == s.size());
        } else {
          check(p == at + fields[k].size());
          at = p + pattern.size();
        }
      }
    }
  }

  // string_map by a pattern: the plain left-to-right replacement.
  try {
    const std::string got = string_map_pattern(sv, pattern, by, mode, mapping);
    check(!pattern.empty());
    check(got == (pattern == by ? s : naive_map(sv, pattern, by, mode, mapping)));
  } catch (const pattern_error&) {
    check(pattern.empty());
  }

  // string_map by a set: EVERY is join of split by the set; FIRST replaces the first run.
  try {
    const std::string got = string_map(sv, set, by, mode);
    check(!set.empty());
    if (mode == replace_type::EVERY) {
      check(got == join(split(sv, set), by));
    } else {
      const auto first = std::find_if(s.begin(), s.end(), [&](char c) { return set.contains(c); });
      const auto after = std::find_if(first, s.end(), [&](char c) { return !set.contains(c); });
      check(got == (first == s.end()
                        ? s
                        : std::string(s.begin(), first) + by + std::string(after, s.end())));
    }
  } catch (const pattern_error&) {
    check(set.empty());
  }

  // scan: the runs of members, which are the non-empty fields of a split by the non-members.
  try {
    const ustr_vecs tokens = scan(sv, set);
    check(!set.empty());
    check(tokens.size() == runs(sv, set));
    for (const std::string& t : tokens) check(!t.empty() && is_in(t, set));
    if ((~set).empty()) {
      check(s.empty() ? tokens.empty() : tokens.size() == 1 && tokens[0] == s);
    } else {
      check(tokens == without_empty(split(sv, ~set)));
    }
  } catch (const pattern_error&) {
    check(set.empty());
  }

  // squeeze keeps the first member of every run; remove drops every member.
  try {
    const std::string squeezed = squeeze(sv, set);
    const std::string removed = remove(sv, set);
    check(!set.empty());
    std::string kept;
    std::copy_if(s.begin(), s.end(), std::back_inserter(kept),
                 [&](char c) { return !set.contains(c); });
    check(removed == kept);
    check(remove(squeezed, set) == kept);
    check(runs(squeezed, set) == runs(sv, set));
    check(squeezed.size() == kept.size() + runs(sv, set));
    check(squeeze(squeezed, set) == squeezed);
  } catch (const pattern_error&) {
    check(set.empty());
  }

  // split by a piece length: ceil(L / n) pieces of n characters, the last one possibly shorter.
  try {
    const ustr_vecs pieces = split_every(sv, n);
    check(n >= 1);
    const auto len = static_cast<std::size_t>(n);
    check(pieces.size() == (s.size() + len - 1) / len);
    for (std::size_t k = 0; k + 1 < pieces.size(); ++k) check(pieces[k].size() == len);
    if (!pieces.empty()) check(!pieces[pieces.size() - 1].empty());
    check(join(pieces, "") == s);
  } catch (const argument_error&) {
    check(n < 1);
  }

  // split by a set: fields hold no members and concatenate to s without its runs.
  {
    const ustr_vecs fields = split(sv, set);
    if (s.empty()) {
      check(fields.empty());
    } else if (set.empty()) {
      check(fields.size() == s.size() && join(fields, "") == s);
    } else {
      check(fields.size() == runs(sv, set) + 1);
      for (const std::string& f : fields)
        for (char c : f) check(!set.contains(c));
      check(join(fields, "") == remove(sv, set));
    }
  }

  // The in-place forms.
  same_in_place(
      s, [](std::string_view x) { return revstr(x); }, [](std::string& x) { revstr_in_place(x); });
  same_in_place(
      s, [&](std::string_view x) { return remove(x, set); },
      [&](std::string& x) { remove_in_place(x, set); });
  same_in_place(
      s, [&](std::string_view x) { return squeeze(x, set); },
      [&](std::string& x) { squeeze_in_place(x, set); });
  same_in_place(
      s, [](std::string_view x) { return cap(x); }, [](std::string& x) { cap_in_place(x); });
  same_in_place(
      s, [](std::string_view x) { return uncap(x); }, [](std::string& x) { uncap_in_place(x); });
  same_in_place(
      s, [&](std::string_view x) { return string_map(x, set, by, mode); },
      [&](std::string& x) { string_map_in_place(x, set, by, mode); });
  same_in_place(
      s, [&](std::string_view x) { return string_map_pattern(x, pattern, by, mode, mapping); },
      [&](std::string& x) { string_map_pattern_in_place(x, pattern, by, mode, mapping); });
  check(revstr(revstr(sv)) == s);
  check(uncap(sv).size() == s.size() && (s.empty() || uncap(sv).substr(1) == sv.substr(1)));
  check(cap(cap(sv)) == cap(sv));

  // The appending forms.
  same_appended(
      before, [&] { return scan(sv, set); }, [&](ustr_vecs& v) { scan(v, sv, set); });
  same_appended(
      before, [&] { return split_every(sv, n); }, [&](ustr_vecs& v) { split_every(v, sv, n); });
  same_appended(
      before, [&] { return split(sv, set); }, [&](ustr_vecs& v) { split(v, sv, set); });
  same_appended(
      before, [&] { return split_at(sv, pattern, mapping); },
      [&](ustr_vecs& v) { split_at(v, sv, pattern, mapping); });
  {
    ustr_vecs v = before;  // appending a vector to itself doubles it
    v.append(v);
    check(v.size() == 2 * before.size());
    for (std::size_t k = 0; k < before.size(); ++k)
      check(v[k] == before[k] && v[k + before.size()] == before[k]);
  }

  // Common prefixes and membership.
  const std::size_t common_len = common_count(sv, pattern);
  check(common(sv, pattern) == sv.substr(0, common_len));
  check(common_len == std::min(s.size(), pattern.size()) || s[common_len] != pattern[common_len]);
  try {
    const bool all = is_in(sv, set);
    check(!s.empty() && !set.empty());
    check(all == std::all_of(s.begin(), s.end(), [&](char c) { return set.contains(c); }));
  } catch (const length_error&) {
    check(s.empty());
  } catch (const pattern_error&) {
    check(!s.empty() && set.empty());
  }
  return 0;
}

#include <corvin/text.hpp>

#include <algorithm>
#include <iterator>
#include <utility>

namespace corvin::text {

namespace {

constexpr char_map make_upper() {
  char_map m;
  for (int c = 'a'; c <= 'z'; ++c) m = m.with(static_cast<char>(c), static_cast<char>(c - 32));
  for (int c = 0xE0; c <= 0xFE; ++c)
    if (c != 0xF7) m = m.with(static_cast<char>(c), static_cast<char>(c - 32));
  return m;
}

constexpr char_map make_lower() {
  char_map m;
  for (int c = 'A'; c <= 'Z'; ++c) m = m.with(static_cast<char>(c), static_cast<char>(c + 32));
  for (int c = 0xC0; c <= 0xDE; ++c)
    if (c != 0xD7) m = m.with(static_cast<char>(c), static_cast<char>(c + 32));
  return m;
}

// Only the Latin-1 letter pairs: 0xDF and 0xFF have no partner, 0xD7 and 0xF7 are signs.
constexpr char_map upper = make_upper();
constexpr char_map lower = make_lower();

void require_set(const char_set& set) {
  if (set.empty()) throw pattern_error("empty character set");
}

// Finds `pattern` in a text whose characters are first translated by `mapping`, with the
// Knuth-Morris-Pratt automaton: each search is linear in the text it passes, so finding every
// occurrence one after another is linear in the whole text, however the pattern repeats itself.
class matcher {
 public:
  matcher(std::string_view pattern, const char_map& mapping)
      : pattern_(pattern), mapping_(mapping), fallback_(pattern.size(), 0) {
    for (std::size_t i = 1, k = 0; i < pattern_.size(); ++i) {
      while (k > 0 && pattern_[i] != pattern_[k]) k = fallback_[k - 1];
      if (pattern_[i] == pattern_[k]) ++k;
      fallback_[i] = k;
    }
  }

  /// The first position at or after `from` where the pattern matches, or npos.
  std::size_t find(std::string_view s, std::size_t from) const {
    const std::size_t m = pattern_.size();
    std::size_t k = 0;  // pattern characters matched so far
    for (std::size_t i = from; i < s.size(); ++i) {
      const char c = mapping_(s[i]);
      while (k > 0 && c != pattern_[k]) k = fallback_[k - 1];
      if (c == pattern_[k] && ++k == m) return i + 1 - m;
    }
    return std::string_view::npos;
  }

 private:
  std::string_view pattern_;
  const char_map& mapping_;
  std::vector<std::size_t> fallback_;  // longest proper border of each pattern prefix
};

void each_character(ustr_vecs& out, std::string_view s) {
  for (char c : s) out.append(std::string(1, c));
}

}  // namespace

std::string_view image(replace_type v) { return v == replace_type::FIRST ? "FIRST" : "EVERY"; }

// ------------------------------------------------------------------ editing

std::size_t common_count(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  return static_cast<std::size_t>(
      std::mismatch(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(n), b.begin()).first -
      a.begin());
}

std::string common(std::string_view a, std::string_view b) {
  return std::string(a.substr(0, common_count(a, b)));
}

bool is_in(std::string_view s, const char_set& set) {
  if (s.empty()) throw length_error("empty string");
  require_set(set);
  return std::all_of(s.begin(), s.end(), [&](char c) { return set.contains(c); });
}

std::string revstr(std::string_view s) { return std::string(s.rbegin(), s.rend()); }

void revstr_in_place(std::string& s) { std::reverse(s.begin(), s.end()); }

std::string remove(std::string_view s, const char_set& set) {
  std::string out(s);
  remove_in_place(out, set);
  return out;
}

void remove_in_place(std::string& s, const char_set& set) {
  require_set(set);
  s.erase(std::remove_if(s.begin(), s.end(), [&](char c) { return set.contains(c); }), s.end());
}

std::string squeeze(std::string_view s, const char_set& set) {
  std::string out(s);
  squeeze_in_place(out, set);
  return out;
}

void squeeze_in_place(std::string& s, const char_set& set) {
  require_set(set);
  bool in_run = false;
  s.erase(std::remove_if(s.begin(), s.end(),
                         [&](char c) {
                           const bool member = set.contains(c);
                           const bool drop = member && in_run;
                           in_run = member;
                           return drop;
                         }),
          s.end());
}

std::string cap(std::string_view s) {
  std::string out(s);
  cap_in_place(out);
  return out;
}

void cap_in_place(std::string& s) {
  if (s.empty()) return;
  s[0] = upper(s[0]);
  for (std::size_t i = 1; i < s.size(); ++i) s[i] = lower(s[i]);
}

std::string uncap(std::string_view s) {
  std::string out(s);
  uncap_in_place(out);
  return out;
}

void uncap_in_place(std::string& s) {
  if (!s.empty()) s[0] = lower(s[0]);
}

std::string string_map(std::string_view s, const char_set& set, std::string_view by,
                       replace_type mode) {
  require_set(set);
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    if (!set.contains(s[i])) {
      out.push_back(s[i++]);
      continue;
    }
    out.append(by);
    while (i < s.size() && set.contains(s[i])) ++i;
    if (mode == replace_type::FIRST) {
      out.append(s.substr(i));
      break;
    }
  }
  return out;
}

void string_map_in_place(std::string& s, const char_set& set, std::string_view by,
                         replace_type mode) {
  s = string_map(s, set, by, mode);
}

std::string string_map_pattern(std::string_view s, std::string_view pattern, std::string_view by,
                               replace_type mode, const char_map& mapping) {
  if (pattern.empty()) throw pattern_error("empty search pattern");
  if (s.empty() || pattern == by) return std::string(s);
  const matcher find(pattern, mapping);
  std::string out;
  out.reserve(s.size());
  std::size_t from = 0;
  for (std::size_t p; (p = find.find(s, from)) != std::string_view::npos;) {
    out.append(s.substr(from, p - from));
    out.append(by);
    from = p + pattern.size();
    if (mode == replace_type::FIRST) break;
  }
  out.append(s.substr(from));
  return out;
}

void string_map_pattern_in_place(std::string& s, std::string_view pattern, std::string_view by,
                                 replace_type mode, const char_map& mapping) {
  s = string_map_pattern(s, pattern, by, mode, mapping);
}

// ------------------------------------------------------------------ lists of strings

void ustr_vecs::check_room(std::size_t more) const {
  if (more > max_size - items_.size())
    throw full_container_error("a string vector holds at most " + std::to_string(max_size) +
                               " strings");
}

void ustr_vecs::append(std::string s) {
  check_room(1);
  items_.push_back(std::move(s));
}

void ustr_vecs::append(const ustr_vecs& v) {
  ustr_vecs copy(v);  // copying first keeps this vector unchanged if a copy fails
  append(std::move(copy));
}

void ustr_vecs::append(ustr_vecs&& v) {
  if (&v == this) {
    append(static_cast<const ustr_vecs&>(v));
    return;
  }
  check_room(v.size());
  items_.reserve(items_.size() + v.size());  // after this, moving the strings cannot fail
  items_.insert(items_.end(), std::make_move_iterator(v.items_.begin()),
                std::make_move_iterator(v.items_.end()));
  v.items_.clear();
}

const std::string& ustr_vecs::at(std::size_t i) const {
  if (i >= items_.size())
    throw index_error("string index " + std::to_string(i) + " is outside a vector of " +
                      std::to_string(items_.size()));
  return items_[i];
}

std::string& ustr_vecs::at(std::size_t i) {
  return const_cast<std::string&>(std::as_const(*this).at(i));
}

ustr_vecs scan(std::string_view s, const char_set& set) {
  require_set(set);
  ustr_vecs out;
  std::size_t i = 0;
  while (i < s.size()) {
    if (!set.contains(s[i])) {
      ++i;
      continue;
    }
    const std::size_t from = i;
    while (i < s.size() && set.contains(s[i])) ++i;
    out.append(std::string(s.substr(from, i - from)));
  }
  return out;
}

void scan(ustr_vecs& v, std::string_view s, const char_set& set) { v.append(scan(s, set)); }

ustr_vecs split_every(std::string_view s, std::ptrdiff_t n) {
  if (n < 1) throw argument_error("piece length " + std::to_string(n) + " is below 1");
  const auto len = static_cast<std::size_t>(n);
  ustr_vecs out;
  for (std::size_t i = 0; i < s.size(); i += len) out.append(std::string(s.substr(i, len)));
  return out;
}

void split_every(ustr_vecs& v, std::string_view s, std::ptrdiff_t n) {
  v.append(split_every(s, n));
}

ustr_vecs split(std::string_view s, const char_set& set) {
  ustr_vecs out;
  if (s.empty()) return out;
  if (set.empty()) {
    each_character(out, s);
    return out;
  }
  std::size_t from = 0;
  for (;;) {
    std::size_t i = from;
    while (i < s.size() && !set.contains(s[i])) ++i;
    out.append(std::string(s.substr(from, i - from)));
    if (i == s.size()) return out;
    while (i < s.size() && set.contains(s[i])) ++i;
    from = i;
    if (from == s.size()) {
      out.append(std::string());  // a run at the end leaves an empty last field
      return out;
    }
  }
}

void split(ustr_vecs& v, std::string_view s, const char_set& set) { v.append(split(s, set)); }

ustr_vecs split_at(std::string_view s, std::string_view sep, const char_map& mapping) {
  ustr_vecs out;
  if (s.empty()) return out;
  if (sep.empty()) {
    each_character(out, s);
    return out;
  }
  const matcher find(sep, mapping);
  std::size_t from = 0;
  for (;;) {
    const std::size_t p = find.find(s, from);
    if (p == std::string_view::npos) {
      out.append(std::string(s.substr(from)));
      return out;
    }
    out.append(std::string(s.substr(from, p - from)));
    from = p + sep.size();
    if (from == s.size()) {
      out.append(std::string());  // a separator at the end leaves an empty last field
      return out;
    }
  }
}

void split_at(ustr_vecs& v, std::string_view s, std::string_view sep, const char_map& mapping) {
  v.append(split_at(s, sep, mapping));
}

std::string join(const ustr_vecs& v, std::string_view sep) {
  if (v.empty()) return {};
  std::size_t total = sep.size() * (v.size() - 1);
  for (const std::string& item : v) total += item.size();
  std::string out;
  out.reserve(total);
  out.append(v[0]);
  for (std::size_t i = 1; i < v.size(); ++i) {
    out.append(sep);
    out.append(v[i]);
  }
  return out;
}

}  // namespace corvin::text

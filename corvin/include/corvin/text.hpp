// String editing, scanning, splitting and joining, on 8-bit (Latin-1) strings.
//
// Most operations come as a function that returns a new string (or list), an in-place form on a
// std::string& (named ..._in_place), and, for the list producers, an appending form that takes
// the ustr_vecs to extend as its first argument. An in-place or appending form that fails leaves
// its argument unchanged and throws what the function form throws.
#pragma once

#include <corvin/core.hpp>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace corvin::text {

/// Whether a replacement changes only the first match or every match.
enum class replace_type { FIRST, EVERY };
/// "FIRST" or "EVERY".
std::string_view image(replace_type v);

// ------------------------------------------------------------------ editing

/// The length of the longest common prefix of `a` and `b`.
std::size_t common_count(std::string_view a, std::string_view b);
/// The longest common prefix of `a` and `b`.
std::string common(std::string_view a, std::string_view b);

/// True when every character of `s` lies in `set`; length_error for an empty `s` (checked
/// first), pattern_error for an empty `set`.
bool is_in(std::string_view s, const char_set& set);

/// `s` reversed.
std::string revstr(std::string_view s);
void revstr_in_place(std::string& s);

/// `s` without the characters of `set`; pattern_error for an empty `set`.
std::string remove(std::string_view s, const char_set& set);
void remove_in_place(std::string& s, const char_set& set);

/// `s` with every run of characters of `set` cut to the run's first character; pattern_error
/// for an empty `set`.
std::string squeeze(std::string_view s, const char_set& set);
void squeeze_in_place(std::string& s, const char_set& set);

/// Latin-1 case: the first character upper-cased, the others lower-cased.
std::string cap(std::string_view s);
void cap_in_place(std::string& s);
/// Latin-1 case: the first character lower-cased, the others unchanged.
std::string uncap(std::string_view s);
void uncap_in_place(std::string& s);

/// `s` with the first (FIRST) or every (EVERY) run of characters of `set` replaced by one copy
/// of `by`; pattern_error for an empty `set`.
std::string string_map(std::string_view s, const char_set& set, std::string_view by,
                       replace_type mode);
void string_map_in_place(std::string& s, const char_set& set, std::string_view by,
                         replace_type mode);

/// `s` with the first (FIRST) or every (EVERY) occurrence of `pattern` replaced by `by`. A slice
/// of `s` matches when its characters, translated by `mapping`, equal `pattern`; matches are
/// found left to right without overlap, and the text around them is kept untranslated. When
/// `pattern` equals `by`, `s` is returned unchanged. pattern_error for an empty `pattern`.
/// A name of its own, apart from the set form: a literal such as "-" must not silently pick one
/// meaning or the other.
std::string string_map_pattern(std::string_view s, std::string_view pattern, std::string_view by,
                               replace_type mode, const char_map& mapping = char_map());
void string_map_pattern_in_place(std::string& s, std::string_view pattern, std::string_view by,
                                 replace_type mode, const char_map& mapping = char_map());

// ------------------------------------------------------------------ lists of strings

/// A growable vector of strings, at most max_size of them. Failed operations leave it unchanged.
class ustr_vecs {
 public:
  static constexpr std::size_t max_size = 2147483647;

  ustr_vecs() = default;
  std::size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  /// Appends `s`; full_container_error when the vector is full.
  void append(std::string s);
  /// Appends the elements of `v` in order; full_container_error when they do not all fit.
  void append(const ustr_vecs& v);
  void append(ustr_vecs&& v);
  /// Element i, unchecked.
  const std::string& operator[](std::size_t i) const { return items_[i]; }
  /// Element i; index_error outside 0..size()-1.
  const std::string& at(std::size_t i) const;
  std::string& at(std::size_t i);
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }
  friend bool operator==(const ustr_vecs&, const ustr_vecs&) = default;

 private:
  void check_room(std::size_t more) const;
  std::vector<std::string> items_;
};

/// The tokens of `s`: its maximal runs of characters of `set`, in order. pattern_error for an
/// empty `set`.
ustr_vecs scan(std::string_view s, const char_set& set);
void scan(ustr_vecs& v, std::string_view s, const char_set& set);

/// `s` cut into pieces of `n` characters, the last one possibly shorter. argument_error for an
/// `n` below 1. (Not an overload of split: a character would convert to a piece length.)
ustr_vecs split_every(std::string_view s, std::ptrdiff_t n);
void split_every(ustr_vecs& v, std::string_view s, std::ptrdiff_t n);

/// The fields of `s` between runs of characters of `set` (a run at either end gives an empty
/// field there). An empty `set` makes every character a field.
ustr_vecs split(std::string_view s, const char_set& set);
void split(ustr_vecs& v, std::string_view s, const char_set& set);

/// The fields of `s` between occurrences of `sep`, matched as string_map matches a pattern;
/// adjacent occurrences give an empty field. An empty `sep` makes every character a field.
/// Fields are copied from `s` untranslated. (Named apart from split by a set, so that a literal
/// such as ",;" cannot silently mean a string where a set was meant, or the reverse.)
ustr_vecs split_at(std::string_view s, std::string_view sep, const char_map& mapping = char_map());
void split_at(ustr_vecs& v, std::string_view s, std::string_view sep,
              const char_map& mapping = char_map());

/// The elements of `v` in order with `sep` between each two; empty for an empty `v`.
std::string join(const ustr_vecs& v, std::string_view sep);

}  // namespace corvin::text

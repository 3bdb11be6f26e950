// Fuzzes the whole varnox run on arbitrary bytes: the first byte picks the input format, the
// statistics, the per-taxon table, the output form (text, TSV, JSON Lines), every quartet or a
// seeded sample, one or two threads and a delta plot; the rest is the input file. Besides "no
// crash", the outcome must be consistent: every block printed is whole, every TSV row has the
// header's fields, every JSON line parses, every plot is well-formed XML, exit status 0 only when
// every matrix was printed whole and nothing went to standard error, and a failure always says
// something.
#include "run.hpp"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t from = 0;
  while (from < text.size()) {
    const std::size_t lf = text.find('\n', from);
    check(lf != std::string::npos);  // every line written ends with its line end
    out.push_back(text.substr(from, lf - from));
    from = lf + 1;
  }
  return out;
}

const char* const quartet_labels[] = {
    "Quartets_examined: ", "Fraction_examined: ", "Sum_of_squares:    ", "Maximum_distance:  ",
    "Delta_value:       ", "Epsilon_value:     ", "Non_additivity:    ", "Additivity:        ",
    "Squared_R_Q_diff.: ", "Absolute_mean_Q:   ", "Rescaled_mean_Q:   ", "Q_per_sqrt_SS:     ",
    "Absolute_mean_R:   ", "Rescaled_mean_R:   ", "R_per_sqrt_SS:     "};
const char* const triplet_labels[] = {
    "Number_of_triplets:", "Sum_of_squares:    ", "Maximum_Distance:  ", "Non_hierarchicness:",
    "Non_metricity:     ", "Non_ultrametricity:", "Absolute_mean_M:   ", "Rescaled_mean_M:   ",
    "Absolute_mean_U:   ", "Rescaled_mean_U:   "};

bool starts_with(const std::string& s, const char* prefix) {
  return s.compare(0, std::strlen(prefix), prefix) == 0;
}

// Checks the block that starts at lines[i] and returns the index after it; a block that is cut
// short may only be the last thing printed (returns lines.size() then, with `whole` false).
std::size_t check_block(const std::vector<std::string>& l, std::size_t i, bool quartets,
                        bool per_taxon, bool& whole) {
  whole = false;
  const auto& labels =
      quartets ? std::vector<const char*>(std::begin(quartet_labels), std::end(quartet_labels))
               : std::vector<const char*>(std::begin(triplet_labels), std::end(triplet_labels));
  if (i == l.size()) return i;  // nothing of the block: the failure came first
  for (const char* label : labels) {
    check(i < l.size() && starts_with(l[i], label));  // never half a block
    ++i;
  }
  check(i < l.size() && l[i].empty());
  ++i;
  if (per_taxon) {
    check(i < l.size() && starts_with(l[i], "Taxon\t"));
    ++i;
    const std::size_t fields = quartets ? 7 : 6;
    while (i < l.size() && !l[i].empty()) {
      std::size_t tabs = 0;
      for (char c : l[i]) tabs += c == '\t';
      check(tabs >= fields);  // labels may hold tabs only in the tab-separated format
      ++i;
    }
    check(i < l.size());  // the empty line after the table
    ++i;
  }
  whole = true;
  return i;
}

// A position in a text being checked; every check failure aborts.
struct cursor {
  std::string_view text;
  std::size_t at = 0;
  bool more() const { return at < text.size(); }
  char peek() const { return more() ? text[at] : '\0'; }
  void expect(char c) {
    check(peek() == c);
    ++at;
  }
  void skip_blanks() {
    while (more() && (peek() == ' ' || peek() == '\n' || peek() == '\t' || peek() == '\r')) ++at;
  }
  // One UTF-8 character whose first byte is at `at` (not ASCII).
  void utf8() {
    const auto c = static_cast<unsigned char>(text[at]);
    const int length = c >= 0xc2 && c < 0xe0   ? 2
                       : c >= 0xe0 && c < 0xf0 ? 3
                       : c >= 0xf0 && c < 0xf5 ? 4
                                               : 0;
    check(length > 0 && at + static_cast<std::size_t>(length) <= text.size());
    for (int m = 1; m < length; ++m)
      check((static_cast<unsigned char>(text[at + static_cast<std::size_t>(m)]) & 0xc0) == 0x80);
    at += static_cast<std::size_t>(length);
  }
};

// JSON as RFC 8259 has it, strings in UTF-8.
void json_value(cursor& c);
void json_string(cursor& c) {
  c.expect('"');
  while (c.peek() != '"') {
    check(c.more());
    const auto u = static_cast<unsigned char>(c.peek());
    check(u >= 0x20);
    if (u >= 0x80) {
      c.utf8();
    } else if (c.peek() == '\\') {
      ++c.at;
      const char e = c.peek();
      ++c.at;
      if (e == 'u') {
        for (int k = 0; k < 4; ++k, ++c.at)
          check(std::isxdigit(static_cast<unsigned char>(c.peek())));
      } else {
        check(std::strchr("\"\\/bfnrt", e) != nullptr && e != '\0');
      }
    } else {
      ++c.at;
    }
  }
  ++c.at;
}
void json_number(cursor& c) {
  const auto digits = [&] {
    const std::size_t from = c.at;
    while (std::isdigit(static_cast<unsigned char>(c.peek()))) ++c.at;
    check(c.at > from);
  };
  if (c.peek() == '-') ++c.at;
  if (c.peek() == '0') {
    ++c.at;
  } else {
    digits();
  }
  if (c.peek() == '.') {
    ++c.at;
    digits();
  }
  if (c.peek() == 'e' || c.peek() == 'E') {
    ++c.at;
    if (c.peek() == '+' || c.peek() == '-') ++c.at;
    digits();
  }
}
void json_value(cursor& c) {
  c.skip_blanks();
  const char first = c.peek();
  if (first == '{' || first == '[') {
    const char close = first == '{' ? '}' : ']';
    ++c.at;
    c.skip_blanks();
    if (c.peek() == close) {
      ++c.at;
      return;
    }
    for (;;) {
      if (first == '{') {
        c.skip_blanks();
        json_string(c);
        c.skip_blanks();
        c.expect(':');
      }
      json_value(c);
      c.skip_blanks();
      if (c.peek() == ',') {
        ++c.at;
        continue;
      }
      c.expect(close);
      return;
    }
  }
  if (first == '"') return json_string(c);
  for (const char* word : {"null", "true", "false"})
    if (c.text.substr(c.at, std::strlen(word)) == word) {
      c.at += std::strlen(word);
      return;
    }
  json_number(c);
}
void check_json_line(std::string_view line) {
  cursor c{line};
  check(c.peek() == '{');
  json_value(c);
  check(!c.more());
}

// The fields of a TSV line: a field that starts with a quote runs to the closing quote, with
// doubled quotes inside.
std::size_t tsv_fields(std::string_view line) {
  std::size_t fields = 1;
  bool quoted = false;
  for (std::size_t k = 0; k < line.size(); ++k) {
    if (quoted) {
      if (line[k] == '"') {
        if (k + 1 < line.size() && line[k + 1] == '"') {
          ++k;
        } else {
          quoted = false;
          check(k + 1 == line.size() || line[k + 1] == '\t');
        }
      }
    } else if (line[k] == '\t') {
      ++fields;
    } else if (line[k] == '"') {
      check(k == 0 || line[k - 1] == '\t');
      quoted = true;
    }
  }
  check(!quoted);
  return fields;
}

// Well-formed XML of the kind the plot writer makes: a declaration, then elements with quoted
// attributes, character data with the five entities, balanced tags, UTF-8 without control
// characters.
void check_xml(std::string_view text) {
  const std::string_view head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  check(text.substr(0, head.size()) == head);
  cursor c{text, head.size()};
  std::vector<std::string_view> open;
  bool root_done = false;
  const auto name = [&] {
    const std::size_t from = c.at;
    while (std::isalnum(static_cast<unsigned char>(c.peek())) || c.peek() == '-' || c.peek() == ':')
      ++c.at;
    check(c.at > from);
    return c.text.substr(from, c.at - from);
  };
  const auto character = [&] {
    const auto u = static_cast<unsigned char>(c.peek());
    if (u >= 0x80) return c.utf8();
    check(u >= 0x20 || u == '\n' || u == '\t' || u == '\r');
    if (c.peek() == '&') {
      bool known = false;
      for (std::string_view e : {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;"})
        if (c.text.substr(c.at, e.size()) == e) {
          c.at += e.size();
          known = true;
        }
      check(known);
      return;
    }
    check(c.peek() != '<');
    ++c.at;
  };
  while (c.more()) {
    if (c.peek() != '<') {
      check(!open.empty() || c.peek() == '\n');
      character();
      continue;
    }
    ++c.at;
    if (c.peek() == '/') {
      ++c.at;
      check(!open.empty() && name() == open.back());
      open.pop_back();
      c.expect('>');
      root_done = open.empty();
      continue;
    }
    check(!root_done);
    const std::string_view element = name();
    for (;;) {
      c.skip_blanks();
      if (c.peek() == '/' || c.peek() == '>') break;
      name();
      c.expect('=');
      c.expect('"');
      while (c.peek() != '"') {
        check(c.more());
        character();
      }
      ++c.at;
    }
    if (c.peek() == '/') {
      ++c.at;
      c.expect('>');
      root_done = open.empty();
    } else {
      c.expect('>');
      open.push_back(element);
    }
  }
  check(open.empty() && root_done);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const int mode = data[0];
  static const char* const formats[] = {"-e", "-p", "-t"};
  const char* format = formats[mode % 3];
  const bool quartets = (mode / 3) % 2 == 0;
  const bool per_taxon = (mode / 6) % 2 == 1;
  static const char* const forms[] = {"--output=text", "--output=tsv", "--output=jsonl"};
  const int form = (mode / 12) % 3;
  const bool all = (mode / 36) % 2 == 1;
  const bool plot = (mode / 72) % 2 == 1;
  const bool two_threads = (mode / 144) % 2 == 1;

  const int fd = memfd_create("fuzz-input", 0);
  check(fd >= 0);
  check(write(fd, data + 1, size - 1) == static_cast<ssize_t>(size - 1));
  std::string path = "/proc/self/fd/" + std::to_string(fd);
  // A scratch directory for the plots, removed at exit (every plot in it is removed once read).
  static const struct scratch {
    std::string path;
    scratch() {
      char name[] = "/tmp/fuzz-varnox-XXXXXX";
      check(mkdtemp(name) != nullptr);
      path = name;
    }
    ~scratch() { rmdir(path.c_str()); }
  } plots;
  const std::string& plot_dir = plots.path;

  std::vector<std::string> args = {"varnox",
                                   format,
                                   quartets ? "-Q" : "-T",
                                   forms[form],
                                   two_threads ? "-j2" : "-j1",
                                   "--seed=" + std::to_string(mode),
                                   path};
  if (per_taxon) args.insert(args.begin() + 1, "-i");
  if (all) args.insert(args.begin() + 1, "--all");
  if (plot) args.insert(args.begin() + 1, "--plot=" + plot_dir + "/p");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());

  char* out_text = nullptr;
  char* err_text = nullptr;
  std::size_t out_size = 0, err_size = 0;
  std::FILE* out = open_memstream(&out_text, &out_size);
  std::FILE* err = open_memstream(&err_text, &err_size);
  const int status = varnox::run(argv, out, err);
  std::fclose(out);
  std::fclose(err);
  const std::string out_s(out_text, out_size), err_s(err_text, err_size);
  std::free(out_text);
  std::free(err_text);
  close(fd);

  check(status == 0 || status == 1);
  const auto l = lines(out_s);
  bool whole = true;
  if (form == 0) {
    check(!l.empty() && l[0] == "Filename:          " + path);
    std::size_t i = 1;
    while (i < l.size()) {
      check(whole);  // only the last block may be missing
      check(starts_with(l[i], "Matrix_number:     "));
      i = check_block(l, i + 1, quartets, per_taxon, whole);
    }
  } else if (form == 1) {
    check(!l.empty() && starts_with(l[0], "file\tmatrix\ttaxa\t"));
    for (const std::string& line : l) check(tsv_fields(line) == tsv_fields(l[0]));
  } else {
    for (const std::string& line : l) check_json_line(line);
  }
  // Every plot written, matrix by matrix, and none for triplets.
  for (int m = 1;; ++m) {
    const std::string file = plot_dir + "/p-" + std::to_string(m) + ".svg";
    std::ifstream in(file, std::ios::binary);
    if (!in) break;
    check(plot && quartets);
    std::ostringstream text;
    text << in.rdbuf();
    check_xml(text.str());
    std::remove(file.c_str());
  }
  if (status == 0) {
    check(whole && err_s.empty());
  } else {
    check(!err_s.empty());
  }
  return 0;
}

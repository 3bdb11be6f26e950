// Fuzzes the whole varnox run on arbitrary bytes: the first byte picks the input format, the
// statistics and the per-taxon table; the rest is the input file. Besides "no crash", the outcome
// must be consistent: every block printed is whole, exit status 0 only when every matrix was
// printed whole and nothing went to standard error, and a failure always says something.
#include "run.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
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
  const auto& labels = quartets ? std::vector<const char*>(std::begin(quartet_labels),
                                                           std::end(quartet_labels))
                                : std::vector<const char*>(std::begin(triplet_labels),
                                                           std::end(triplet_labels));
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const int mode = data[0];
  static const char* const formats[] = {"-e", "-p", "-t"};
  const char* format = formats[mode % 3];
  const bool quartets = (mode / 3) % 2 == 0;
  const bool per_taxon = (mode / 6) % 2 == 1;

  const int fd = memfd_create("fuzz-input", 0);
  check(fd >= 0);
  check(write(fd, data + 1, size - 1) == static_cast<ssize_t>(size - 1));
  std::string path = "/proc/self/fd/" + std::to_string(fd);

  std::vector<std::string> args = {"varnox", format, quartets ? "-Q" : "-T", path};
  if (per_taxon) args.insert(args.begin() + 1, "-i");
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
  check(!l.empty() && l[0] == "Filename:          " + path);
  bool whole = true;
  std::size_t i = 1;
  while (i < l.size()) {
    check(whole);  // only the last block may be missing
    check(starts_with(l[i], "Matrix_number:     "));
    i = check_block(l, i + 1, quartets, per_taxon, whole);
  }
  if (status == 0) {
    check(whole && err_s.empty());
  } else {
    check(!err_s.empty());
  }
  return 0;
}

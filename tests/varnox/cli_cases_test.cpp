// The end-to-end cases of tests/cli/<case>/: `args` (one argument per line), optional `stdin`,
// and the expected `stdout`, `exit` and `stderr` (exact) or `stderr_contains` (a part of it).
// Each case runs in a scratch copy of its directory, so nothing is written beside the cases.
#include "../support/program.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using corvin::testing::read_file;

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

TEST(CliCases, EachCasePrintsWhatItExpects) {
  std::vector<fs::path> cases;
  for (const auto& entry : fs::directory_iterator(CLI_CASES))
    if (entry.is_directory()) cases.push_back(entry.path());
  std::sort(cases.begin(), cases.end());
  ASSERT_FALSE(cases.empty());
  for (const fs::path& dir : cases) {
    SCOPED_TRACE(dir.filename().string());
    const corvin::testing::scratch s;
    fs::copy(dir, s.path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    const std::string input = fs::exists(dir / "stdin") ? read_file(dir / "stdin") : "";
    const auto o = s.run(VARNOX_BINARY, lines(read_file(dir / "args")), input);
    EXPECT_EQ(o.out, read_file(dir / "stdout"));
    EXPECT_EQ(o.status, std::stoi(read_file(dir / "exit")));
    if (fs::exists(dir / "stderr")) {
      EXPECT_EQ(o.err, read_file(dir / "stderr"));
    } else if (fs::exists(dir / "stderr_contains")) {
      std::string part = read_file(dir / "stderr_contains");
      part.erase(part.find_last_not_of(" \n") + 1);
      EXPECT_NE(o.err.find(part), std::string::npos) << o.err;
    }
  }
}

}  // namespace

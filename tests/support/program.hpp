// The built programs run as a user runs them: in a scratch directory, through the shell, with
// their standard output, standard error and exit status captured.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace corvin::testing {

namespace fs = std::filesystem;

struct outcome {
  std::string out, err;
  int status;  // the exit status; -1 when the program did not exit (a signal)
};

inline std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

/// `s` as one shell word.
inline std::string shell_quoted(const std::string& s) {
  std::string q = "'";
  for (const char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

/// A scratch directory, removed with its contents when the object goes.
class scratch {
 public:
  scratch() {
    std::string name = (fs::temp_directory_path() / "corvin-test-XXXXXX").string();
    if (!mkdtemp(name.data())) throw std::runtime_error("cannot make a scratch directory");
    dir_ = name;
  }
  ~scratch() { fs::remove_all(dir_); }
  scratch(const scratch&) = delete;
  scratch& operator=(const scratch&) = delete;

  const fs::path& path() const { return dir_; }
  /// Writes `text` to the file `name` of the directory; its path.
  std::string write(const std::string& name, const std::string& text) const {
    std::ofstream(dir_ / name, std::ios::binary) << text;
    return (dir_ / name).string();
  }
  /// Runs the shell command line `command` in the directory. With `merged`, standard error goes
  /// to `out` too; with `out_path`, standard output goes there and `out` stays empty.
  outcome shell(const std::string& command, bool merged = false,
                const std::string& out_path = "") const {
    const fs::path out = out_path.empty() ? dir_ / ".stdout" : fs::path(out_path);
    const std::string line = "cd " + shell_quoted(dir_.string()) + " && (" + command + ") >" +
                             shell_quoted(out.string()) +
                             (merged ? " 2>&1" : " 2>" + shell_quoted((dir_ / ".stderr").string()));
    const int raw = std::system(line.c_str());
    return {out_path.empty() ? read_file(out) : "", merged ? "" : read_file(dir_ / ".stderr"),
            WIFEXITED(raw) ? WEXITSTATUS(raw) : -1};
  }
  /// Runs `binary` with `args`, each passed as one word, `input` on standard input.
  outcome run(const std::string& binary, const std::vector<std::string>& args,
              const std::string& input = "", const std::string& out_path = "") const {
    return shell(command_line(binary, args) + " <" + shell_quoted(write(".stdin", input)), false,
                 out_path);
  }
  /// `binary` and `args` as one shell command line, each a word of its own.
  static std::string command_line(const std::string& binary, const std::vector<std::string>& args) {
    std::string command = shell_quoted(binary);
    for (const std::string& a : args) command += " " + shell_quoted(a);
    return command;
  }

 private:
  fs::path dir_;
};

}  // namespace corvin::testing

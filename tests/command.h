// Running the built getmnem without a terminal, and reading what it said.
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/subprocess.h"

namespace testing_support {

// The environment of every run: a fixed zone, the C locale.
inline const std::vector<std::string> kEnv = {"TZ=UTC0", "LC_ALL=C"};

// getmnem ARGS..., with `input` as standard input.
Result Getmnem(std::vector<std::string> args, std::string_view input = {}, Stdout out = Stdout::kPipe,
               const std::vector<std::string>& env = kEnv);

// getmnem --stdin, started with `in` as standard input, `out` as standard
// output (or /dev/null), standard error /dev/null, and `env`; as `user`
// when set. Returns its pid.
pid_t StartStdinForm(const std::string& binary, int in, int out = kDevNull, std::optional<uid_t> user = std::nullopt,
                     const std::vector<std::string>& env = {});

struct LogLine {
  std::tm stamp{};
  std::string message;
};

// Parses exactly one log line: "YYYY/MM/DD HH:MM:SS ", the message, "\n".
std::optional<LogLine> ParseLogLine(const std::string& text);

// Splits standard error into its log lines' messages, checking the shape
// of each: a line that is no log line comes as "not a log line: ...".
std::vector<std::string> Messages(const std::string& err);

inline constexpr std::string_view kNotTextWarning =
    "Warning: the mnemonic is not text, as a wrong pass phrase gives; check the pass phrase";

// A file that holds `content` for as long as it lives, named by a path that
// the child can open: /dev/fd/N of a descriptor it inherits.
class PassFile {
 public:
  explicit PassFile(std::string_view content);
  ~PassFile();
  PassFile(const PassFile&) = delete;
  PassFile& operator=(const PassFile&) = delete;
  PassFile(PassFile&&) = delete;
  PassFile& operator=(PassFile&&) = delete;
  // The option, rewound so that each run reads it from the start.
  [[nodiscard]] std::string Option() const;
  // The path the option names.
  [[nodiscard]] std::string Path() const { return "/dev/fd/" + std::to_string(fd_); }

 private:
  int fd_;
};

}  // namespace testing_support

// Starting a child process for a test: the one way every test launches
// the built command (or a wrapper such as prlimit around it).
#pragma once

#include <sys/types.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

// What a child's standard descriptor 0, 1 or 2 is, when not a descriptor
// of the test's own.
inline constexpr int kDevNull = -1;  // /dev/null
inline constexpr int kNoDescriptor = -2;  // none at all: closed
inline constexpr int kInherit = -3;  // as the test process has it

// A child: its program and arguments, exactly `env` as its environment,
// its standard descriptors, SIGPIPE at its default action.
struct Child {
  std::vector<std::string> argv{};  // argv[0] is the program path
  std::vector<std::string> env{};
  std::array<int, 3> fds{kDevNull, kDevNull, kDevNull};
  std::optional<uid_t> user{};  // run as this user (and its group of the same number)
  bool new_session = true;    // no controlling terminal: nothing may wait on the developer's tty
};

// In a child just forked: sets it up as `child` says and runs it; exits
// with 127 when the program cannot be run, 126 when the user cannot be set.
[[noreturn]] void Exec(const Child& child);

// Forks and runs `child`; returns its pid.
pid_t Start(const Child& child);

// Where a run's standard output goes.
enum class Stdout {
  kPipe,        // captured into Result::out
  kDevFull,     // /dev/full: every write fails with ENOSPC
  kClosed,      // no descriptor 1 at all
  kBrokenPipe,  // a pipe whose read end is already closed
};

struct Result {
  std::string out;
  std::string err;
  int exit_status = -1;  // set when the child exited
  int signal = 0;        // set when a signal ended it
};

// Runs `argv` with exactly `env` as its environment, `input` as all of its
// standard input (a file of its own), and no controlling terminal, and
// collects what it wrote.
Result Run(const std::vector<std::string>& argv, const std::vector<std::string>& env,
           Stdout out_mode = Stdout::kPipe, std::string_view input = {});

// The whole of a file.
std::string ReadFile(const std::string& path);

// Waits, 5 s at most, until the child `pid` is in system call `number` (on
// x86-64, 0 is read and 7 poll). Returns whether it got there; sets
// `ended` to its wait status when it ended first.
bool WaitForSystemCall(pid_t pid, std::string_view number, std::optional<int>* ended = nullptr);

}  // namespace testing_support

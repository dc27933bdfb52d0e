// Runs the built command as a child process and collects what it did.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

// Where the child's standard output goes.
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

// Runs `argv` (argv[0] is the program path) with exactly `env` as its
// environment, `input` as all of its standard input (a file of its own),
// SIGPIPE at its default, and no controlling terminal.
Result Run(const std::vector<std::string>& argv, const std::vector<std::string>& env,
           Stdout out_mode = Stdout::kPipe, std::string_view input = {});

}  // namespace testing_support

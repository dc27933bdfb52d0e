// Reading a pass phrase from the controlling terminal with echo off.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace getmnem {

enum class TerminalError {
  kNoTerminal,   // the process has no controlling terminal
  kEndOfFile,    // end of file before a complete line
  kReadFailed,   // the terminal could not be read or set up
  kInterrupted,  // a signal ended the prompt and did not end the process
};

// Opens /dev/tty, writes `prompt` there, reads one line with echo off and
// returns it without its line feed. Standard input is never touched.
//
// The terminal's settings are restored on every path. A SIGINT, SIGTERM,
// SIGHUP or SIGQUIT at the prompt restores them and then takes its usual
// effect; a stop (SIGTSTP, SIGTTIN, SIGTTOU) restores them before the
// process stops, and the prompt starts over when it resumes. Partial input
// is wiped; the returned line is the caller's to wipe.
std::expected<std::string, TerminalError> ReadPassPhrase(std::string_view prompt);

}  // namespace getmnem

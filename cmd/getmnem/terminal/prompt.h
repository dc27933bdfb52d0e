// Reading one line from a terminal: the pass phrase with echo off, or a
// text with echo on.
#pragma once

#include <cstddef>
#include <expected>
#include <string_view>

#include "cmd/getmnem/terminal/prompt_session.h"
#include "utils/secret.h"

namespace getmnem {

// The controlling terminal, opened for the prompts of one run.
class Terminal {
 public:
  // Opens /dev/tty; false from ok() when the process has none.
  Terminal() noexcept;
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;
  Terminal(Terminal&&) = delete;
  Terminal& operator=(Terminal&&) = delete;

  [[nodiscard]] bool ok() const noexcept { return fd_ >= 0; }
  [[nodiscard]] int fd() const noexcept { return fd_; }
  // Whether `fd` is this same terminal.
  [[nodiscard]] bool Is(int fd) const noexcept;

 private:
  int fd_;
};

// Writes `prompt` to the terminal `fd` and reads one line there, returned
// without its end (a line feed or a carriage return). Standard input is
// never touched unless it is `fd`.
//
// For the prompt the terminal is put in a known mode: canonical input with
// the usual line editing, signals from the keyboard, CR read as a line end,
// one character at least per read, echo as asked. Afterwards the exact mode
// it was in is put back, on every path.
//
// Signals: one whose default ends the process, arriving at any point of
// the prompt, the restoring of the mode included, takes its usual effect
// once the mode is back. A stop (^Z, or touching the terminal from the
// background) puts the mode back first and stops the process; once it is
// continued in the foreground the prompt starts over, or, when the line was
// already complete, the line is returned. Signals the process ignores stay
// ignored.
//
// Partial input is wiped; the line is read into a Secret.
std::expected<utils::Secret, PromptError> ReadTerminalLine(int fd, std::string_view prompt, Echo echo);

// Writes `prompt` to the terminal `fd` and reads lines there, up to an
// empty line or end of file (^D at the start of a line; a ^D within a line
// hands over that part of it, as the terminal does). Returns them with a
// line feed after each, as they would stand in a file, kInputLimit bytes
// at most, however long a line. The terminal hands over each byte as it
// comes and the prompt edits and echoes the line itself (LineEditor), so
// that the marks of a bracketed paste and the escape sequences of keys
// are taken out before anything reaches the screen. Modes, signals and
// stops as for ReadTerminalLine; after a stop the lines entered are kept,
// the prompt says how many and shows the line begun again, and goes on. A
// pasted CR LF is one line end.
std::expected<utils::Secret, PromptError> ReadTerminalText(int fd, std::string_view prompt);

}  // namespace getmnem


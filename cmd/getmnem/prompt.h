// Reading one line from a terminal: the pass phrase with echo off, or a
// text with echo on.
#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <string_view>

#include "utils/secret.h"

namespace getmnem {

class SignalGuard;

enum class PromptError {
  kEndOfFile,    // end of file before a complete line
  kTooLong,      // the line reached kTerminalLineLimit and may have been cut
  kReadFailed,   // the terminal could not be read or set up
  kInterrupted,  // a signal ended the prompt and did not end the process
  kNoText,       // ReadTerminalText: an empty line or end of file before any text
  kTooLarge,     // ReadTerminalText: more than kInputLimit bytes
  kHangUp,       // the terminal went away
  kResized,      // WaitForEnter: the window became too small for what is shown
};

enum class Echo { kOff, kOn };

// A terminal keeps at most this many characters of a line and drops the
// rest, so a line this long may have been cut: it is refused, never used.
inline constexpr std::size_t kTerminalLineLimit = 4095;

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

// Writes `prompt` to the terminal `fd` and reads lines there, echo on, up
// to an empty line or end of file (^D at the start of a line; a ^D within
// a line hands over that part of it, as the terminal does). Returns them
// with a line feed after each, as they would stand in a file. Each line has
// the limit of ReadTerminalLine, the whole kInputLimit. Modes, signals and
// stops as for ReadTerminalLine; after a stop the lines entered are kept
// and the prompt, saying how many, goes on. A pasted CR LF is one line
// end, and bracketed-paste markers are dropped, here as in ReadTerminalLine.
std::expected<utils::Secret, PromptError> ReadTerminalText(int fd, std::string_view prompt);

// A screen shown on the terminal while a prompt waits. `show` writes it,
// and is called again after each stop once the process is back in the
// foreground; `hide` takes it away on every way out, before the terminal's
// mode is put back and before any signal takes effect, with `for_good`
// false when the process is about to stop. Both write through
// SignalGuard::WithStopsOpen.
using ShowScreen = std::function<void(SignalGuard&)>;
using HideScreen = std::function<void(SignalGuard&, bool for_good)>;

// What to do when the window's size changes while the screen is shown:
// true when it was drawn again to fit, false when it no longer fits.
using ResizeScreen = std::function<bool(SignalGuard&)>;

// Whether a line the operator typed ends the wait.
using EndsWait = std::function<bool(std::string_view typed)>;

// Shows `show`'s screen and waits, echo off, for the operator to press
// Enter (or ^D) on the terminal `fd` with a line that `ends` takes. Modes,
// signals and stops as for ReadTerminalLine; a change of window size calls
// `resized`, and ends the wait with kResized when that says it cannot be
// followed. Returns what ended the wait other than a key, if anything.
std::optional<PromptError> WaitForEnter(int fd, const ShowScreen& show, const HideScreen& hide,
                                        const ResizeScreen& resized, const EndsWait& ends);

}  // namespace getmnem


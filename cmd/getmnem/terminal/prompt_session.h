// One prompt on the terminal: its mode set and put back, the signals held
// until then, and lines read under that guard. The prompts and the display
// each build on it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>

#include "utils/secret.h"

namespace getmnem {

class SignalGuard;

// Why a prompt gave no line: what happened, and for a system call that
// failed, its errno, so that each failure is told apart from the others.
struct PromptError {
  enum Kind : std::uint8_t {
    kEndOfFile,    // end of file before a complete line
    kTooLong,      // the line reached kTerminalLineLimit and may have been cut
    kReadFailed,   // the terminal could not be read or set up (`error` says why)
    kInterrupted,  // a signal ended the prompt and did not end the process
    kNoText,       // ReadTerminalText: an empty line or end of file before any text
    kTooLarge,     // ReadTerminalText: more than kInputLimit bytes
    kHangUp,       // the terminal went away
    kResized,      // WaitForEnter: the window became too small for what is shown
  };
  // A kind alone is an error: `return PromptError::kHangUp;`.
  // cppcheck-suppress noExplicitConstructor
  constexpr PromptError(Kind what, int err = 0) noexcept  // NOLINT(google-explicit-constructor,hicpp-explicit-conversions)
      : kind(what), error(err) {}
  Kind kind;
  int error;  // the errno of kReadFailed, else 0
  friend constexpr bool operator==(const PromptError& a, Kind b) noexcept { return a.kind == b; }
};

// How a prompt reads the terminal.
enum class Echo {
  kOff,   // a line, with the terminal's own editing, nothing echoed; input typed ahead thrown away
  kOn,    // a line, with the terminal's own editing and echo
  kKeys,  // each byte as it comes, nothing echoed; input typed ahead thrown away
  kOwn,   // each byte as it comes, for a reader that edits and echoes the line itself; input typed ahead kept
};

// A terminal keeps at most this many characters of a line and drops the
// rest, so a line this long may have been cut: it is refused, never used.
inline constexpr std::size_t kTerminalLineLimit = 4095;

// What a prompt shows on the terminal, how it reads, and how it takes away
// what it showed: `show` is called again after each stop once the process
// is back in the foreground; `hide` on every way out, before the mode is
// put back and before any signal takes effect, with `for_good` false when
// the process is about to stop. Both write through
// SignalGuard::WithStopsOpen. `read` starts from nothing each time it is
// called, and returns what stopped the input short, if anything.
using ShowScreen = std::function<void(SignalGuard&)>;
using HideScreen = std::function<void(SignalGuard&, bool for_good)>;
using ReadInput = std::function<std::optional<PromptError>(SignalGuard&)>;

// One prompt on the terminal `fd`: puts the terminal in the prompt's mode
// (signals from the keyboard, CR read as a line end, one character at
// least per read; canonical input with the usual line editing and echo as
// asked, or with kKeys and kOwn each byte as it comes, unechoed),
// then shows, reads and hides, then puts the exact mode from before back,
// on every path. A signal whose default ends the process takes its usual
// effect once the mode is back. A stop (^Z, or touching the terminal from
// the background) puts the mode back first and stops the process; once it
// is continued in the foreground the prompt starts over. Returns what
// stopped the input short, if anything.
std::optional<PromptError> RunPrompt(int fd, Echo echo, const ShowScreen& show, const ReadInput& read,
                                     const HideScreen& hide);

// Waits for input on the terminal `fd` and reads what is there, at most
// `room` bytes, into `into`: how many, 0 at end of file. A caught signal is
// kInterrupted, a hang-up kHangUp, and a change of window size kResized
// when `report_resize` says so.
std::expected<std::size_t, PromptError> ReadSome(int fd, char* into, std::size_t room, SignalGuard& signals,
                                                 bool report_resize = false) noexcept;

// Reads up to the end of a line into `line` (kTerminalLineLimit + 1 bytes),
// setting `length` to the characters before it. Returns what stopped it
// short, if anything; a caught signal is kInterrupted, and a change of
// window size kResized when `report_resize` says so.
std::optional<PromptError> ReadLine(int fd, utils::Secret& line, std::size_t& length, SignalGuard& signals,
                                   bool report_resize = false) noexcept;

// A Secret of one terminal line's room, all of it in use.
utils::Secret LineRoom();

// Whether more input waits on the terminal `fd`, or arrives within a
// moment: a paste's next line does, a person's second Enter has none
// after it.
bool MoreWaiting(int fd, SignalGuard& signals) noexcept;

// Reads and drops all the terminal holds of its input once a prompt has
// its line, before the terminal is given back: what a paste left after
// the line taken, whatever it holds (an end marker of its own, then a
// command for the shell). After a paste (`pasted`) a pause of a moment
// ends it, as a slow link pastes; what is left of a line with no end yet
// goes with the flush after. A signal stops it, to take its effect.
void DrainInput(int fd, SignalGuard& signals, bool pasted);

}  // namespace getmnem

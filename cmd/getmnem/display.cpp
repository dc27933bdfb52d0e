#include "cmd/getmnem/display.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>

#include "cmd/getmnem/layout.h"
#include "cmd/getmnem/output.h"
#include "cmd/getmnem/prompt_session.h"
#include "cmd/getmnem/signal_guard.h"

namespace getmnem {
namespace {

constexpr std::string_view kEnterAlternateScreen = "\x1b[?1049h";
constexpr std::string_view kLeaveAlternateScreen = "\x1b[?1049l";
constexpr std::string_view kHome = "\x1b[H";
constexpr std::string_view kEraseLine = "\x1b[2K";
constexpr std::string_view kAsk = "Write the mnemonic down, then press Enter to clear it from the screen.";
// What every draw puts the terminal in first: auto-wrap on, no scroll
// region, default attributes. An earlier program may have left any of them.
constexpr std::string_view kSetUp = "\x1b[?7h\x1b[r\x1b[0m";
constexpr std::string_view kCleared = "getmnem: the mnemonic was shown, and cleared from the screen.\n";

std::string MoveTo(unsigned short row) { return "\x1b[" + std::to_string(row) + ";1H"; }

// Every row of `window` overwritten with blanks, then erased, then the
// cursor home: a terminal without an alternate screen that copies erased
// lines into its history then copies blanks. Each row is erased on its own,
// not by clearing the screen, which some terminals copy into their history.
std::string EraseRows(const winsize& window) {
  const std::string blank(window.ws_col > 1 ? window.ws_col - 1U : 0U, ' ');
  std::string erase;
  for (unsigned short row = 1; row <= window.ws_row; ++row) {
    erase.append(MoveTo(row)).append(blank).append(kEraseLine);
  }
  return erase.append(kHome);
}

// What to do when the window's size changes while the screen is shown:
// true when it was drawn again (to fit, or as the request to enlarge),
// false when the size cannot be read and the wait must end.
using ResizeScreen = std::function<bool(SignalGuard&)>;
// Whether a line the operator typed ends the wait.
using EndsWait = std::function<bool(std::string_view typed)>;

// Shows `show`'s screen and waits, echo off, for the operator to press
// Enter (or ^D) on the terminal `fd` with a line that `ends` takes. Modes,
// signals and stops as for any prompt; a change of window size calls
// `resized`, and ends the wait with kResized when that says it cannot be
// followed. Returns what ended the wait other than a key, if anything.
std::optional<PromptError> WaitForEnter(int fd, const ShowScreen& show, const HideScreen& hide,
                                        const ResizeScreen& resized, const EndsWait& ends) {
  utils::Secret line = LineRoom();
  const auto read = [&](SignalGuard& signals) -> std::optional<PromptError> {
    for (;;) {
      std::size_t length = 0;
      auto error = ReadLine(fd, line, length, signals, true);
      while (error == PromptError::kResized && resized(signals)) error = ReadLine(fd, line, length, signals, true);
      // Whatever was typed, end of file or a long line included, is the
      // operator's word that the screen may go, if `ends` takes it.
      if (error == PromptError::kEndOfFile || error == PromptError::kTooLong) error.reset();
      if (error) return error;
      const bool done = ends(line.view().substr(0, length));
      explicit_bzero(line.data(), line.size());
      if (done) return std::nullopt;
    }
  };
  return RunPrompt(fd, Echo::kOff, show, read, hide);
}

bool CanClear() {
  const char* term = std::getenv("TERM");
  return term != nullptr && *term != '\0' && std::string_view(term) != "dumb";
}

}  // namespace

Display ShowAndClear(int fd, std::string_view mnemonic, const Notes& notes, bool phrase, std::string_view garbled) {
  if (!CanClear()) {
    LogWarning("TERM is unset or dumb, so the screen cannot be cleared: the mnemonic stays on it");
    return Display::kNotShown;
  }
  winsize window{};
  if (ioctl(fd, TIOCGWINSZ, &window) != 0 || window.ws_row == 0 || window.ws_col == 0) {
    LogWarning("the window's size is unknown, so the mnemonic does not fit the window: it is printed as it is and "
               "stays on the screen");
    return Display::kNotShown;
  }

  bool failed = false;  // a write the terminal did not take
  const auto write = [fd, &failed](SignalGuard& signals, std::string_view data) {
    if (!signals.Write(fd, data)) failed = true;
  };
  // The rows of the window as drawn on, erased: made before anything is
  // drawn, so that the screen drawn on starts blank, every row the mnemonic
  // was on is cleared, and clearing needs no memory (when memory has run
  // out, or in a fault's handler).
  std::string erase;
  bool shown = false;    // the mnemonic, at least once
  bool drawn = false;    // something on the alternate screen now
  bool showing = false;  // the mnemonic on the screen now (else the request to enlarge)
  bool ever_drawn = false;
  bool gave_up = false;
  const auto show = [&](SignalGuard& signals) {
    // Never drawn from the background, nor once the process is to end (a
    // stopped job the shell ended).
    if (!signals.AwaitForeground(fd)) return;
    // Measured at every draw: the window may have changed during a stop,
    // when no SIGWINCH comes.
    (void)ioctl(fd, TIOCGWINSZ, &window);
    erase = EraseRows(window);
    signals.SetClear(erase + std::string(kLeaveAlternateScreen));
    const Screen screen = Lay(mnemonic, phrase, garbled, notes, kAsk, {window.ws_row, window.ws_col});
    drawn = true;
    ever_drawn = true;
    showing = screen.fits;
    shown = shown || screen.fits;
    write(signals, kEnterAlternateScreen);
    write(signals, kSetUp);
    write(signals, erase);
    if (screen.fits) {
      write(signals, screen.frame);
      return;
    }
    write(signals, "Enlarge the window to at least " + std::to_string(screen.needed.rows) + " rows and " +
                       std::to_string(screen.needed.columns) +
                       " columns to show the mnemonic, or type q and press Enter to give up.");
  };
  // Nothing here allocates.
  const auto hide = [&](SignalGuard& signals, bool for_good) {
    if (!drawn) return;
    drawn = false;
    showing = false;
    signals.SetClear({});
    write(signals, erase);
    write(signals, kLeaveAlternateScreen);
    if (for_good && shown) write(signals, kCleared);
  };
  // A window that changes while waiting: the rows of the old window are
  // erased, and the mnemonic drawn again when it fits, else the request.
  const auto resized = [&](SignalGuard& signals) {
    winsize now{};
    if (ioctl(fd, TIOCGWINSZ, &now) != 0) return false;
    write(signals, erase);
    show(signals);
    return true;
  };
  // Enter once the mnemonic is shown; q while the request to enlarge is.
  const auto ends = [&](std::string_view typed) {
    if (showing) return true;
    gave_up = typed == "q" || typed == "Q";
    return gave_up;
  };
  const auto error = WaitForEnter(fd, show, hide, resized, ends);
  if (!ever_drawn && error != PromptError::kInterrupted) {
    LogWarning("the terminal could not be set up to clear the screen: the mnemonic stays on it");
    return Display::kNotShown;
  }
  // A terminal that went away cannot be known to be clear.
  if (failed || error == PromptError::kHangUp) return Display::kNotCleared;
  if (gave_up) return shown ? Display::kWindowShrank : Display::kGaveUp;
  if (error == PromptError::kResized) return Display::kWindowShrank;
  return error ? Display::kClearedEarly : Display::kShownAndCleared;
}

}  // namespace getmnem

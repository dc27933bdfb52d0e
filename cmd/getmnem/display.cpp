#include "cmd/getmnem/display.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <cstring>
#include <functional>
#include <optional>
#include <string>

#include "cmd/getmnem/layout.h"
#include "cmd/getmnem/output.h"
#include "cmd/getmnem/prompt_session.h"
#include "cmd/getmnem/signal_guard.h"
#include "cmd/getmnem/terminal_reports.h"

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
constexpr std::string_view kClearedMaybeInHistory =
    "getmnem: the mnemonic was shown, and cleared from the screen; but the terminal did not confirm an alternate "
    "screen, and the screen changed while it was shown, so the mnemonic may have reached the terminal's history.\n";

// The reports asked of the terminal: whether its alternate screen is on
// (which tmux and GNU screen never answer, whether it is on or off), and
// where its cursor is. A terminal that answers at all answers at once; one
// that never does costs this long each time.
constexpr std::string_view kAskAlternateScreen = "\x1b[?1049$p";
constexpr std::string_view kAskCursor = "\x1b[6n";
constexpr long kReportNanos = 200'000'000;

long NanosSince(const timespec& start) noexcept {
  timespec now{};
  (void)clock_gettime(CLOCK_MONOTONIC, &now);
  return ((now.tv_sec - start.tv_sec) * 1'000'000'000L) + (now.tv_nsec - start.tv_nsec);
}

// Asks the terminal `fd` where its cursor is (and, with `mode`, whether its
// alternate screen is on) and reads the answers, kReportNanos at most, out
// of canonical mode for that time so that they need no line end. Signals
// stay blocked meanwhile and are taken by the wait after. Allocates nothing.
TerminalReports Ask(int fd, SignalGuard& signals, bool mode) noexcept {
  termios before{};
  if (tcgetattr(fd, &before) != 0) return {};
  termios raw = before;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON);
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  if (signals.WithStopsOpen([&] { return tcsetattr(fd, TCSANOW, &raw); }) != 0) return {};
  if (mode) (void)signals.Write(fd, kAskAlternateScreen);
  (void)signals.Write(fd, kAskCursor);
  std::array<char, 256> got{};
  std::size_t length = 0;
  TerminalReports reports;
  timespec start{};
  (void)clock_gettime(CLOCK_MONOTONIC, &start);
  while (length < got.size()) {
    const long elapsed = NanosSince(start);
    if (elapsed >= kReportNanos) break;
    const timespec left{0, kReportNanos - elapsed};
    pollfd p{fd, POLLIN, 0};
    const int ready = ppoll(&p, 1, &left, nullptr);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    const ssize_t n = read(fd, got.data() + length, got.size() - length);
    if (n <= 0) break;
    length += static_cast<std::size_t>(n);
    reports = ParseReports({got.data(), length});
    if (reports.cursor) break;  // the cursor's report is asked last, so comes last
  }
  (void)signals.WithStopsOpen([&] { return tcsetattr(fd, TCSANOW, &before); });
  return reports;
}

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
// Enter (or ^D) on the terminal `fd` with a line that `ends` takes, or
// until `entered` holds (Enter read by `show` itself). Modes, signals and
// stops as for any prompt; a change of window size calls `resized`, and
// ends the wait with kResized when that says it cannot be followed.
// Returns what ended the wait other than a key, if anything.
std::optional<PromptError> WaitForEnter(int fd, const ShowScreen& show, const HideScreen& hide,
                                        const ResizeScreen& resized, const EndsWait& ends, const bool& entered) {
  utils::Secret line = LineRoom();
  const auto read = [&](SignalGuard& signals) -> std::optional<PromptError> {
    for (;;) {
      if (entered) return std::nullopt;
      std::size_t length = 0;
      auto error = ReadLine(fd, line, length, signals, true);
      while (error == PromptError::kResized && resized(signals)) {
        if (entered) return std::nullopt;  // pressed while it was drawn again
        error = ReadLine(fd, line, length, signals, true);
      }
      // Whatever was typed, end of file or a long line included, is the
      // operator's word that the screen may go, if `ends` takes it.
      if (error == PromptError::kEndOfFile || error == PromptError::kTooLong) error.reset();
      if (error) return error;
      const bool done = ends(line.view().substr(0, length));
      explicit_bzero(line.data(), line.size());
      if (done) {
        // Nothing typed or pasted after the Enter is left for the shell.
        DrainInput(fd, signals, false);
        return std::nullopt;
      }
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
  // Whether the mnemonic may have scrolled into the terminal's history: the
  // terminal never confirmed an alternate screen, and the window changed
  // while it was shown, or the cursor moved from where the draw left it
  // (another program wrote, the screen scrolled).
  std::optional<bool> alternate_screen;  // as the terminal reported it
  std::optional<CursorPosition> drawn_cursor;
  bool changed_while_shown = false;
  bool entered = false;  // Enter, read among the terminal's reports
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
      write(signals, screen.frame.view());
      const TerminalReports reports = Ask(fd, signals, !alternate_screen.has_value());
      if (reports.alternate_screen) alternate_screen = reports.alternate_screen;
      drawn_cursor = reports.cursor;
      entered = entered || reports.line_end;
      return;
    }
    const std::string rows = std::to_string(screen.needed.rows);
    const std::string columns = std::to_string(screen.needed.columns);
    // Broken at spaces to the window's width; a window too small for it
    // gets it short, so that its first words never scroll away.
    const Window now{window.ws_row, window.ws_col};
    std::string request = LayMessage("Enlarge the window to at least " + rows + " rows and " + columns +
                                         " columns to show the mnemonic, or type q and press Enter to give up.",
                                     now);
    if (request.empty()) request = LayMessage("Enlarge to " + rows + "x" + columns + " (q Enter: give up)", now);
    if (request.empty()) request = "Enlarge to " + rows + "x" + columns + " (q Enter: give up)";
    write(signals, request);
  };
  // Nothing here allocates.
  const auto hide = [&](SignalGuard& signals, bool for_good) {
    if (!drawn) return;
    // Where the cursor is now, unless the alternate screen is confirmed or
    // the process is about to end (no time is lost then).
    if (for_good && showing && alternate_screen != true && !signals.EndingPending()) {
      const TerminalReports now = Ask(fd, signals, false);
      if (drawn_cursor && now.cursor != drawn_cursor) changed_while_shown = true;
    }
    drawn = false;
    showing = false;
    signals.SetClear({});
    write(signals, erase);
    write(signals, kLeaveAlternateScreen);
    const bool maybe_in_history = changed_while_shown && alternate_screen != true;
    // Said only when the clearing was written whole: a failed write leaves
    // the screen unknown, and the run says so instead.
    if (for_good && shown && !failed) write(signals, maybe_in_history ? kClearedMaybeInHistory : kCleared);
  };
  // A window that changes while waiting: the rows of the old window are
  // erased, and the mnemonic drawn again when it fits, else the request.
  const auto resized = [&](SignalGuard& signals) {
    winsize now{};
    if (ioctl(fd, TIOCGWINSZ, &now) != 0) return false;
    if (showing) changed_while_shown = true;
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
  const auto error = WaitForEnter(fd, show, hide, resized, ends, entered);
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

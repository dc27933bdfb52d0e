#include "cmd/getmnem/terminal/display.h"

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
#include <utility>
#include <vector>

#include "cmd/getmnem/io/output.h"
#include "cmd/getmnem/terminal/layout.h"
#include "cmd/getmnem/terminal/line_editor.h"
#include "cmd/getmnem/terminal/prompt_session.h"
#include "cmd/getmnem/terminal/signal_guard.h"
#include "cmd/getmnem/terminal/terminal_reports.h"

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
// Whether a key ends the wait; it may draw the screen anew.
using TakeKey = std::function<bool(SignalGuard&, unsigned char key)>;

// Shows `show`'s screen and waits, echo off, for the keys the operator
// presses on the terminal `fd`, each handed to `take` as it comes, until
// it says the wait is over; keys read among the terminal's reports
// (`pending`, added to by a draw) are handed over first. Modes, signals
// and stops as for any prompt; a change of window size calls `resized`,
// and ends the wait with kResized when that says it cannot be followed.
// Returns what ended the wait other than a key, if anything.
std::optional<PromptError> WaitForKeys(int fd, const ShowScreen& show, const HideScreen& hide,
                                       const ResizeScreen& resized, const TakeKey& take, std::string& pending) {
  std::array<char, 256> keys{};
  const auto read = [&](SignalGuard& signals) -> std::optional<PromptError> {
    const auto done = [&] {
      explicit_bzero(keys.data(), keys.size());
      // Nothing typed or pasted after the last key is left for the shell.
      DrainInput(fd, signals, false);
      return std::nullopt;
    };
    for (;;) {
      while (!pending.empty()) {
        const std::string earlier = std::exchange(pending, {});
        for (const char key : earlier) {
          if (take(signals, static_cast<unsigned char>(key))) return done();
        }
      }
      const auto n = ReadSome(fd, keys.data(), keys.size(), signals, true);
      if (!n && n.error() == PromptError::kResized) {
        if (!resized(signals)) return PromptError::kResized;
        continue;
      }
      if (!n) return n.error();
      if (*n == 0) return PromptError::kEndOfFile;
      for (std::size_t k = 0; k < *n; ++k) {
        if (take(signals, static_cast<unsigned char>(keys[k]))) return done();
      }
      explicit_bzero(keys.data(), *n);
    }
  };
  return RunPrompt(fd, Echo::kKeys, show, read, hide);
}

// What a page asks for: the keys, and on the last page Enter.
std::string PageAsk(std::size_t page, std::size_t count) {
  const std::string which = "Page " + std::to_string(page + 1) + " of " + std::to_string(count) + ": ";
  if (page + 1 < count) return which + "press Space or Enter for the next page, b for the one before, or q to end.";
  return which + "write the mnemonic down, then press Enter to clear it from the screen (b for the page before).";
}

bool CanClear() {
  const char* term = std::getenv("TERM");
  return term != nullptr && *term != '\0' && std::string_view(term) != "dumb";
}

}  // namespace

DisplayAction OnPageKey(const DisplayState& state, unsigned char key, unsigned char end_of_file) noexcept {
  const bool last = state.page + 1 >= state.pages;
  if (key == 'q' || key == 'Q' || (end_of_file != 0 && key == end_of_file)) {
    return state.reached_last ? DisplayAction::kEnd : DisplayAction::kEndEarly;
  }
  const bool enter = key == '\n' || key == '\r';
  if (enter && last) return DisplayAction::kEnd;
  if ((key == ' ' || enter) && !last) return DisplayAction::kNextPage;
  if ((key == 'b' || key == 'B') && state.page > 0) return DisplayAction::kPageBefore;
  return DisplayAction::kNone;
}

DisplayAction OnLine(const DisplayState& state, std::string_view line) noexcept {
  if (state.screen == Showing::kWhole) return DisplayAction::kEnd;
  if (state.screen == Showing::kRequest && (line == "q" || line == "Q")) return DisplayAction::kGiveUp;
  return DisplayAction::kNone;
}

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
  std::string pending;  // keys read among the terminal's reports

  // A text too tall for the window (no word phrase) is shown a page at a
  // time. The place kept across draws is the first byte of the page shown,
  // so that a window of another size shows the page that holds it.
  bool paging = false;  // a page on the screen now
  Pages laid;           // the pages as last laid out
  std::size_t page = 0;
  std::size_t place = 0;
  // The offset in the text of the first byte of page `p` of `laid`.
  const auto start = [&](std::size_t p) {
    return static_cast<std::size_t>(laid.rows[p * laid.per_page].data() - mnemonic.data());
  };
  bool reached_last = false;  // the last page was shown, or all of it at once
  bool ended_early = false;   // q before it was
  const std::vector<std::string> asks = [&] {
    // As long as the asks of a page can be: the page numbers as wide as
    // the text's row count.
    const std::size_t most = std::max<std::size_t>(mnemonic.size(), 2);
    return std::vector<std::string>{PageAsk(0, most), PageAsk(most - 1, most)};
  }();

  // Draws what the window shows now on the screen, erased row by row first:
  // the mnemonic, a page of it, or the request to enlarge the window.
  const auto draw = [&](SignalGuard& signals) {
    const Window now{window.ws_row, window.ws_col};
    Screen screen = Lay(mnemonic, phrase, garbled, notes, kAsk, now);
    Window needed = screen.needed;
    paging = false;
    if (!screen.fits && !phrase) {
      laid = PageText(mnemonic, notes, asks, now);
      if (laid.needed.rows < needed.rows) needed = laid.needed;
      if (laid.per_page > 0) {
        // The page that holds the place.
        page = 0;
        while (page + 1 < laid.Count() && start(page + 1) <= place) ++page;
        screen = LayPage(laid, page, notes, PageAsk(page, laid.Count()), now);
        paging = screen.fits;
        if (paging) {
          place = start(page);
          reached_last = reached_last || page + 1 == laid.Count();
        }
      }
    }
    showing = screen.fits;
    shown = shown || screen.fits;
    // Shown whole, it was all seen, whatever pages a smaller window gives.
    reached_last = reached_last || (screen.fits && !paging);
    write(signals, erase);
    if (screen.fits) {
      write(signals, screen.frame.view());
      const TerminalReports reports = Ask(fd, signals, !alternate_screen.has_value());
      if (reports.alternate_screen) alternate_screen = reports.alternate_screen;
      drawn_cursor = reports.cursor;
      pending.append(reports.Typed());
      return;
    }
    const std::string rows = std::to_string(needed.rows);
    const std::string columns = std::to_string(needed.columns);
    // Broken at spaces to the window's width; a window too small for it
    // gets it short, so that its first words never scroll away.
    std::string request = LayMessage("Enlarge the window to at least " + rows + " rows and " + columns +
                                         " columns to show the mnemonic, or type q and press Enter to give up.",
                                     now);
    if (request.empty()) request = LayMessage("Enlarge to " + rows + "x" + columns + " (q Enter: give up)", now);
    if (request.empty()) request = "Enlarge to " + rows + "x" + columns + " (q Enter: give up)";
    write(signals, request);
  };
  const auto show = [&](SignalGuard& signals) {
    // Never drawn from the background, nor once the process is to end (a
    // stopped job the shell ended).
    if (!signals.AwaitForeground(fd)) return;
    // Measured at every draw: the window may have changed during a stop,
    // when no SIGWINCH comes.
    (void)ioctl(fd, TIOCGWINSZ, &window);
    erase = EraseRows(window);
    signals.SetClear(erase + std::string(kLeaveAlternateScreen));
    drawn = true;
    ever_drawn = true;
    write(signals, kEnterAlternateScreen);
    write(signals, kSetUp);
    draw(signals);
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

  // The keys: on a page each one, through an escape filter; otherwise a
  // line, through the line editor (its own filter), with the terminal's
  // erase and kill. What they ask is the step function's.
  termios mode{};
  const EditingKeys editing = tcgetattr(fd, &mode) == 0 ? KeysOf(mode) : EditingKeys{};
  EscapeFilter filter;
  utils::Secret typed(64);
  LineEditor line(typed, editing);
  std::string unseen;  // what the line's echo would be: echo is off
  const auto state = [&] {
    DisplayState now;
    now.screen = Showing::kRequest;
    if (showing) now.screen = paging ? Showing::kPage : Showing::kWhole;
    now.page = page;
    now.pages = laid.Count();
    now.reached_last = reached_last;
    return now;
  };
  const auto take = [&](SignalGuard& signals, unsigned char key) {
    DisplayAction action = DisplayAction::kNone;
    if (paging) {
      if (filter.Take(key) != EscapeFilter::Input::kByte) return false;
      typed.resize(0);
      line.NextLine();
      action = OnPageKey(state(), key, editing.end_of_file);
    } else {
      const LineEditor::Step step = line.Take(key, unseen);
      unseen.clear();
      if (step == LineEditor::Step::kEdited) {
        if (typed.size() >= typed.capacity()) {
          typed.resize(0);  // no answer is that long
          line.NextLine();
        }
        return false;
      }
      action = OnLine(state(), line.Line());
      typed.resize(0);
      line.NextLine();
    }
    switch (action) {
      case DisplayAction::kNone:
        return false;
      case DisplayAction::kNextPage:
      case DisplayAction::kPageBefore:
        // The place moves to the first byte of that page, which the draw
        // finds again on the pages it lays out.
        place = start(action == DisplayAction::kNextPage ? page + 1 : page - 1);
        draw(signals);
        return false;
      case DisplayAction::kEndEarly:
        ended_early = true;
        return true;
      case DisplayAction::kGiveUp:
        gave_up = true;
        return true;
      case DisplayAction::kEnd:
        break;
    }
    return true;
  };
  const auto error = WaitForKeys(fd, show, hide, resized, take, pending);
  if (!ever_drawn && error != PromptError::kInterrupted) {
    LogWarning("the terminal could not be set up to clear the screen: the mnemonic stays on it");
    return Display::kNotShown;
  }
  // A terminal that went away cannot be known to be clear.
  if (failed || error == PromptError::kHangUp) return Display::kNotCleared;
  if (gave_up) return shown ? Display::kWindowShrank : Display::kGaveUp;
  if (error == PromptError::kResized) return Display::kWindowShrank;
  if (error) return Display::kClearedEarly;
  return ended_early ? Display::kEndedEarly : Display::kShownAndCleared;
}

}  // namespace getmnem

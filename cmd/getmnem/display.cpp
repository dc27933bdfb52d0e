#include "cmd/getmnem/display.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "cmd/getmnem/output.h"
#include "cmd/getmnem/prompt.h"
#include "cmd/getmnem/signal_guard.h"

namespace getmnem {
namespace {

constexpr std::string_view kEnterAlternateScreen = "\x1b[?1049h";
constexpr std::string_view kLeaveAlternateScreen = "\x1b[?1049l";
constexpr std::string_view kHome = "\x1b[H";
constexpr std::string_view kEraseLine = "\x1b[2K";
constexpr std::string_view kAsk = "Write the mnemonic down, then press Enter to clear it from the screen.";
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

// The columns `line` takes at most: a tab reaches the next multiple of 8,
// and a character that is not ASCII may be a wide one, so it counts for
// two. Too many is safe: the mnemonic is then printed plainly rather than
// cut by the window.
std::size_t Columns(std::string_view line) {
  constexpr std::size_t kTabStop = 8;
  std::size_t columns = 0;
  for (const char c : line) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '\t') {
      columns = (columns / kTabStop + 1) * kTabStop;
    } else if (byte < 0x80) {
      ++columns;
    } else if ((byte & 0xC0U) != 0x80U) {
      columns += 2;  // a lead byte: one character
    }
  }
  return columns;
}

// The rows `text` takes in a window `width` columns wide.
std::size_t Rows(std::string_view text, std::size_t width) {
  std::size_t rows = 0;
  for (std::size_t at = 0; at <= text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    const std::size_t columns = Columns(text.substr(at, end - at));
    rows += columns == 0 ? 1 : (columns + width - 1) / width;
    at = end + 1;
  }
  return rows;
}

// The warnings above the mnemonic, each on its own line, and an empty line.
std::string Header(const Notes& notes) {
  std::string header;
  for (const std::string& note : notes) header += note + "\n";
  if (!header.empty()) header += "\n";
  return header;
}

bool Fits(std::string_view header, std::string_view mnemonic, const winsize& window) {
  if (window.ws_col == 0 || window.ws_row == 0) return false;
  // The warnings, the mnemonic, an empty line, the request, and a line for
  // the cursor.
  const std::size_t header_rows = header.empty() ? 0 : Rows(header.substr(0, header.size() - 1), window.ws_col);
  const std::size_t needed = header_rows + Rows(mnemonic, window.ws_col) + 1 + Rows(kAsk, window.ws_col) + 1;
  return needed <= window.ws_row;
}

bool CanClear() {
  const char* term = std::getenv("TERM");
  return term != nullptr && *term != '\0' && std::string_view(term) != "dumb";
}

}  // namespace

Display ShowAndClear(int fd, std::string_view mnemonic, const Notes& notes) {
  if (!CanClear()) {
    LogWarning("TERM is unset or dumb, so the screen cannot be cleared: the mnemonic stays on it");
    return Display::kNotShown;
  }
  const std::string header = Header(notes);
  winsize window{};
  if (ioctl(fd, TIOCGWINSZ, &window) != 0 || !Fits(header, mnemonic, window)) {
    LogWarning("the mnemonic does not fit the window, so it is printed as it is and stays on the screen");
    return Display::kNotShown;
  }

  bool failed = false;  // a write the terminal did not take
  const auto write = [fd, &failed](SignalGuard& signals, std::string_view data) {
    if (!signals.Write(fd, data)) failed = true;
  };
  // The rows of the window as drawn on, erased: made before anything is
  // drawn, so that the screen drawn on starts blank, every row the mnemonic
  // may wrap onto is cleared, and clearing needs no memory (when memory has
  // run out, or in a fault's handler).
  std::string erase;
  bool shown = false;  // at least once
  bool drawn = false;  // on the screen now
  const auto show = [&](SignalGuard& signals) {
    // Never drawn from the background, nor once the process is to end (a
    // stopped job the shell ended).
    if (!signals.AwaitForeground(fd)) return;
    (void)ioctl(fd, TIOCGWINSZ, &window);  // the window may have changed during a stop
    erase = EraseRows(window);
    SignalGuard::SetClear(erase + std::string(kLeaveAlternateScreen));
    shown = true;
    drawn = true;
    write(signals, kEnterAlternateScreen);
    write(signals, erase);
    write(signals, header);
    write(signals, mnemonic);  // line feeds become CR LF: the prompt's mode keeps ONLCR
    write(signals, "\n\n");
    write(signals, kAsk);
  };
  // Nothing here allocates.
  const auto hide = [&](SignalGuard& signals, bool for_good) {
    if (!drawn) return;
    drawn = false;
    SignalGuard::SetClear({});
    write(signals, erase);
    write(signals, kLeaveAlternateScreen);
    if (for_good) write(signals, kCleared);
  };
  // A window that changes while the mnemonic is shown: drawn again when it
  // still fits, else cleared at once (the rows of the new window).
  const auto resized = [&](SignalGuard& signals) {
    winsize now{};
    if (ioctl(fd, TIOCGWINSZ, &now) != 0 || !Fits(header, mnemonic, now)) {
      if (ioctl(fd, TIOCGWINSZ, &window) == 0) erase = EraseRows(window);
      return false;
    }
    show(signals);
    return true;
  };
  const auto error = WaitForEnter(fd, show, hide, resized);
  if (!shown && !SignalGuard::EndingCaught()) {
    LogWarning("the terminal could not be set up to clear the screen: the mnemonic stays on it");
    return Display::kNotShown;
  }
  // A terminal that went away cannot be known to be clear.
  if (failed || error == PromptError::kHangUp) return Display::kNotCleared;
  if (error == PromptError::kResized) return Display::kWindowShrank;
  return error ? Display::kClearedEarly : Display::kShownAndCleared;
}

}  // namespace getmnem

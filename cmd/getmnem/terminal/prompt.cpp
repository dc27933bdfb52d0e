#include "cmd/getmnem/terminal/prompt.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <cstring>

#include "cmd/getmnem/io/descriptors.h"
#include "cmd/getmnem/io/input.h"
#include "cmd/getmnem/terminal/line_editor.h"
#include "cmd/getmnem/terminal/signal_guard.h"
#include "utils/scrub.h"

namespace getmnem {

Terminal::Terminal() noexcept : fd_(OpenAboveStandardStreams("/dev/tty", O_RDWR | O_NOCTTY)) {}

Terminal::~Terminal() {
  if (fd_ >= 0) close(fd_);
}

bool Terminal::Is(int fd) const noexcept {
  // /dev/tty names the controlling terminal: `fd` is it when it is the
  // controlling terminal of this process's session.
  return ok() && isatty(fd) == 1 && tcgetsid(fd) == getsid(0);
}

namespace {

// Bracketed paste: while a prompt is up, the terminal wraps a paste in
// markers, so that a line end inside one is told from Enter however slowly
// the paste comes.
constexpr std::string_view kBracketsOn = "\x1b[?2004h";
constexpr std::string_view kBracketsOff = "\x1b[?2004l";

// What a plain prompt shows: bracketed paste on, then its text; and what
// it leaves: bracketed paste off, then, with echo off, the line end that
// echo did not show.
auto ShowText(int fd, std::string_view prompt) {
  return [fd, prompt](SignalGuard& signals) {
    // A real fault from here on turns bracketed paste off as it dies.
    signals.SetClear(kBracketsOff);
    (void)signals.WithStopsOpen([&] { return write(fd, kBracketsOn.data(), kBracketsOn.size()); });
    (void)signals.WithStopsOpen([&] { return write(fd, prompt.data(), prompt.size()); });
  };
}
auto EndLine(int fd, Echo echo) {
  return [fd, echo](SignalGuard& signals, bool /*for_good*/) {
    (void)signals.WithStopsOpen([&] { return write(fd, kBracketsOff.data(), kBracketsOff.size()); });
    signals.SetClear({});
    if (echo == Echo::kOff) (void)signals.WithStopsOpen([&] { return write(fd, "\n", 1); });
  };
}

// Takes the markers of a bracketed paste (ESC [ 200 ~ and ESC [ 201 ~)
// out of the first `length` bytes of `line`; returns the length left, the
// rest zeroed. `inside` says whether the line ends inside a paste: set by
// a start marker, cleared by an end marker; `pasted` is set by a start
// marker.
std::size_t DropPasteMarkers(utils::Secret& line, std::size_t length, bool& inside, bool& pasted) noexcept {
  constexpr std::string_view kStart = "\x1b[200~";
  constexpr std::string_view kEnd = "\x1b[201~";
  std::size_t kept = 0;
  for (std::size_t at = 0; at < length;) {
    const std::string_view rest(line.data() + at, length - at);
    if (rest.starts_with(kStart) || rest.starts_with(kEnd)) {
      inside = rest.starts_with(kStart);
      pasted = pasted || inside;
      at += kStart.size();
      continue;
    }
    line[kept++] = line[at++];
  }
  explicit_bzero(line.data() + kept, length - kept);
  return kept;
}

}  // namespace

std::expected<utils::Secret, PromptError> ReadTerminalLine(int fd, std::string_view prompt, Echo echo) {
  utils::Secret line = LineRoom();  // never reallocated: no copy left behind
  std::size_t length = 0;
  bool inside = false;  // the line ended inside a paste
  const auto read = [&](SignalGuard& signals) -> std::optional<PromptError> {
    explicit_bzero(line.data(), line.size());
    length = 0;
    inside = false;
    auto error = ReadLine(fd, line, length, signals);
    if (error) return error;
    bool pasted = false;
    length = DropPasteMarkers(line, length, inside, pasted);
    // A paste's first line end ends the line, as Enter does; the rest of
    // that paste, whatever it holds (an end marker of its own, then a
    // command for the shell), is read and thrown away before the terminal
    // is given back, never taken for another line nor left for the shell.
    DrainInput(fd, signals, pasted);
    return std::nullopt;
  };
  const auto error = RunPrompt(fd, echo, ShowText(fd, prompt), read, EndLine(fd, echo));
  if (error) return std::unexpected(*error);
  line.resize(length);
  return line;
}

std::expected<utils::Secret, PromptError> ReadTerminalText(int fd, std::string_view prompt) {
  utils::Secret text(4096);  // grows by moving, the old memory wiped
  LineEditor editor(text, {});
  // What a read took from the terminal and the editor has not yet: kept
  // across a stop, as the terminal's queue is.
  std::array<char, 1024> input{};
  std::size_t taken = 0;
  std::size_t got = 0;
  // After a stop the prompt says what it kept, and goes on from there.
  const auto show = [&](SignalGuard& signals) {
    const auto lines = static_cast<std::size_t>(std::ranges::count(text.view(), '\n'));
    const std::string again = "Encrypted mnemonic: " + std::to_string(lines) + (lines == 1 ? " line" : " lines") +
                              " kept; go on, and end with an empty line:\n";
    ShowText(fd, lines == 0 ? prompt : std::string_view(again))(signals);
  };
  const auto read = [&](SignalGuard& signals) -> std::optional<PromptError> {
    // The keys as the terminal is set now; the line begun before a stop
    // shown again.
    termios mode{};
    if (tcgetattr(fd, &mode) == 0) editor.SetKeys(KeysOf(mode));
    std::string echo;
    editor.Redraw(echo);
    const auto show_echo = [&] {
      if (!echo.empty()) (void)signals.Write(fd, echo);
      echo.clear();
    };
    // The end, whatever it is but a signal: the rest of the input, read
    // or not, is dropped before the terminal is given back.
    const auto done = [&](std::optional<PromptError> error) {
      explicit_bzero(input.data(), input.size());
      taken = got = 0;
      DrainInput(fd, signals, editor.Pasted());
      return error;
    };
    for (;;) {
      if (taken == got) {
        show_echo();  // once for all a read took
        const auto n = ReadSome(fd, input.data(), input.size(), signals);
        if (!n) return n.error();
        taken = 0;
        got = *n;
        if (got == 0) return done(text.empty() ? std::optional(PromptError::kNoText) : std::nullopt);
      }
      const auto step = editor.Take(static_cast<unsigned char>(input[taken++]), echo);
      if (step == LineEditor::Step::kEdited) {
        // The line feed that will end the line counts.
        if (text.size() + 1 > kInputLimit) return done(PromptError::kTooLarge);
        continue;
      }
      // End of file ends the text, and hands over a line begun before it.
      const bool end_of_file = step == LineEditor::Step::kEndOfFile;
      const bool empty = editor.Line().empty();
      // Inside a paste's marks a line end never ends the text, however long
      // the paste pauses (a CR LF reads as a line end and an empty line);
      // the Enter after its end mark does.
      if (empty && !end_of_file && editor.InsidePaste()) continue;
      // A pasted CR LF reads as two line ends: without marks, the empty line
      // between them ends the text only when nothing more is coming.
      if (empty && !end_of_file && !text.empty()) {
        show_echo();
        const bool more = taken < got || MoreWaiting(fd, signals);
        if (SignalCaught()) return PromptError::kInterrupted;
        if (more) continue;
      }
      if (!empty || !end_of_file) echo.push_back('\n');
      show_echo();
      if (!empty) {
        text.push_back('\n');  // a line break, as in a file
        editor.NextLine();
      }
      if (empty || end_of_file) return done(text.empty() ? std::optional(PromptError::kNoText) : std::nullopt);
    }
  };
  const auto error = RunPrompt(fd, Echo::kOwn, show, read, EndLine(fd, Echo::kOn));
  if (error) return std::unexpected(*error);
  return text;
}

}  // namespace getmnem


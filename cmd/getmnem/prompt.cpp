#include "cmd/getmnem/prompt.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <cstring>

#include "cmd/getmnem/descriptors.h"
#include "cmd/getmnem/input.h"
#include "cmd/getmnem/signal_guard.h"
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
  utils::Secret line = LineRoom();
  utils::Secret text(4096);  // grows by moving, the old memory wiped
  // After a stop the prompt says what it kept, and goes on from there.
  const auto show = [&](SignalGuard& signals) {
    const auto lines = static_cast<std::size_t>(std::ranges::count(text.view(), '\n'));
    const std::string again = "Encrypted mnemonic: " + std::to_string(lines) + (lines == 1 ? " line" : " lines") +
                              " kept; go on, and end with an empty line:\n";
    const std::string_view shown = lines == 0 ? prompt : std::string_view(again);
    signals.SetClear(kBracketsOff);
    (void)signals.WithStopsOpen([&] { return write(fd, kBracketsOn.data(), kBracketsOn.size()); });
    (void)signals.WithStopsOpen([&] { return write(fd, shown.data(), shown.size()); });
  };
  const auto read = [&](SignalGuard& signals) -> std::optional<PromptError> {
    bool inside = false;  // within a paste's brackets
    bool pasted = false;  // a paste began
    for (;;) {
      explicit_bzero(line.data(), line.size());
      std::size_t length = 0;
      const auto line_error = ReadLine(fd, line, length, signals);
      // End of file ends the text, and hands over a line begun before it.
      const bool end_of_file = line_error == PromptError::kEndOfFile;
      if (line_error && !end_of_file) return line_error;
      length = DropPasteMarkers(line, length, inside, pasted);
      // Inside a paste's brackets a line end never ends the text, however
      // long the paste pauses (a CR LF reads as a line and an empty one);
      // the Enter after its end marker does.
      if (length == 0 && !end_of_file && inside) continue;
      // A pasted CR LF reads as two line ends: without brackets, the empty
      // line between them ends the text only when nothing more is coming.
      if (length == 0 && !end_of_file && !text.empty()) {
        const bool more = MoreWaiting(fd, signals);
        if (SignalCaught()) return PromptError::kInterrupted;
        if (more) continue;
      }
      const bool end = end_of_file || length == 0;
      if (length > 0) {
        if (text.size() + length + 1 > kInputLimit) return PromptError::kTooLarge;
        text.append(line.view().substr(0, length));
        text.push_back('\n');  // a line break, as in a file
      }
      if (end) {
        DrainInput(fd, signals, pasted);
        return text.empty() ? std::optional(PromptError::kNoText) : std::nullopt;
      }
    }
  };
  const auto error = RunPrompt(fd, Echo::kOn, show, read, EndLine(fd, Echo::kOn));
  if (error) return std::unexpected(*error);
  return text;
}

}  // namespace getmnem


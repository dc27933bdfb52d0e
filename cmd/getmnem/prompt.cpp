#include "cmd/getmnem/prompt.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <optional>
#include <string>
#include <string_view>
#include <cstring>
#include <utility>

#include "cmd/getmnem/descriptors.h"
#include "cmd/getmnem/input.h"
#include "cmd/getmnem/signal_guard.h"
#include "utils/scrub.h"

namespace getmnem {
namespace {

// The mode the prompt reads in, whatever mode the terminal was left in.
termios PromptMode(const termios& saved, Echo echo) noexcept {
  termios mode = saved;
  mode.c_iflag |= ICRNL;
  mode.c_iflag &= ~static_cast<tcflag_t>(INLCR | IGNCR | ISTRIP | IUCLC);
  mode.c_oflag |= OPOST | ONLCR;
  mode.c_lflag |= ICANON | ISIG | IEXTEN;
  if (echo == Echo::kOn) {
    // A text is no secret: ^Z and ^C leave what was typed or pasted in the
    // terminal's queue instead of throwing it away.
    mode.c_lflag |= ECHO | ECHOE | ECHOK | NOFLSH;
  } else {
    mode.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL);
  }
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;
  return mode;
}

// Puts `mode` in force, retrying until it holds: when the process is in
// the background the kernel stops it first, and the call is made again
// once it is continued. False on any other failure. With echo off (a pass
// phrase) input typed ahead is thrown away, as readpassphrase does; a text
// pasted before its prompt is up is kept.
bool Apply(int fd, const termios& mode, SignalGuard& signals) noexcept {
  const int when = (mode.c_lflag & ECHO) != 0 ? TCSADRAIN : TCSAFLUSH;
  for (;;) {
    // About to end (or continued only to end): the mode is set with the
    // stops blocked, which the kernel allows from the background, instead
    // of stopping again.
    if (signals.EndingPending()) return tcsetattr(fd, when, &mode) == 0;
    if (signals.WithStopsOpen([&] { return tcsetattr(fd, when, &mode); }) == 0) return true;
    if (errno != EINTR) return false;
    signals.Stop();
  }
}

// Reads up to the end of a line into `line` (kTerminalLineLimit + 1 bytes),
// setting `length` to the characters before it. Returns what stopped it
// short, if anything; a caught signal is kInterrupted.
std::optional<PromptError> ReadLine(int fd, utils::Secret& line, std::size_t& length, SignalGuard& signals,
                                   bool report_resize = false) noexcept {
  for (;;) {
    // A signal handled during the wait saves the registers in its frame.
    utils::ForgetSpilledSecrets();
    if (SignalGuard::Caught()) return PromptError::kInterrupted;
    // The wake descriptor: a signal that is never blocked, caught outside
    // the wait, still ends it.
    std::array<pollfd, 2> waits{pollfd{fd, POLLIN, 0}, pollfd{SignalGuard::WakeFd(), POLLIN, 0}};
    const int ready = ppoll(waits.data(), waits[1].fd >= 0 ? 2 : 1, nullptr, signals.WaitMask());
    const pollfd& p = waits[0];
    if (SignalGuard::Caught()) return PromptError::kInterrupted;
    if (ready < 0) {
      if (SignalGuard::TakeResized() && report_resize) return PromptError::kResized;
      if (errno == EINTR) continue;
      return PromptError::kReadFailed;
    }
    // A hang-up, not a ^D: the terminal is gone.
    if ((p.revents & (POLLHUP | POLLERR)) != 0) return PromptError::kHangUp;
    const ssize_t n = signals.WithStopsOpen([&] { return read(fd, line.data() + length, line.size() - length); });
    if (n < 0) {
      if (SignalGuard::Caught()) return PromptError::kInterrupted;
      if (errno == EINTR || errno == EAGAIN) continue;
      return PromptError::kReadFailed;
    }
    if (n == 0) return SignalGuard::Caught() ? PromptError::kInterrupted : PromptError::kEndOfFile;
    // What the read took is the terminal's no more: a line it completed is
    // handed over even when a signal came with it (a stop is taken after).
    const std::size_t end = length + static_cast<std::size_t>(n);
    for (; length < end; ++length) {
      if (line[length] == '\n' || line[length] == '\r') {
        if (length >= kTerminalLineLimit) return PromptError::kTooLong;
        return std::nullopt;
      }
    }
    if (SignalGuard::Caught()) return PromptError::kInterrupted;
    if (length >= kTerminalLineLimit) return PromptError::kTooLong;
  }
}

}  // namespace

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

// Runs `undo` when the scope ends while `armed` holds: on the way out of a
// throw.
template <typename Undo>
class OnUnwind {
 public:
  OnUnwind(const bool& armed, Undo undo) : armed_(armed), undo_(std::move(undo)) {}
  ~OnUnwind() {
    if (armed_) undo_();
  }
  OnUnwind(const OnUnwind&) = delete;
  OnUnwind& operator=(const OnUnwind&) = delete;
  OnUnwind(OnUnwind&&) = delete;
  OnUnwind& operator=(OnUnwind&&) = delete;

 private:
  const bool& armed_;
  Undo undo_;
};

// One prompt: puts the terminal in the prompt's mode, has `show` write to
// it, `read` take the input and `hide` take away what `show` wrote, then
// puts the mode back, on every path. After a stop the prompt starts over:
// `read` starts from nothing each time it is called. Returns what stopped
// the input short, if anything.
template <typename Show, typename Read, typename Hide>
std::optional<PromptError> RunPrompt(int fd, Echo echo, const Show& show, const Read& read, const Hide& hide) {
  SignalGuard signals;
  // The mode from before the first prompt is the one put back, whatever
  // happens to the terminal while the process is stopped.
  termios saved{};
  if (tcgetattr(fd, &saved) != 0) return PromptError::kReadFailed;
  const termios mode = PromptMode(saved, echo);
  SignalGuard::Arm(fd, saved);

  // Should anything throw (memory running out) while the prompt's mode or
  // screen is up, they go as the stack unwinds, before the guard's end lets
  // any signal take effect.
  bool up = false;
  const OnUnwind unwind(up, [&] {
    hide(signals, true);
    (void)Apply(fd, saved, signals);
  });

  std::optional<PromptError> error = PromptError::kReadFailed;
  for (;;) {
    // Continued after a stop only to end (the shell's kill of a stopped
    // job): nothing more is drawn, nor the mode touched from the background.
    if (signals.EndingPending()) {
      error = PromptError::kInterrupted;
      break;
    }
    if (!Apply(fd, mode, signals)) break;
    up = true;
    show(signals);
    error = SignalGuard::Caught() ? PromptError::kInterrupted : read(signals);
    // Continued after a stop that cut the input short: ask again.
    const bool stopping = error == PromptError::kInterrupted && !SignalGuard::EndingCaught();
    // cppcheck-suppress redundantAssignment ; `unwind` reads it
    up = false;
    hide(signals, !stopping);
    const bool restored = Apply(fd, saved, signals);
    signals.Stop();  // a stop asked for on the way, now that the mode is back
    if (!stopping || !restored) break;
  }
  if (signals.Finish()) return PromptError::kInterrupted;
  return error;
}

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
    (void)signals.WithStopsOpen([&] { return write(fd, kBracketsOn.data(), kBracketsOn.size()); });
    (void)signals.WithStopsOpen([&] { return write(fd, prompt.data(), prompt.size()); });
  };
}
auto EndLine(int fd, Echo echo) {
  return [fd, echo](SignalGuard& signals, bool /*for_good*/) {
    (void)signals.WithStopsOpen([&] { return write(fd, kBracketsOff.data(), kBracketsOff.size()); });
    if (echo == Echo::kOff) (void)signals.WithStopsOpen([&] { return write(fd, "\n", 1); });
  };
}

// Takes the markers of a bracketed paste (ESC [ 200 ~ and ESC [ 201 ~)
// out of the first `length` bytes of `line`; returns the length left, the
// rest zeroed. `inside` says whether the line ends inside a paste: set by
// a start marker, cleared by an end marker.
std::size_t DropPasteMarkers(utils::Secret& line, std::size_t length, bool& inside) noexcept {
  constexpr std::string_view kStart = "\x1b[200~";
  constexpr std::string_view kEnd = "\x1b[201~";
  std::size_t kept = 0;
  for (std::size_t at = 0; at < length;) {
    const std::string_view rest(line.data() + at, length - at);
    if (rest.starts_with(kStart) || rest.starts_with(kEnd)) {
      inside = rest.starts_with(kStart);
      at += kStart.size();
      continue;
    }
    line[kept++] = line[at++];
  }
  explicit_bzero(line.data() + kept, length - kept);
  return kept;
}

// Whether more input waits on the terminal, or arrives within a moment: a
// paste's next line does, a person's second Enter has none after it.
bool MoreWaiting(int fd, SignalGuard& signals) noexcept {
  constexpr timespec kMoment{0, 100'000'000};
  pollfd p{fd, POLLIN, 0};
  return ppoll(&p, 1, &kMoment, signals.WaitMask()) > 0 && (p.revents & POLLIN) != 0;
}

// A Secret of one terminal line's room, all of it in use.
utils::Secret LineRoom() {
  utils::Secret line(kTerminalLineLimit + 1);
  line.resize(kTerminalLineLimit + 1);
  return line;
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
    length = DropPasteMarkers(line, length, inside);
    // A paste's first line end ends the line, as Enter does; the rest of
    // that paste, the lines of it the terminal has, is read and thrown
    // away, never taken for another line (what follows its last line end
    // goes with the next prompt's flush).
    utils::Secret rest = inside ? LineRoom() : utils::Secret();
    while (inside && MoreWaiting(fd, signals)) {
      explicit_bzero(rest.data(), rest.size());
      std::size_t rest_length = 0;
      if (ReadLine(fd, rest, rest_length, signals)) break;
      (void)DropPasteMarkers(rest, rest_length, inside);
    }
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
    (void)signals.WithStopsOpen([&] { return write(fd, kBracketsOn.data(), kBracketsOn.size()); });
    (void)signals.WithStopsOpen([&] { return write(fd, shown.data(), shown.size()); });
  };
  const auto read = [&](SignalGuard& signals) -> std::optional<PromptError> {
    bool inside = false;  // within a paste's brackets
    for (;;) {
      explicit_bzero(line.data(), line.size());
      std::size_t length = 0;
      const auto line_error = ReadLine(fd, line, length, signals);
      // End of file ends the text, and hands over a line begun before it.
      const bool end_of_file = line_error == PromptError::kEndOfFile;
      if (line_error && !end_of_file) return line_error;
      length = DropPasteMarkers(line, length, inside);
      // Inside a paste's brackets a line end never ends the text, however
      // long the paste pauses (a CR LF reads as a line and an empty one);
      // the Enter after its end marker does.
      if (length == 0 && !end_of_file && inside) continue;
      // A pasted CR LF reads as two line ends: without brackets, the empty
      // line between them ends the text only when nothing more is coming.
      if (length == 0 && !end_of_file && !text.empty()) {
        const bool more = MoreWaiting(fd, signals);
        if (SignalGuard::Caught()) return PromptError::kInterrupted;
        if (more) continue;
      }
      const bool end = end_of_file || length == 0;
      if (length > 0) {
        if (text.size() + length + 1 > kInputLimit) return PromptError::kTooLarge;
        text.append(line.view().substr(0, length));
        text.push_back('\n');  // a line break, as in a file
      }
      if (end) return text.empty() ? std::optional(PromptError::kNoText) : std::nullopt;
    }
  };
  const auto error = RunPrompt(fd, Echo::kOn, show, read, EndLine(fd, Echo::kOn));
  if (error) return std::unexpected(*error);
  return text;
}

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

}  // namespace getmnem


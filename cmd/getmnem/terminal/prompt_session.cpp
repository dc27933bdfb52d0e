#include "cmd/getmnem/terminal/prompt_session.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>

#include "cmd/getmnem/terminal/signal_guard.h"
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
  mode.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL);
  if (echo == Echo::kOn) mode.c_lflag |= ECHO | ECHOE | ECHOK;
  // A byte at a time: the reader sees each key and each byte of a paste
  // before anything is echoed.
  if (echo == Echo::kKeys || echo == Echo::kOwn) mode.c_lflag &= ~static_cast<tcflag_t>(ICANON);
  // A text is no secret: ^Z and ^C leave what was typed or pasted in the
  // terminal's queue instead of throwing it away.
  if (echo == Echo::kOn || echo == Echo::kOwn) mode.c_lflag |= NOFLSH;
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;
  return mode;
}

// Whether input typed ahead is thrown away as the prompt's mode is set: for
// a pass phrase, as readpassphrase does, and for the display's keys, so that
// an Enter pressed early clears nothing unseen; a text pasted before its
// prompt is up is kept.
bool Flushes(Echo echo) noexcept { return echo == Echo::kOff || echo == Echo::kKeys; }

// Puts `mode` in force, retrying until it holds: when the process is in
// the background the kernel stops it first, and the call is made again
// once it is continued. False on any other failure.
bool Apply(int fd, const termios& mode, SignalGuard& signals, bool flush = false) noexcept {
  const int when = flush ? TCSAFLUSH : TCSADRAIN;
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

}  // namespace

std::optional<PromptError> RunPrompt(int fd, Echo echo, const ShowScreen& show, const ReadInput& read,
                                     const HideScreen& hide) {
  SignalGuard signals;
  // The mode from before the first prompt is the one put back, whatever
  // happens to the terminal while the process is stopped.
  termios saved{};
  if (tcgetattr(fd, &saved) != 0) return PromptError{PromptError::kReadFailed, errno};
  const termios mode = PromptMode(saved, echo);
  signals.Arm(fd, saved);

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
    if (!Apply(fd, mode, signals, Flushes(echo))) {
      error = PromptError{PromptError::kReadFailed, errno};
      break;
    }
    up = true;
    show(signals);
    error = SignalCaught() ? PromptError::kInterrupted : read(signals);
    // Continued after a stop that cut the input short: ask again.
    const bool stopping = error == PromptError::kInterrupted && !EndingCaught();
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


std::expected<std::size_t, PromptError> ReadSome(int fd, char* into, std::size_t room, SignalGuard& signals,
                                                 bool report_resize) noexcept {
  for (;;) {
    // A signal handled during the wait saves the registers in its frame.
    utils::ForgetSpilledSecrets();
    if (SignalCaught()) return std::unexpected(PromptError::kInterrupted);
    // The wake descriptor: a signal that is never blocked, caught outside
    // the wait, still ends it.
    std::array<pollfd, 2> waits{pollfd{fd, POLLIN, 0}, pollfd{SignalWakeFd(), POLLIN, 0}};
    const int ready = ppoll(waits.data(), waits[1].fd >= 0 ? 2 : 1, nullptr, signals.WaitMask());
    const pollfd& p = waits[0];
    if (SignalCaught()) return std::unexpected(PromptError::kInterrupted);
    if (ready < 0) {
      if (TakeResized() && report_resize) return std::unexpected(PromptError::kResized);
      if (errno == EINTR) continue;
      return std::unexpected(PromptError{PromptError::kReadFailed, errno});
    }
    // A hang-up, not a ^D: the terminal is gone.
    if ((p.revents & (POLLHUP | POLLERR)) != 0) return std::unexpected(PromptError::kHangUp);
    const ssize_t n = signals.WithStopsOpen([&] { return read(fd, into, room); });
    if (n < 0) {
      if (SignalCaught()) return std::unexpected(PromptError::kInterrupted);
      if (errno == EINTR || errno == EAGAIN) continue;
      return std::unexpected(PromptError{PromptError::kReadFailed, errno});
    }
    if (n == 0 && SignalCaught()) return std::unexpected(PromptError::kInterrupted);
    return static_cast<std::size_t>(n);
  }
}

std::optional<PromptError> ReadLine(int fd, utils::Secret& line, std::size_t& length, SignalGuard& signals,
                                   bool report_resize) noexcept {
  for (;;) {
    const auto n = ReadSome(fd, line.data() + length, line.size() - length, signals, report_resize);
    if (!n) return n.error();
    if (*n == 0) return PromptError::kEndOfFile;
    // What the read took is the terminal's no more: a line it completed is
    // handed over even when a signal came with it (a stop is taken after).
    const std::size_t end = length + *n;
    for (; length < end; ++length) {
      if (line[length] == '\n' || line[length] == '\r') {
        if (length >= kTerminalLineLimit) return PromptError::kTooLong;
        return std::nullopt;
      }
    }
    if (SignalCaught()) return PromptError::kInterrupted;
    if (length >= kTerminalLineLimit) return PromptError::kTooLong;
  }
}

bool MoreWaiting(int fd, SignalGuard& signals) noexcept {
  constexpr timespec kMoment{0, 100'000'000};
  pollfd p{fd, POLLIN, 0};
  return ppoll(&p, 1, &kMoment, signals.WaitMask()) > 0 && (p.revents & POLLIN) != 0;
}

void DrainInput(int fd, SignalGuard& signals, bool pasted) {
  utils::Secret rest = pasted ? LineRoom() : utils::Secret();
  while (pasted && !SignalCaught() && MoreWaiting(fd, signals)) {
    explicit_bzero(rest.data(), rest.size());
    std::size_t rest_length = 0;
    if (ReadLine(fd, rest, rest_length, signals)) break;
  }
  (void)tcflush(fd, TCIFLUSH);
}

// A Secret of one terminal line's room, all of it in use.
utils::Secret LineRoom() {
  utils::Secret line(kTerminalLineLimit + 1);
  line.resize(kTerminalLineLimit + 1);
  return line;
}

}  // namespace getmnem

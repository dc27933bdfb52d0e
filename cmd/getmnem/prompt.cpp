#include "cmd/getmnem/prompt.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <optional>
#include <cstring>

#include "cmd/getmnem/input.h"
#include "utils/scrub.h"
#include "utils/wipe.h"

namespace getmnem {
namespace {

// Signals another process, a timer or the terminal can send whose default
// ends the process (the real-time ones too, below): caught at the prompt
// so that the terminal's mode is put back before they take effect.
constexpr std::array kEndingSignals = {SIGALRM, SIGHUP,  SIGINT,    SIGPIPE, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2,
                                       SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSTKFLT};

bool IsStop(int signo) noexcept { return signo == SIGTSTP || signo == SIGTTIN || signo == SIGTTOU; }

bool IsEnding(int signo) noexcept {
  for (const int s : kEndingSignals) {
    if (s == signo) return true;
  }
  return signo >= SIGRTMIN && signo <= SIGRTMAX;
}

volatile std::sig_atomic_t g_ending = 0;  // the first ending signal caught
volatile std::sig_atomic_t g_stop = 0;    // a stop signal caught and not yet taken

extern "C" void OnSignal(int signo) {
  if (IsStop(signo)) {
    g_stop = signo;
  } else if (g_ending == 0) {
    g_ending = signo;
  }
}

// The prompt's signals, for its lifetime. All of them are blocked and wait
// in the kernel, except while the prompt waits for input (ppoll opens them
// atomically, so none can slip in between a check and the wait) and, for
// the stop signals alone, during each call on the terminal (so that the
// kernel's job control stops a process in the background instead of
// failing the call).
class PromptSignals {
 public:
  PromptSignals() noexcept {
    g_ending = 0;
    g_stop = 0;
    sigemptyset(&caught_);
    sigemptyset(&stops_open_);
    for (int s = 1; s < NSIG; ++s) {
      if (IsStop(s) || IsEnding(s)) sigaddset(&caught_, s);
    }
    sigprocmask(SIG_BLOCK, &caught_, &before_);
    action_.sa_handler = OnSignal;
    action_.sa_mask = caught_;
    action_.sa_flags = 0;  // no SA_RESTART: a signal ends the wait
    for (int s = 1; s < NSIG; ++s) {
      if (sigismember(&caught_, s) != 1 || sigaction(s, nullptr, &saved_.at(s)) != 0) continue;
      const bool ignored = (saved_.at(s).sa_flags & SA_SIGINFO) == 0 && saved_.at(s).sa_handler == SIG_IGN;
      if (ignored) continue;  // left ignored, as the process inherited it
      installed_.at(s) = sigaction(s, &action_, nullptr) == 0;
      if (installed_.at(s) && IsStop(s) && sigismember(&before_, s) == 0) sigaddset(&stops_open_, s);
    }
  }

  ~PromptSignals() { (void)Finish(); }
  PromptSignals(const PromptSignals&) = delete;
  PromptSignals& operator=(const PromptSignals&) = delete;
  PromptSignals(PromptSignals&&) = delete;
  PromptSignals& operator=(PromptSignals&&) = delete;

  // Puts the signal actions and mask back. An ending signal caught on the
  // way is raised again first, so it takes its usual effect as the mask
  // opens (with the default action, the process ends here); one that
  // arrived while blocked is delivered the same way. Returns whether one
  // was caught, for a process that survives it.
  bool Finish() noexcept {
    if (finished_) return false;
    finished_ = true;
    for (int s = 1; s < NSIG; ++s) {
      if (installed_.at(s)) sigaction(s, &saved_.at(s), nullptr);
    }
    const int ending = g_ending;
    if (ending != 0) raise(ending);
    sigprocmask(SIG_SETMASK, &before_, nullptr);
    // raise returns here when the signal did not end the process.
    // cppcheck-suppress knownConditionTrueFalse
    return ending != 0;
  }

  [[nodiscard]] static bool StopCaught() noexcept { return g_stop != 0; }
  [[nodiscard]] static bool EndingCaught() noexcept { return g_ending != 0; }
  [[nodiscard]] static bool Caught() noexcept { return StopCaught() || EndingCaught(); }

  // The mask to wait for input under: the one from before the prompt.
  [[nodiscard]] const sigset_t* WaitMask() const noexcept { return &before_; }

  // Stops the process with the stop signal caught, as its usual action
  // would have, and returns once it is continued.
  void Stop() noexcept {
    const int signo = g_stop;
    if (signo == 0) return;
    sigaction(signo, &saved_.at(signo), nullptr);
    raise(signo);  // pending, since it is blocked
    // cppcheck-suppress unreachableCode ; raise returns: the signal is blocked
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, signo);
    sigprocmask(SIG_UNBLOCK, &one, nullptr);  // stopped here until continued
    sigprocmask(SIG_BLOCK, &one, nullptr);
    sigaction(signo, &action_, nullptr);
    g_stop = 0;  // any stop asked for meanwhile was this one
  }

  // Runs one call on the terminal with the stop signals open; errno is the
  // call's.
  template <typename Call>
  auto WithStopsOpen(Call call) noexcept {
    sigprocmask(SIG_UNBLOCK, &stops_open_, nullptr);
    const auto result = call();
    const int saved_errno = errno;
    sigprocmask(SIG_BLOCK, &stops_open_, nullptr);
    errno = saved_errno;
    return result;
  }

 private:
  sigset_t caught_{};
  sigset_t stops_open_{};
  sigset_t before_{};
  struct sigaction action_ {};
  std::array<struct sigaction, NSIG> saved_{};
  std::array<bool, NSIG> installed_{};
  bool finished_ = false;
};

// The mode the prompt reads in, whatever mode the terminal was left in.
termios PromptMode(const termios& saved, Echo echo) noexcept {
  termios mode = saved;
  mode.c_iflag |= ICRNL;
  mode.c_iflag &= ~static_cast<tcflag_t>(INLCR | IGNCR | ISTRIP | IUCLC);
  mode.c_oflag |= OPOST | ONLCR;
  mode.c_lflag |= ICANON | ISIG | IEXTEN;
  if (echo == Echo::kOn) {
    mode.c_lflag |= ECHO | ECHOE | ECHOK;
  } else {
    mode.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL);
  }
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;
  return mode;
}

// Puts `mode` in force, retrying until it holds: when the process is in
// the background the kernel stops it first, and the call is made again
// once it is continued. False on any other failure.
bool Apply(int fd, const termios& mode, PromptSignals& signals) noexcept {
  for (;;) {
    if (signals.WithStopsOpen([&] { return tcsetattr(fd, TCSAFLUSH, &mode); }) == 0) return true;
    if (errno != EINTR) return false;
    signals.Stop();
  }
}

// Reads up to the end of a line into `line` (kTerminalLineLimit + 1 bytes),
// setting `length` to the characters before it. Returns what stopped it
// short, if anything; a caught signal is kInterrupted.
std::optional<PromptError> ReadLine(int fd, std::string& line, std::size_t& length,
                                   PromptSignals& signals) noexcept {
  for (;;) {
    // A signal handled during the wait saves the registers in its frame.
    utils::ForgetSpilledSecrets();
    pollfd p{fd, POLLIN, 0};
    const int ready = ppoll(&p, 1, nullptr, signals.WaitMask());
    if (PromptSignals::Caught()) return PromptError::kInterrupted;
    if (ready < 0) {
      if (errno == EINTR) continue;
      return PromptError::kReadFailed;
    }
    const ssize_t n = signals.WithStopsOpen([&] { return read(fd, line.data() + length, line.size() - length); });
    if (PromptSignals::Caught()) return PromptError::kInterrupted;
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return PromptError::kReadFailed;
    }
    if (n == 0) return PromptError::kEndOfFile;
    const std::size_t end = length + static_cast<std::size_t>(n);
    for (; length < end; ++length) {
      if (line[length] == '\n' || line[length] == '\r') {
        if (length >= kTerminalLineLimit) return PromptError::kTooLong;
        return std::nullopt;
      }
    }
    if (length >= kTerminalLineLimit) return PromptError::kTooLong;
  }
}

}  // namespace

Terminal::Terminal() noexcept : fd_(open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC)) {}

Terminal::~Terminal() {
  if (fd_ >= 0) close(fd_);
}

bool Terminal::Is(int fd) const noexcept {
  // /dev/tty names the controlling terminal: `fd` is it when it is the
  // controlling terminal of this process's session.
  return ok() && isatty(fd) == 1 && tcgetsid(fd) == getsid(0);
}

namespace {

// One prompt: puts the terminal in the prompt's mode, writes `prompt`, has
// `read` take the input, and puts the mode back, on every path. `read(signals)`
// starts from nothing each time it is called: after a stop the prompt
// starts over. Returns what stopped the input short, if anything.
template <typename Read>
std::optional<PromptError> RunPrompt(int fd, std::string_view prompt, Echo echo, Read read) {
  PromptSignals signals;
  // The mode from before the first prompt is the one put back, whatever
  // happens to the terminal while the process is stopped.
  termios saved{};
  if (tcgetattr(fd, &saved) != 0) return PromptError::kReadFailed;
  const termios mode = PromptMode(saved, echo);

  std::optional<PromptError> error = PromptError::kReadFailed;
  for (;;) {
    if (!Apply(fd, mode, signals)) break;
    (void)signals.WithStopsOpen([&] { return write(fd, prompt.data(), prompt.size()); });
    error = PromptSignals::Caught() ? PromptError::kInterrupted : read(signals);
    if (echo == Echo::kOff) {
      (void)signals.WithStopsOpen([&] { return write(fd, "\n", 1); });  // the line end echo did not show
    }
    const bool restored = Apply(fd, saved, signals);
    signals.Stop();  // a stop asked for on the way, now that the mode is back
    // Continued after a stop that cut the input short: ask again.
    const bool stopped = error == PromptError::kInterrupted && !PromptSignals::EndingCaught();
    if (!stopped || !restored) break;
  }
  if (signals.Finish()) return PromptError::kInterrupted;
  return error;
}

}  // namespace

std::expected<std::string, PromptError> ReadTerminalLine(int fd, std::string_view prompt, Echo echo) {
  std::string line(kTerminalLineLimit + 1, '\0');  // never reallocated: no copy left behind
  std::size_t length = 0;
  const auto error = RunPrompt(fd, prompt, echo, [&](PromptSignals& signals) {
    explicit_bzero(line.data(), line.size());
    length = 0;
    return ReadLine(fd, line, length, signals);
  });
  if (error) {
    utils::Wipe(line);
    return std::unexpected(*error);
  }
  line.resize(length);
  return line;
}

std::expected<std::string, PromptError> ReadTerminalText(int fd, std::string_view prompt) {
  std::string line(kTerminalLineLimit + 1, '\0');
  std::string text;
  text.reserve(kInputLimit + 1);  // never reallocated: no copy left behind
  const utils::WipeOnExit wipe_line(line);
  const auto error = RunPrompt(fd, prompt, Echo::kOn, [&](PromptSignals& signals) -> std::optional<PromptError> {
    utils::Wipe(text);
    for (;;) {
      explicit_bzero(line.data(), line.size());
      std::size_t length = 0;
      const auto line_error = ReadLine(fd, line, length, signals);
      // End of file ends the text, and hands over a line begun before it.
      const bool end = line_error == PromptError::kEndOfFile || (!line_error && length == 0);
      if (line_error && !end) return line_error;
      if (length > 0) {
        if (text.size() + length + 1 > kInputLimit) return PromptError::kTooLarge;
        text.append(line.data(), length).push_back('\n');  // a line break, as in a file
      }
      if (end) return text.empty() ? std::optional(PromptError::kNoText) : std::nullopt;
    }
  });
  if (error) {
    utils::Wipe(text);
    return std::unexpected(*error);
  }
  return text;
}

}  // namespace getmnem

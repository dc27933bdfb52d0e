#include "cmd/getmnem/terminal.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstddef>

#include "cmd/getmnem/output.h"
#include "utils/wipe.h"

namespace getmnem {
namespace {

// A line in canonical mode holds at most 4095 characters (Linux); one more
// byte leaves room to see the line feed.
constexpr std::size_t kMaxLine = 4096;

// Signals caught at the prompt, so that the terminal is restored first.
constexpr std::array<int, 7> kSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU};

volatile std::sig_atomic_t g_caught = 0;

extern "C" void OnSignal(int signo) { g_caught = signo; }

bool IsStop(int signo) { return signo == SIGTSTP || signo == SIGTTIN || signo == SIGTTOU; }

class Descriptor {
 public:
  explicit Descriptor(int fd) noexcept : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  Descriptor(Descriptor&&) = delete;
  Descriptor& operator=(Descriptor&&) = delete;
  [[nodiscard]] int get() const noexcept { return fd_; }

 private:
  int fd_;
};

// Catches the prompt's signals for its lifetime (without SA_RESTART, so a
// blocked read returns), leaving alone any signal the process ignores.
class SignalCatcher {
 public:
  SignalCatcher() noexcept {
    g_caught = 0;
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < kSignals.size(); ++i) {
      sigaction(kSignals.at(i), nullptr, &saved_.at(i));
      installed_.at(i) = saved_.at(i).sa_handler != SIG_IGN;
      if (installed_.at(i)) sigaction(kSignals.at(i), &action, nullptr);
    }
  }
  ~SignalCatcher() {
    for (std::size_t i = 0; i < kSignals.size(); ++i) {
      if (installed_.at(i)) sigaction(kSignals.at(i), &saved_.at(i), nullptr);
    }
  }
  SignalCatcher(const SignalCatcher&) = delete;
  SignalCatcher& operator=(const SignalCatcher&) = delete;
  SignalCatcher(SignalCatcher&&) = delete;
  SignalCatcher& operator=(SignalCatcher&&) = delete;

 private:
  std::array<struct sigaction, kSignals.size()> saved_{};
  std::array<bool, kSignals.size()> installed_{};
};

// Turns echo off for its lifetime and restores the saved settings after.
class EchoOff {
 public:
  EchoOff(int fd, const termios& saved) noexcept : fd_(fd), saved_(saved) {
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL);
    ok_ = tcsetattr(fd_, TCSAFLUSH, &quiet) == 0;
  }
  ~EchoOff() { tcsetattr(fd_, TCSAFLUSH, &saved_); }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;
  EchoOff(EchoOff&&) = delete;
  EchoOff& operator=(EchoOff&&) = delete;
  [[nodiscard]] bool ok() const noexcept { return ok_; }

 private:
  int fd_;
  termios saved_;
  bool ok_;
};

// Reads up to the line feed into `line`, stopping early at a caught signal.
std::expected<void, TerminalError> ReadLine(int fd, std::string& line) {
  for (;;) {
    if (g_caught != 0) return std::unexpected(TerminalError::kInterrupted);
    char c = 0;
    const ssize_t n = read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(TerminalError::kReadFailed);
    if (n == 0) return std::unexpected(TerminalError::kEndOfFile);
    if (c == '\n') return {};
    if (line.size() == kMaxLine) return std::unexpected(TerminalError::kReadFailed);
    line.push_back(c);  // capacity reserved up front: no copy left behind
  }
}

// One prompt, from echo off to echo back on. Returns the signal that ended
// it in `signo` (0 if none).
std::expected<std::string, TerminalError> PromptOnce(int fd, std::string_view prompt, int& signo) {
  termios saved{};
  if (tcgetattr(fd, &saved) != 0) return std::unexpected(TerminalError::kReadFailed);

  std::string line;
  line.reserve(kMaxLine);
  std::expected<void, TerminalError> read_result;
  {
    const SignalCatcher catcher;
    const EchoOff echo_off(fd, saved);
    if (!echo_off.ok()) return std::unexpected(TerminalError::kReadFailed);
    (void)WriteAll(fd, prompt);
    read_result = ReadLine(fd, line);
    signo = g_caught;
  }  // settings and signal actions are back from here on
  (void)WriteAll(fd, "\n");  // the line feed that echo did not show

  if (signo != 0 || !read_result) {
    utils::Wipe(line);
    return std::unexpected(signo != 0 ? TerminalError::kInterrupted : read_result.error());
  }
  return line;
}

}  // namespace

std::expected<std::string, TerminalError> ReadPassPhrase(std::string_view prompt) {
  const Descriptor tty(open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (tty.get() < 0) return std::unexpected(TerminalError::kNoTerminal);

  for (;;) {
    int signo = 0;
    auto line = PromptOnce(tty.get(), prompt, signo);
    if (signo == 0) return line;  // a line, or an error that is not a signal
    // The terminal is restored: let the signal take its usual effect.
    // raise returns after a stop signal, once the process is continued.
    raise(signo);
    // cppcheck-suppress unreachableCode
    if (!IsStop(signo)) return std::unexpected(TerminalError::kInterrupted);
    // Resumed after a stop: ask again with echo off.
  }
}

}  // namespace getmnem

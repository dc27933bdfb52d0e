#include "cmd/getmnem/terminal/signal_guard.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>

namespace getmnem {
namespace {

// Signals another process, a timer or the terminal can send whose default
// ends the process (the real-time ones too, below).
constexpr std::array kEndingSignals = {SIGALRM, SIGHUP,  SIGINT,    SIGPIPE, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2,
                                       SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSTKFLT};

// Signals whose default dumps core: caught, never blocked.
constexpr std::array kFaultSignals = {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGSYS, SIGTRAP};

bool IsStop(int signo) noexcept { return signo == SIGTSTP || signo == SIGTTIN || signo == SIGTTOU; }

bool IsEnding(int signo) noexcept {
  for (const int s : kEndingSignals) {
    if (s == signo) return true;
  }
  return signo >= SIGRTMIN && signo <= SIGRTMAX;
}

volatile std::sig_atomic_t g_ending = 0;  // the first ending signal caught
int g_guards = 0;                          // guards alive now
volatile std::sig_atomic_t g_stop = 0;    // a stop signal caught and not yet taken

// What a real fault undoes, prepared while nothing is wrong.
struct Emergency {
  volatile int fd = -1;
  volatile bool have_mode = false;
  termios mode{};
  std::array<char, 32768> clear{};
  volatile std::size_t clear_size = 0;
};
Emergency g_emergency;
// Cleared screen, scrollback, the main screen back: for a window too big
// for the sequence prepared row by row.
constexpr std::string_view kGenericClear = "\x1b[H\x1b[2J\x1b[3J\x1b[?1049l";

std::array<int, 2> g_wake{-1, -1};
alignas(16) std::array<char, 65536> g_fault_stack{};

extern "C" void OnFault(int signo, siginfo_t* info, void* /*context*/) {
  const bool sent = info != nullptr && info->si_code <= 0 && info->si_pid != getpid();
  if (sent) {
    if (g_ending == 0) g_ending = signo;
    if (g_wake[1] >= 0) (void)!write(g_wake[1], "", 1);
    return;
  }
  const int fd = g_emergency.fd;
  if (fd >= 0) {
    const std::size_t size = g_emergency.clear_size;
    if (size > 0) (void)!write(fd, g_emergency.clear.data(), size);
    if (g_emergency.have_mode) (void)tcsetattr(fd, TCSANOW, &g_emergency.mode);
  }
  (void)signal(signo, SIG_DFL);
  (void)raise(signo);  // pending until the handler returns, then the default
}

volatile std::sig_atomic_t g_resized = 0;  // SIGWINCH caught and not yet taken

extern "C" void OnResize(int /*signo*/) { g_resized = 1; }

extern "C" void OnSignal(int signo) {
  if (IsStop(signo)) {
    g_stop = signo;
  } else if (g_ending == 0) {
    g_ending = signo;
  }
}

}  // namespace

SignalGuard::SignalGuard() noexcept {
  // What was caught before any guard is none of this one's concern; what
  // an outer guard caught still is.
  if (g_guards++ == 0) {
    g_ending = 0;
    g_stop = 0;
    g_resized = 0;
  }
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

  // A change of window size ends a wait, for the display to look again.
  sigaddset(&caught_, SIGWINCH);
  sigprocmask(SIG_BLOCK, &caught_, nullptr);
  struct sigaction resize {};
  resize.sa_handler = OnResize;
  resize.sa_mask = caught_;
  if (sigaction(SIGWINCH, nullptr, &saved_.at(SIGWINCH)) == 0) {
    installed_.at(SIGWINCH) = sigaction(SIGWINCH, &resize, nullptr) == 0;
  }

  // The core-dumping signals: on a stack of their own, since a fault may
  // come from a stack that is spent, and unblocked.
  if (g_wake[0] < 0 && pipe2(g_wake.data(), O_CLOEXEC | O_NONBLOCK) != 0) g_wake = {-1, -1};
  const stack_t stack{g_fault_stack.data(), 0, g_fault_stack.size()};
  stack_set_ = sigaltstack(&stack, &old_stack_) == 0;
  fault_action_.sa_sigaction = OnFault;
  fault_action_.sa_mask = caught_;
  fault_action_.sa_flags = SA_SIGINFO | SA_ONSTACK;
  for (const int s : kFaultSignals) {
    if (sigaction(s, nullptr, &saved_.at(s)) != 0) continue;
    const bool ignored = (saved_.at(s).sa_flags & SA_SIGINFO) == 0 && saved_.at(s).sa_handler == SIG_IGN;
    if (!ignored) installed_.at(s) = sigaction(s, &fault_action_, nullptr) == 0;
  }
}

int SignalWakeFd() noexcept { return g_wake[0]; }

bool TakeResized() noexcept {
  const bool resized = g_resized != 0;
  g_resized = 0;
  return resized;
}

void SignalGuard::Arm(int fd, const termios& saved) noexcept {
  armed_ = true;
  g_emergency.have_mode = false;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  g_emergency.mode = saved;
  g_emergency.clear_size = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  g_emergency.fd = fd;
  g_emergency.have_mode = true;
}

void SignalGuard::Disarm() noexcept {
  if (!armed_) return;
  armed_ = false;
  g_emergency.fd = -1;
  g_emergency.have_mode = false;
  g_emergency.clear_size = 0;
}

void SignalGuard::SetClear(std::string_view sequence) const noexcept {
  if (!armed_) return;
  g_emergency.clear_size = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (sequence.size() > g_emergency.clear.size()) sequence = kGenericClear;
  sequence.copy(g_emergency.clear.data(), sequence.size());
  std::atomic_signal_fence(std::memory_order_seq_cst);
  g_emergency.clear_size = sequence.size();
}

bool SignalGuard::Finish() noexcept {
  if (finished_) return false;
  finished_ = true;
  --g_guards;
  Disarm();
  if (stack_set_) (void)sigaltstack(&old_stack_, nullptr);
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

bool SignalGuard::EndingPending() const noexcept {
  if (EndingCaught()) return true;
  sigset_t pending{};
  if (sigpending(&pending) != 0) return false;
  for (int s = 1; s < NSIG; ++s) {
    if (installed_.at(s) && IsEnding(s) && sigismember(&pending, s) == 1) return true;
  }
  return false;
}

bool SignalGuard::AwaitForeground(int fd) const noexcept {
  for (;;) {
    if (EndingPending()) return false;
    const pid_t foreground = tcgetpgrp(fd);
    if (foreground < 0 || foreground == getpgrp()) return true;
    (void)kill(getpid(), SIGSTOP);  // until continued; then look again
  }
}

bool SignalGuard::Write(int fd, std::string_view data) noexcept {
  while (!data.empty()) {
    const bool ending = EndingPending();
    const ssize_t n = ending ? write(fd, data.data(), data.size())
                             : WithStopsOpen([&] { return write(fd, data.data(), data.size()); });
    if (n > 0) {
      data.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) {
      Stop();  // the stop the write met, if that is what it was; then again
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{fd, POLLOUT, 0};
      (void)poll(&p, 1, 1000);
      continue;
    }
    return false;
  }
  return true;
}

bool StopCaught() noexcept { return g_stop != 0; }
bool EndingCaught() noexcept { return g_ending != 0; }

void SignalGuard::Stop() noexcept {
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

}  // namespace getmnem

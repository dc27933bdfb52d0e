// The signals of a time the terminal is not as the process found it (a
// prompt, the mnemonic on the screen): none may take effect before the
// terminal is put back.
#pragma once

#include <termios.h>

#include <csignal>

#include <array>
#include <cerrno>
#include <string_view>

namespace getmnem {

// Catches, for its lifetime, every signal whose default ends the process
// and the three stop signals; those the process inherited as ignored stay
// ignored. The signals whose default dumps core (SIGABRT, SIGSEGV, SIGBUS,
// SIGFPE, SIGILL, SIGSYS, SIGTRAP) are caught too, on a stack of their own,
// and never blocked, since a fault they stand for cannot wait: sent by
// another process they end the wait like SIGTERM; raised by a real fault,
// the handler writes the clearing sequence prepared beforehand, puts the
// terminal's saved mode back and lets the signal take effect at once (best
// effort: memory may be corrupt by then). All of them are blocked and wait in the kernel, except while
// waiting for input (ppoll with WaitMask opens them atomically, so none can
// slip in between a check and the wait) and, for the stop signals alone,
// during each call on the terminal (so that the kernel's job control stops
// a process in the background instead of failing the call).
//
// What the handlers record belongs to the process, not to one guard (see
// the functions after the class): a guard made while another lives keeps
// what the outer one caught; only the outermost forgets, at its start,
// what was caught before it.
class SignalGuard {
 public:
  SignalGuard() noexcept;
  ~SignalGuard() { (void)Finish(); }
  SignalGuard(const SignalGuard&) = delete;
  SignalGuard& operator=(const SignalGuard&) = delete;
  SignalGuard(SignalGuard&&) = delete;
  SignalGuard& operator=(SignalGuard&&) = delete;

  // Puts the signal actions and mask back. An ending signal caught on the
  // way is raised again first, so it takes its usual effect as the mask
  // opens (with the default action, the process ends here); one that
  // arrived while blocked is delivered the same way. Returns whether one
  // was caught, for a process that survives it.
  bool Finish() noexcept;

  // The mask to wait for input under: the one from before the guard.
  [[nodiscard]] const sigset_t* WaitMask() const noexcept { return &before_; }

  // Stops the process with the stop signal caught, if any, as its usual
  // action would have, and returns once it is continued.
  void Stop() noexcept;

  // What a real fault must undo at once: the terminal `fd` and its saved
  // mode, from now until Disarm or the guard's end.
  void Arm(int fd, const termios& saved) noexcept;
  void Disarm() noexcept;
  // The sequence that clears what is drawn on the armed terminal now
  // (empty: nothing to clear). Cut to a generic one when too long. Only
  // the guard that armed may set it.
  void SetClear(std::string_view sequence) const noexcept;

  // Whether an ending signal was caught, or waits blocked to be.
  [[nodiscard]] bool EndingPending() const noexcept;

  // Returns true once the process is in the foreground of the terminal
  // `fd`, stopping it (SIGSTOP, whatever SIGTTOU's disposition) until it
  // is; false, at once, when an ending signal is caught or waits.
  bool AwaitForeground(int fd) const noexcept;

  // Writes all of `data` to the terminal `fd`. A stop that the write
  // meets is taken, and the write goes on once continued; with an ending
  // signal caught or waiting, the write is made with the stops blocked, so
  // that it goes through even from the background. Never spins. Returns
  // false when the terminal could not take it.
  bool Write(int fd, std::string_view data) noexcept;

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
  struct sigaction fault_action_ {};
  stack_t old_stack_{};
  bool stack_set_ = false;
  bool armed_ = false;
  bool finished_ = false;
};

// What the handlers recorded, for the whole process.
// A stop signal caught and not yet taken (SignalGuard::Stop takes it).
[[nodiscard]] bool StopCaught() noexcept;
// An ending signal caught: the first one stays until the process ends.
[[nodiscard]] bool EndingCaught() noexcept;
[[nodiscard]] inline bool SignalCaught() noexcept { return StopCaught() || EndingCaught(); }
// Whether the window's size changed (SIGWINCH) since last asked.
bool TakeResized() noexcept;
// A descriptor that becomes readable when a signal that cannot be
// blocked was caught: waits poll it beside the terminal.
[[nodiscard]] int SignalWakeFd() noexcept;

}  // namespace getmnem

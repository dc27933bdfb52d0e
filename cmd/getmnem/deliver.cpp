/*
 * Hands a judged mnemonic over as the policy asks. A check only logs its verdict; otherwise text
 * that is not readable is refused on a terminal, a mnemonic is shown and then cleared on the
 * terminal asked on, or it is written to standard output. DeliverNothing reports a run that has no
 * mnemonic, and RefuseUnwritableOutput checks standard output before any of this.
 */
#include "cmd/getmnem/deliver.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "cmd/getmnem/descriptors.h"
#include "cmd/getmnem/display.h"
#include "cmd/getmnem/output.h"
#include "cmd/getmnem/verdict.h"

namespace getmnem {
namespace {

int Write(std::string_view mnemonic) {
  if (const int err = WriteMnemonic(mnemonic); err != 0) {
    LogError("writing mnemonic", std::strerror(err));
    return kExitFailure;
  }
  return kExitOK;
}

// A check's one line; returns its status.
int LogVerdict(const Verdict& verdict) {
  LogCheck(verdict.opened, verdict.found);
  return verdict.status;
}

}  // namespace

int Deliver(const Judged& mnemonic, Policy policy, const Notes& notes, const Terminal* screen) {
  if (policy == Policy::kCheckOnly) return LogVerdict(Judgement(mnemonic));
  const bool on_terminal = isatty(STDOUT_FILENO) == 1;
  const bool no_text = mnemonic.map.readable == Readable::kNotText;
  // Unreadable bytes exit with kExitNotOpened, except under kKeptForScripts, where every failure
  // is kExitFailure.
  const int failed = policy == Policy::kKeptForScripts || !no_text ? kExitFailure : kExitNotOpened;
  // Unreadable bytes never reach a terminal: an empty mnemonic is written in their place.
  if (on_terminal && no_text) {
    LogError("showing mnemonic",
             "it is not text, as a wrong pass phrase gives; redirect standard output to keep the bytes (> file or "
             "| od -c)");
    (void)Write("");
    return failed;
  }
  if (no_text) LogWarning("the mnemonic is not text, as a wrong pass phrase gives; check the pass phrase");
  // The show-and-clear display is used only when standard output is the terminal the pass phrase
  // was asked on.
  const bool on_screen = screen != nullptr && screen->Is(STDOUT_FILENO);
  if (screen != nullptr && on_terminal && !on_screen) {
    LogWarning(
        "standard output is another terminal than the one asked on, so the mnemonic is printed there as it is and "
        "stays on its screen");
  }
  const bool phrase = mnemonic.phrase.kind != PhraseKind::kNone;
  // The garbled note is passed to the display only when the block map found garbled runs.
  const std::string_view garbled = mnemonic.map.garbled.empty() ? std::string_view() : kGarbled;
  const Display shown =
      on_screen ? ShowAndClear(screen->fd(), mnemonic.shown.view(), notes, phrase, garbled) : Display::kNotShown;
  if (shown == Display::kNotCleared) {
    LogError("showing mnemonic",
             "the terminal went away while the mnemonic was shown, so it could not be cleared for certain");
    return kExitFailure;
  }
  if (shown == Display::kGaveUp) {
    LogError("showing mnemonic", "the mnemonic was not shown: the window was too small");
    return kExitFailure;
  }
  if (shown == Display::kWindowShrank) {
    LogError("showing mnemonic",
             "the window became too small for it, so it was cleared at once; widen the window, or pipe standard "
             "output to keep it (| cat)");
    return kExitFailure;
  }
  if (shown == Display::kClearedEarly) {
    LogError("showing mnemonic",
             "the terminal could not be read, so it was cleared at once; pipe standard output to keep it (| cat)");
    return kExitFailure;
  }
  // On another terminal the display form is printed; into a file or a pipe, the raw bytes.
  if (shown == Display::kNotShown) {
    if (const int status = Write(on_terminal ? mnemonic.shown.view() : mnemonic.bytes); status != kExitOK) return status;
  }
  // Under kKeptForScripts, anything that was written exits as OK, readable or not.
  if (policy == Policy::kKeptForScripts) return kExitOK;
  // Whatever was written, a script must not take it for the mnemonic.
  if (no_text) return kExitNotOpened;
  // Readable text still fails unless IsWhole finds it whole.
  return IsWhole(mnemonic) ? kExitOK : kExitFailure;
}

int DeliverNothing(Policy policy, Nothing why, int attempts) {
  const bool check = policy == Policy::kCheckOnly;
  if (why == Nothing::kTooShort) {
    // Outside a check, an empty mnemonic is written and the run fails.
    if (check) return LogVerdict(TooShort());
    (void)Write("");
    return kExitFailure;
  }
  const std::string tried = "no pass phrase of " + std::to_string(attempts);
  constexpr std::string_view kWhat = "; check its letter case, the spaces at either end and the keyboard layout, and "
                                     "whether the text is whole";
  if (check) {
    LogCheck(false, tried + " opens the record" + std::string(kWhat));
    return kExitNotOpened;
  }
  LogError("decrypting mnemonic", tried + " gave a readable mnemonic" + std::string(kWhat));
  (void)Write("");
  return kExitNotOpened;
}

std::optional<int> RefuseUnwritableOutput(Policy policy) {
  // A check writes no mnemonic, so only the other policies need a writable standard output;
  // without one, they fail with EBADF's message.
  if (policy == Policy::kCheckOnly || IsWritable(STDOUT_FILENO)) return std::nullopt;
  LogError("writing mnemonic", std::strerror(EBADF));
  return kExitFailure;
}

}  // namespace getmnem

#include "cmd/getmnem/deliver.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "cmd/getmnem/descriptors.h"
#include "cmd/getmnem/display.h"
#include "cmd/getmnem/output.h"

namespace getmnem {
namespace {

int Write(std::string_view mnemonic) {
  if (const int err = WriteMnemonic(mnemonic); err != 0) {
    LogError("writing mnemonic", std::strerror(err));
    return kExitFailure;
  }
  return kExitOK;
}

// What a check says of a mnemonic, with nothing of its content but its
// length; returns the status.
int Verdict(const Judged& mnemonic) {
  if (!mnemonic.is_text) {
    LogCheck(false, "the pass phrase does not open the record: what it gives is not text, as a wrong pass phrase gives");
    return kExitFailure;
  }
  if (mnemonic.cut) {
    LogCheck(false, "the record is cut: the mnemonic it gives is not whole");
    return kExitFailure;
  }
  switch (mnemonic.phrase.kind) {
    case PhraseKind::kNotWhole:
      LogCheck(false,
               "the pass phrase opens the record, but the mnemonic is not a whole BIP-39 phrase: the text may be cut "
               "or damaged");
      return kExitFailure;
    case PhraseKind::kBIP39:
    case PhraseKind::kElectrum:
      LogCheck(true, "the pass phrase opens the record: " + Whole(mnemonic.phrase));
      return kExitOK;
    case PhraseKind::kNone:
      break;
  }
  LogCheck(true, "the pass phrase opens the record: a text of " + std::to_string(mnemonic.bytes.size()) +
                     " bytes; it is no BIP-39 or Electrum phrase, so whether it is whole cannot be told");
  return kExitOK;
}

}  // namespace

int Deliver(const Judged& mnemonic, Policy policy, const Notes& notes, const Terminal* screen) {
  if (policy == Policy::kCheckOnly) return Verdict(mnemonic);
  const bool on_terminal = isatty(STDOUT_FILENO) == 1;
  if (on_terminal && !mnemonic.is_text) {
    LogError("showing mnemonic",
             "it is not text, as a wrong pass phrase gives; redirect standard output to keep the bytes (> file or "
             "| od -c)");
    return DeliverNothing(Policy::kStrict);
  }
  if (!mnemonic.is_text) LogWarning("the mnemonic is not text, as a wrong pass phrase gives; check the pass phrase");
  const bool on_screen = screen != nullptr && screen->Is(STDOUT_FILENO);
  if (screen != nullptr && on_terminal && !on_screen) {
    LogWarning(
        "standard output is another terminal than the one asked on, so the mnemonic is printed there as it is and "
        "stays on its screen");
  }
  const Display shown = on_screen ? ShowAndClear(screen->fd(), mnemonic.text, notes) : Display::kNotShown;
  if (shown == Display::kNotCleared) {
    LogError("showing mnemonic",
             "the terminal went away while the mnemonic was shown, so it could not be cleared for certain");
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
  if (shown == Display::kNotShown) {
    if (const int status = Write(on_terminal ? mnemonic.text : mnemonic.bytes); status != kExitOK) return status;
  }
  if (policy == Policy::kKeptForScripts) return kExitOK;
  // Whatever was written, a script must not take it for the mnemonic.
  return IsWhole(mnemonic) ? kExitOK : kExitFailure;
}

int DeliverNothing(Policy policy) {
  if (policy == Policy::kCheckOnly) {
    LogCheck(false, "the text is too short to hold a mnemonic");
    return kExitFailure;
  }
  (void)Write("");
  return kExitFailure;
}

std::optional<int> RefuseUnwritableOutput(Policy policy) {
  if (policy == Policy::kCheckOnly || IsWritable(STDOUT_FILENO)) return std::nullopt;
  LogError("writing mnemonic", std::strerror(EBADF));
  return kExitFailure;
}

}  // namespace getmnem

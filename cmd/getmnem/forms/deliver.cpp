#include "cmd/getmnem/forms/deliver.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "cmd/getmnem/io/descriptors.h"
#include "cmd/getmnem/io/output.h"
#include "cmd/getmnem/terminal/display.h"

namespace getmnem {
namespace {

// The ways a display can end without having shown the mnemonic whole and
// cleared it, and what each says: whatever was found, the run failed.
struct DisplayEnd {
  Display display;
  std::string_view why;
};
constexpr DisplayEnd kDisplayEnds[] = {
    {Display::kNotCleared, "the terminal went away while the mnemonic was shown, so it could not be cleared for certain"},
    {Display::kGaveUp, "the mnemonic was not shown: the window was too small"},
    {Display::kWindowShrank,
     "the window became too small for it, so it was cleared at once; widen the window, or pipe standard output to "
     "keep it (| cat)"},
    {Display::kEndedEarly,
     "q ended the display before its last page, so the mnemonic was not shown whole; run again and page to the end, "
     "or pipe standard output to keep it (| cat)"},
    {Display::kClearedEarly,
     "the terminal could not be read, so it was cleared at once; pipe standard output to keep it (| cat)"},
};

int Write(std::string_view mnemonic) {
  if (const int err = WriteMnemonic(mnemonic); err != 0) {
    LogError("writing mnemonic", std::strerror(err));
    return kExitFailure;
  }
  return kExitOK;
}

}  // namespace

int Deliver(const Finding& finding, Policy policy, const Terminal* screen) {
  const int status = StatusOf(finding.outcome, policy);
  if (finding.outcome == Outcome::kTooShort) {
    // What the text itself says, before the error it leads to.
    if (finding.about_text) LogWarning(*finding.about_text);
    LogLine("Error decrypting mnemonic " + finding.error);
    if (policy == Policy::kCheckOnly) {
      LogCheck(false, finding.Verdict());
    } else {
      (void)Write("");
    }
    return status;
  }
  // The lines that say what was found, from the finding: logged, and the
  // same lines above the mnemonic on a display.
  Notes notes;
  // A check's verdict names the mend itself.
  const bool said_by_verdict = policy == Policy::kCheckOnly && finding.outcome == Outcome::kMended;
  for (const std::string& note : said_by_verdict ? Notes() : finding.AllNotes()) {
    notes.push_back(WarningLine(note));
    LogLine(notes.back());
  }
  if (policy == Policy::kCheckOnly) {
    LogCheck(finding.Opened(), finding.Verdict());
    return status;
  }
  const Judged& mnemonic = finding.judged;
  const bool on_terminal = isatty(STDOUT_FILENO) == 1;
  const bool no_text = finding.outcome == Outcome::kDoesNotOpen;  // no part of it text
  if (on_terminal && no_text) {
    // Not written: the two-argument form, whose status says only whether
    // something was written, fails; the others say it does not open.
    const int failed = policy == Policy::kKeptForScripts ? kExitFailure : status;
    LogError("showing mnemonic",
             "it is not text, as a wrong pass phrase gives; redirect standard output to keep the bytes (> file or "
             "| od -c)");
    (void)Write("");
    return failed;
  }
  if (no_text) LogWarning("the mnemonic is not text, as a wrong pass phrase gives; check the pass phrase");
  const bool on_screen = screen != nullptr && screen->Is(STDOUT_FILENO);
  if (screen != nullptr && on_terminal && !on_screen) {
    LogWarning(
        "standard output is another terminal than the one asked on, so the mnemonic is printed there as it is and "
        "stays on its screen");
  }
  const bool phrase = mnemonic.phrase.kind != PhraseKind::kNone;
  const std::string_view garbled = mnemonic.map.garbled.empty() ? std::string_view() : kGarbled;
  const Display shown =
      on_screen ? ShowAndClear(screen->fd(), mnemonic.shown.view(), notes, phrase, garbled) : Display::kNotShown;
  for (const DisplayEnd& end : kDisplayEnds) {
    if (end.display != shown) continue;
    LogError("showing mnemonic", end.why);
    return kExitFailure;
  }
  if (shown == Display::kNotShown) {
    if (const int written = Write(on_terminal ? mnemonic.shown.view() : mnemonic.bytes); written != kExitOK) return written;
  }
  // Whatever was written, a script must not take it for the mnemonic.
  return status;
}

int DeliverNoAttemptOpens(Policy policy, int attempts) {
  const bool check = policy == Policy::kCheckOnly;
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
  if (policy == Policy::kCheckOnly || IsWritable(STDOUT_FILENO)) return std::nullopt;
  LogError("writing mnemonic", std::strerror(EBADF));
  return kExitFailure;
}

}  // namespace getmnem

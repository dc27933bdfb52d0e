#include "cmd/getmnem/attempts.h"

#include <string>
#include <utility>

#include "cmd/getmnem/deliver.h"
#include "cmd/getmnem/diagnose.h"
#include "cmd/getmnem/failures.h"
#include "cmd/getmnem/judge.h"
#include "cmd/getmnem/output.h"
#include "cmd/getmnem/recover.h"
#include "utils/algorithm_utils.h"
#include "utils/email_utils.h"

namespace getmnem {
namespace {

constexpr int kAttempts = 3;
constexpr std::string_view kPrompt = "Pass phrase: ";

std::string RetryPrompt(int attempt) {
  return "That pass phrase does not give a readable mnemonic; try again (" + std::to_string(attempt) + " of " +
         std::to_string(kAttempts) + ").\n" + std::string(kPrompt);
}

}  // namespace

int RecoverAskingPassPhrase(const Terminal& terminal, std::string_view text, Policy policy) {
  Notes notes;
  const utils::Base64URLScan scan = Diagnose(text, notes);
  if (scan.decoded < utils::kMnemonicIVSize) {  // no pass phrase can mend it: ask for none
    LogLine("Error decrypting mnemonic ciphertext too short");
    return DeliverNothing(policy);
  }
  for (int attempt = 1; attempt <= kAttempts; ++attempt) {
    auto pass_phrase = ReadTerminalLine(terminal.fd(), attempt == 1 ? std::string(kPrompt) : RetryPrompt(attempt),
                                        Echo::kOff);
    if (!pass_phrase) return PromptFailed(pass_phrase.error(), Wanted::kPassPhrase);
    utils::Secret key = utils::HashMD5(*pass_phrase);
    *pass_phrase = utils::Secret();

    auto result = Decrypt(std::move(key), text);
    if (!result) {  // cannot happen after the check above; reported all the same
      LogLine("Error decrypting mnemonic " + result.error());
      return DeliverNothing(policy);
    }
    // A result that is text came from the right pass phrase: a phrase that
    // is not whole is reported, not asked again for.
    if (const Judged mnemonic = Judge(*result, scan, notes); mnemonic.is_text) {
      return Deliver(mnemonic, policy, notes, &terminal);
    }
  }
  const std::string what = "check its letter case, the spaces at either end and the keyboard layout, and "
                           "whether the text is whole";
  if (policy == Policy::kCheckOnly) {
    LogCheck(false, "no pass phrase of " + std::to_string(kAttempts) + " opens the record; " + what);
    return kExitFailure;
  }
  LogError("decrypting mnemonic",
           "no pass phrase of " + std::to_string(kAttempts) + " gave a readable mnemonic; " + what);
  return DeliverNothing(policy);
}

}  // namespace getmnem

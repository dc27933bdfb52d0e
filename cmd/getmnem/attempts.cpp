/*
 * Hands out one key per call to Next: each call reads a pass phrase from the terminal with echo
 * off and returns its MD5 hash, until the attempts are spent.
 */
#include "cmd/getmnem/attempts.h"

#include <string>

#include "cmd/getmnem/failures.h"
#include "utils/email_utils.h"

namespace getmnem {
namespace {

constexpr std::string_view kPrompt = "Pass phrase: ";

std::string RetryPrompt(int attempt) {
  return "That pass phrase does not give a readable mnemonic; try again (" + std::to_string(attempt) + " of " +
         std::to_string(PromptedKeys::kAttempts) + ").\n" + std::string(kPrompt);
}

}  // namespace

std::expected<utils::Secret, KeySource::NoKey> PromptedKeys::Next() {
  // Once every attempt is used, the NoKey carries no status, only the count, so the caller reports
  // that none opened rather than a prompt failure.
  if (asked_ == kAttempts) return std::unexpected(NoKey{std::nullopt, kAttempts});
  ++asked_;
  // The first attempt shows the bare prompt; later ones name the attempt, as in "2 of" the total.
  auto pass_phrase =
      ReadTerminalLine(terminal_.fd(), asked_ == 1 ? std::string(kPrompt) : RetryPrompt(asked_), Echo::kOff);
  if (!pass_phrase) return std::unexpected(NoKey{PromptFailed(pass_phrase.error(), Wanted::kPassPhrase)});
  utils::Secret key = utils::HashMD5(pass_phrase->view());
  *pass_phrase = utils::Secret();  // gone before the mnemonic is shown
  return key;
}

}  // namespace getmnem

/*
 * Supplies keys for the prompt forms. Each Next asks the terminal for a pass phrase with echo off
 * and hashes it with MD5 into a key, until kAttempts have been asked. Offer asks a yes/no question
 * with echo on.
 */
#include "cmd/getmnem/forms/attempts.h"

#include <string>

#include "cmd/getmnem/forms/failures.h"
#include "utils/email_utils.h"

namespace getmnem {
namespace {

constexpr std::string_view kPrompt = "Pass phrase: ";

std::string RetryPrompt(int attempt) {
  return "That pass phrase does not give a readable mnemonic; try again (" + std::to_string(attempt) + " of " +
         std::to_string(PromptedKeys::kAttempts) + ").\n" + std::string(kPrompt);
}

}  // namespace

std::expected<KeySource::Attempt, KeySource::NoKey> PromptedKeys::Next() {
  // After the last attempt, the error carries no status, only the count of attempts.
  if (asked_ == kAttempts) return std::unexpected(NoKey{std::nullopt, kAttempts});
  ++asked_;
  auto pass_phrase =
      ReadTerminalLine(terminal_.fd(), asked_ == 1 ? std::string(kPrompt) : RetryPrompt(asked_), Echo::kOff);
  if (!pass_phrase) return std::unexpected(NoKey{PromptFailed(pass_phrase.error(), Wanted::kPassPhrase)});
  utils::Secret key = utils::HashMD5(pass_phrase->view());
  // Kept for the search of its slips, and gone before the mnemonic is shown.
  return Attempt{std::move(key), std::move(*pass_phrase)};
}

bool PromptedKeys::Offer(std::string_view question) {
  auto answer = ReadTerminalLine(terminal_.fd(), std::string(question), Echo::kOn);
  if (!answer) return false;
  const std::string_view said = answer->view();
  // Any other answer, or a failed read, counts as no.
  return said == "y" || said == "Y" || said == "yes" || said == "Yes" || said == "YES";
}

}  // namespace getmnem

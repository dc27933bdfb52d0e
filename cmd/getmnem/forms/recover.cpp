#include "cmd/getmnem/forms/recover.h"

#include <utility>

#include "cmd/getmnem/examine/examine.h"
#include "cmd/getmnem/forms/deliver.h"
#include "cmd/getmnem/io/output.h"
#include "cmd/getmnem/io/settings.h"

namespace getmnem {

std::expected<KeySource::Attempt, KeySource::NoKey> GivenKey::Next() {
  if (given_) return std::unexpected(NoKey{});
  given_ = true;
  return Attempt{std::move(key_), std::move(pass_phrase_)};
}

namespace {

// Whether a result no part of which is text may come from a slip of the
// pass phrase, and one is to be sought.
bool SeekPassSlip(const Finding& finding, Policy policy) {
  return finding.outcome == Outcome::kDoesNotOpen && policy != Policy::kKeptForScripts && RunSettings().mend;
}

}  // namespace

int Recover(KeySource& keys, std::string_view text, Policy policy, Outcome* outcome) {
  const auto deliver = [&](const Finding& finding) {
    if (outcome != nullptr) *outcome = finding.outcome;
    return Deliver(finding, policy, keys.AskedOn());
  };
  // A copy's margin is no part of the text, but where the old scripts'
  // form reads the text exactly as the format says.
  const Decoded record = Decode(text, policy == Policy::kKeptForScripts ? Reading::kAsStored : Reading::kCopy);
  const Mending mending = policy == Policy::kKeptForScripts ? Mending::kNone : Mending::kAll;
  // No pass phrase can mend a text too short: ask for none.
  if (keys.Asks() && record.TooShort()) return deliver(TooShort(record));
  for (;;) {
    auto attempt = keys.Next();
    if (!attempt) {
      const KeySource::NoKey& none = attempt.error();
      if (const std::optional<int> status = none.status) return *status;
      return DeliverNoAttemptOpens(policy, none.attempts);
    }
    const Finding finding = Examine(record, std::move(attempt->key), mending);
    std::optional<utils::Secret>& pass_phrase = attempt->pass_phrase;
    if (pass_phrase && SeekPassSlip(finding, policy)) {
      std::optional<PassSlip> slip = FindPassSlip(record, std::move(*pass_phrase), keys.Source());
      pass_phrase.reset();
      if (slip && !keys.Asks()) {
        // A script is told which slip, never given what it opens.
        LogWarning(slip->said + "; check the pass phrase");
      } else if (slip) {
        if (keys.Offer(slip->said + ". Use it? [y/N] ")) {
          return deliver(Examine(record, std::move(slip->key), mending));
        }
        continue;  // that attempt is spent
      }
    }
    attempt->pass_phrase.reset();
    // No part of it text: a mistyped pass phrase, when there may be another.
    if (finding.outcome == Outcome::kDoesNotOpen && keys.Asks()) continue;
    return deliver(finding);
  }
}

}  // namespace getmnem

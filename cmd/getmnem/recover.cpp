#include "cmd/getmnem/recover.h"

#include <utility>

#include "cmd/getmnem/deliver.h"
#include "cmd/getmnem/examine.h"

namespace getmnem {

std::expected<utils::Secret, KeySource::NoKey> GivenKey::Next() {
  if (given_) return std::unexpected(NoKey{});
  given_ = true;
  return std::move(key_);
}

int Recover(KeySource& keys, std::string_view text, Policy policy) {
  // A copy's margin is no part of the text, but where the old scripts'
  // form reads the text exactly as the format says.
  const Decoded record = Decode(text, policy == Policy::kKeptForScripts ? Reading::kAsStored : Reading::kCopy);
  // No pass phrase can mend a text too short: ask for none.
  if (keys.Asks() && record.TooShort()) return Deliver(TooShort(record), policy);
  for (;;) {
    auto key = keys.Next();
    if (!key) {
      const KeySource::NoKey& none = key.error();
      if (const std::optional<int> status = none.status) return *status;
      return DeliverNoAttemptOpens(policy, none.attempts);
    }
    const Finding finding =
        Examine(record, std::move(*key), policy == Policy::kKeptForScripts ? Mending::kNone : Mending::kAll);
    // No part of it text: a mistyped pass phrase, when there may be another.
    if (finding.outcome == Outcome::kDoesNotOpen && keys.Asks()) continue;
    return Deliver(finding, policy, keys.AskedOn());
  }
}

}  // namespace getmnem

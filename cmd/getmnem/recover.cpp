#include "cmd/getmnem/recover.h"

#include <utility>

#include "cmd/getmnem/deliver.h"
#include "cmd/getmnem/diagnose.h"
#include "cmd/getmnem/judge.h"
#include "cmd/getmnem/output.h"
#include "utils/algorithm_utils.h"
#include "utils/base64_utils.h"
#include "utils/scrub.h"

namespace getmnem {
namespace {

void LogDecryptionError(std::string_view message) { LogLine("Error decrypting mnemonic " + std::string(message)); }

}  // namespace

std::expected<utils::Secret, KeySource::NoKey> GivenKey::Next() {
  if (given_) return std::unexpected(NoKey{});
  given_ = true;
  return std::move(key_);
}

std::expected<utils::Secret, std::string> Decrypt(utils::Secret key, std::string_view decoded) {
  auto result = utils::DecryptDecoded(key.bytes(), decoded);
  { const utils::Secret used = std::move(key); }  // wiped and given back here
  utils::ForgetSpilledSecrets();
  return result;
}

Recovered Recover(KeySource& keys, std::string_view text, Policy policy, const Terminal* screen) {
  // A copy's margin is no part of the text, but where the old scripts'
  // form reads the text exactly as the format says.
  std::size_t offset = 0;
  if (policy != Policy::kKeptForScripts) text = WithoutMargin(text, offset);
  // Decoded once, whatever number of pass phrases is tried on it.
  const utils::DecodedText decoded = utils::DecodeText(text);
  const utils::Base64URLScan& scan = decoded.scan;
  const auto failed = [&](Nothing why, int attempts) { return Recovered{DeliverNothing(policy, why, attempts), false}; };
  // What the text itself says, before the error it leads to.
  const auto too_short = [&](std::string_view error) {
    if (const auto warning = Diagnose(text, scan, false, offset)) LogWarning(*warning);
    LogDecryptionError(error);
    return failed(Nothing::kTooShort, 0);
  };
  // No pass phrase can mend a text too short: ask for none.
  if (keys.Asks() && scan.decoded < utils::kMnemonicIVSize) return too_short(utils::kCipherTextTooShort);
  for (;;) {
    auto key = keys.Next();
    if (!key) {
      const KeySource::NoKey& none = key.error();
      if (const std::optional<int> status = none.status) return {*status, false};
      return failed(Nothing::kNoAttemptOpens, none.attempts);
    }
    const auto result = Decrypt(std::move(*key), decoded.bytes.view());
    if (!result) return too_short(result.error());
    Judged mnemonic = Judge(result->view(), text, scan, offset);
    // No part of it text: a mistyped pass phrase, when there may be another.
    if (mnemonic.map.readable == Readable::kNotText && keys.Asks()) continue;

    Notes notes;
    if (auto warning = Diagnose(text, scan, mnemonic.rest_ignored, offset)) notes.push_back(std::move(*warning));
    for (std::string& finding : mnemonic.findings) notes.push_back(std::move(finding));
    for (std::string& note : notes) note = LogWarning(note);
    return {Deliver(mnemonic, policy, notes, screen), mnemonic.map.readable != Readable::kNotText};
  }
}

}  // namespace getmnem

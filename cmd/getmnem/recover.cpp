#include "cmd/getmnem/recover.h"

#include <utility>

#include "cmd/getmnem/deliver.h"
#include "cmd/getmnem/diagnose.h"
#include "cmd/getmnem/judge.h"
#include "cmd/getmnem/output.h"
#include "utils/algorithm_utils.h"
#include "utils/scrub.h"

namespace getmnem {

std::expected<utils::Secret, std::string> Decrypt(utils::Secret key, std::string_view text) {
  auto result = utils::DecryptString(key.bytes(), text);
  { const utils::Secret used = std::move(key); }  // wiped and unmapped here
  utils::ForgetSpilledSecrets();
  return result;
}

int RecoverWithKey(utils::Secret key, std::string_view text, Policy policy, std::string_view hint) {
  Notes notes;
  const utils::Base64URLScan scan = Diagnose(text, notes);
  auto result = Decrypt(std::move(key), text);
  if (!result) {
    LogLine("Error decrypting mnemonic " + result.error());
    if (!hint.empty()) LogHint(hint);
    return DeliverNothing(policy);
  }
  const Judged mnemonic = Judge(*result, scan, notes);
  const int status = Deliver(mnemonic, policy, notes);
  if (!hint.empty() && (status != kExitOK || !mnemonic.is_text)) LogHint(hint);
  return status;
}

}  // namespace getmnem

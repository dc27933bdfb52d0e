// One key and one text: decrypt, judge, hand over.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "cmd/getmnem/status.h"
#include "utils/secret.h"

namespace getmnem {

// Decrypts `text` under `key`, which is gone once used, and clears what
// the steps spilled into registers and the stack.
std::expected<utils::Secret, std::string> Decrypt(utils::Secret key, std::string_view text);

// Diagnoses `text`, decrypts it under `key`, judges the result and hands it
// over as `policy` says. `hint`, unless empty, is logged once more when the
// run fails or gives no text. Returns the exit status.
int RecoverWithKey(utils::Secret key, std::string_view text, Policy policy, std::string_view hint = {});

}  // namespace getmnem

// The prompt forms' attempts: a pass phrase asked for on the terminal, up
// to three times.
#pragma once

#include <string_view>

#include "cmd/getmnem/prompt.h"
#include "cmd/getmnem/status.h"

namespace getmnem {

// Asks for the pass phrase on `terminal` and hands the mnemonic over as
// `policy` says. A result that is not text means a mistyped pass phrase,
// so it asks again, three times in all; a text that cannot give a mnemonic
// fails before any prompt. Returns the exit status.
int RecoverAskingPassPhrase(const Terminal& terminal, std::string_view text, Policy policy);

}  // namespace getmnem

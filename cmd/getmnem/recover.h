// The steps every form of the command shares: warn about the text, decrypt
// it, and hand the mnemonic over.
#pragma once

#include <string>
#include <string_view>

#include "cmd/getmnem/input.h"
#include "cmd/getmnem/prompt.h"

namespace getmnem {

inline constexpr int kExitOK = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

// Logs a warning when decoding `text` stops short of its end, naming the
// character where it does: the mnemonic comes out cut short there.
void WarnIfMalformed(std::string_view text);

// Decrypts `text` under `key` (wiped once used) and writes the mnemonic,
// unless standard output is a terminal and the mnemonic is not text.
// Returns the exit status.
int RecoverWithKey(std::string& key, std::string_view text);

// Asks for the pass phrase on `terminal` and writes the mnemonic. A result
// that is not text means a mistyped pass phrase, so it asks again, three
// times in all. Returns the exit status.
int RecoverAskingPassPhrase(const Terminal& terminal, std::string_view text);

// Logs why standard input gave no `what` ("pass phrase", "encrypted
// text"), and returns the exit status.
int InputFailed(const InputError& error, std::string_view what);

// Logs why no line came from a prompt for `what` ("pass phrase",
// "encrypted text"), and returns the exit status.
int PromptFailed(PromptError error, std::string_view what);

}  // namespace getmnem

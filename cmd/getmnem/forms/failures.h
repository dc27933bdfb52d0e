// The messages of input that could not be had: from standard input, a pass
// phrase file, or a prompt.
#pragma once

#include <cstdint>
#include <string_view>

#include "cmd/getmnem/io/input.h"
#include "cmd/getmnem/terminal/prompt.h"

namespace getmnem {

// What was to be read.
enum class Wanted : std::uint8_t { kPassPhrase, kEncryptedText };

// Logs why `source` ("standard input", or a pass phrase file named as
// Quoted gives it) gave no `wanted`, and returns the exit status.
int InputFailed(const InputError& error, Wanted wanted, std::string_view source);

// Logs why no line came from the prompt for `wanted`, and returns the exit
// status.
int PromptFailed(PromptError error, Wanted wanted);

}  // namespace getmnem

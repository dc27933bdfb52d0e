// The steps every form of the command shares: look at the text, decrypt
// it, and hand the mnemonic over with the status its form gives.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "cmd/getmnem/input.h"
#include "cmd/getmnem/prompt.h"
#include "utils/secret.h"

namespace getmnem {

inline constexpr int kExitOK = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

// How a form reports a result that is not text or is cut short.
enum class Form : std::uint8_t {
  // getmnem PASS TEXT: stored scripts rely on its output and status, so
  // both stay 0; warnings alone say what is wrong.
  kArguments,
  // Every other form: the bytes are written into a pipe or a file,
  // whatever they are, and the status says whether they are the whole
  // mnemonic: 1 for a result that is not text or a mnemonic cut short.
  kStrict,
  // getmnem --check: nothing is written or shown, whatever standard output
  // is; one line says whether the pass phrase opens the record, and the
  // status is that of kStrict.
  kCheck,
};

// Decrypts `text` under `key` (gone once used) and writes the mnemonic as
// `form` says. `hint`, unless empty, is logged once more when the run fails
// or gives no text. Returns the exit status.
int RecoverWithKey(utils::Secret key, std::string_view text, Form form, std::string_view hint = {});

// Asks for the pass phrase on `terminal` and writes the mnemonic. A result
// that is not text means a mistyped pass phrase, so it asks again, three
// times in all. A text that cannot give a mnemonic fails before any
// prompt. Returns the exit status.
int RecoverAskingPassPhrase(const Terminal& terminal, std::string_view text, Form form = Form::kStrict);

// Fails, before any prompt, a run whose standard output cannot take the
// mnemonic (closed, or open for reading only): nobody should type a pass
// phrase for nothing. Returns the exit status, or none when it can.
std::optional<int> RefuseUnwritableOutput();

// Logs why `source` ("standard input", or a file's name) gave no `what`
// ("pass phrase", "encrypted text"), and returns the exit status.
int InputFailed(const InputError& error, std::string_view what, std::string_view source);

// Logs why no line came from a prompt for `what` ("pass phrase",
// "encrypted text"), and returns the exit status.
int PromptFailed(PromptError error, std::string_view what);

}  // namespace getmnem

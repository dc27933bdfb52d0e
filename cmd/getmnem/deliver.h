// Handing the mnemonic over: into a pipe or a file as it is, onto a
// terminal only as text, onto the prompt's own terminal so that it leaves
// no trace, or, for a check, nowhere: a verdict instead.
#pragma once

#include <cstdint>
#include <optional>

#include "cmd/getmnem/judge.h"
#include "cmd/getmnem/notes.h"
#include "cmd/getmnem/prompt.h"
#include "cmd/getmnem/status.h"

namespace getmnem {

// Hands `mnemonic` over as `policy` says, shown below `notes` when it goes
// onto `screen` (a prompt form's terminal, with a person before it).
// Returns the exit status.
int Deliver(const Judged& mnemonic, Policy policy, const Notes& notes, const Terminal* screen = nullptr);

// Why nothing was decrypted.
enum class Nothing : std::uint8_t {
  kTooShort,        // the text decodes to fewer bytes than an IV
  kNoAttemptOpens,  // no pass phrase typed at the prompt opens the record
};

// Ends a run that decrypted nothing: the lone line feed, or for a check
// the line that says why (after kNoAttemptOpens, how many `attempts`
// there were). Returns the exit status.
int DeliverNothing(Policy policy, Nothing why, int attempts = 0);

// Fails, before any prompt, a run whose standard output cannot take the
// mnemonic (closed, or open for reading only): nobody should type a pass
// phrase for nothing. A check writes nothing there, so refuses nothing.
// Returns the exit status, or none when the run may go on.
std::optional<int> RefuseUnwritableOutput(Policy policy);

}  // namespace getmnem

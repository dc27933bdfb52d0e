// Handing the mnemonic over: into a pipe or a file as it is, onto a
// terminal only as text, onto the prompt's own terminal so that it leaves
// no trace, or, for a check, nowhere: a verdict instead.
#pragma once

#include <optional>

#include "cmd/getmnem/examine/examine.h"
#include "cmd/getmnem/io/status.h"
#include "cmd/getmnem/terminal/prompt.h"

namespace getmnem {

// Says what `finding` found (its notes, as warnings), then hands its
// mnemonic over as `policy` says: shown below those lines when it goes
// onto `screen` (a prompt form's terminal, with a person before it).
// Returns the exit status, as outcome.h has it for the form.
int Deliver(const Finding& finding, Policy policy, const Terminal* screen = nullptr);

// Ends a run where no pass phrase typed at the prompt opened the record:
// the lone line feed, or for a check the line that says so (how many
// `attempts` there were). Returns the exit status.
int DeliverNoAttemptOpens(Policy policy, int attempts);

// Fails, before any prompt, a run whose standard output cannot take the
// mnemonic (closed, or open for reading only): nobody should type a pass
// phrase for nothing. A check writes nothing there, so refuses nothing.
// Returns the exit status, or none when the run may go on.
std::optional<int> RefuseUnwritableOutput(Policy policy);

}  // namespace getmnem

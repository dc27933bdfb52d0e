// The command's two output streams: the payload on standard output and
// dated log lines on standard error. Plain write(2) with no stdio buffer,
// so no copy of the mnemonic is left behind in a buffer we cannot wipe.
//
// The rule for messages. Each is one dated line on standard error, of one
// of these kinds, each written by its own function below:
//  - an error: "Error <doing what>: <why>" ("Error writing mnemonic: No
//    space left on device"), or "Error: <what is wrong>" where no action
//    names it ("Error: unknown option -x (see getmnem --help)"). The
//    system's reason (strerror) comes last, after a colon. The decryption
//    error keeps its historic shape, "Error decrypting mnemonic <message>".
//  - a warning: "Warning: <what is wrong>; <what follows from it>".
//  - a hint: a sentence that says what to do instead, with no prefix
//    ("To check a record, write: getmnem --check - < FILE").
//  - a check's verdict: "Check: <found>" or "Check failed: <why>".
// After the prefix the words are in lower case and no line ends with a
// full stop. Anything that came from outside (an argument, a file name, a
// character of the text) reaches a message only through Quoted.
#pragma once

#include <string>
#include <string_view>

namespace getmnem {

// Writes all of `data` to `fd`, retrying short writes and interruptions,
// and waiting for room when `fd` was left non-blocking. Returns 0, or the
// errno of the write that failed.
int WriteAll(int fd, std::string_view data) noexcept;

// Writes one line to standard error: the local date and time as
// "YYYY/MM/DD HH:MM:SS", a space, `message`, a line feed. Local time follows
// the TZ environment variable. A failed write is ignored: there is nowhere
// left to report it.
void LogLine(std::string_view message) noexcept;

// Writes the mnemonic and its line feed to standard output, in one call
// where the stream takes them at once, then closes it so that a deferred
// write error surfaces too. Returns 0 or an errno.
int WriteMnemonic(std::string_view mnemonic) noexcept;

// `bytes` as a message may show them: printable ASCII as it is, any other
// byte as \xNN, so that nothing from outside reaches a terminal raw.
std::string Printable(std::string_view bytes);
// The same, appended to `out`.
void AppendPrintable(std::string& out, std::string_view bytes);

// `bytes` as Printable shows them, between single quotes: a file name, an
// argument, a character of a text ('' for an empty one).
std::string Quoted(std::string_view bytes);

// The kinds of message above, one function each. A warning is returned as
// logged, without the date, for the display to show beside the mnemonic.
void LogError(std::string_view doing, std::string_view why);  // doing empty: "Error: why"
// "Warning: what": a warning's line, as it is logged and as the display
// shows it above the mnemonic.
std::string WarningLine(std::string_view what);
std::string LogWarning(std::string_view what);
void LogHint(std::string_view sentence);
void LogCheck(bool opened, std::string_view found);  // "Check: found", or "Check failed: found"

}  // namespace getmnem

// The command's two output streams: the payload on standard output and
// dated log lines on standard error. Plain write(2) with no stdio buffer,
// so no copy of the mnemonic is left behind in a buffer we cannot wipe.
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

// Writes the mnemonic and its line feed to standard output, then closes it
// so that a deferred write error surfaces too. Returns 0 or an errno.
int WriteMnemonic(std::string_view mnemonic) noexcept;

// `bytes` as a message may show them: printable ASCII as it is, any other
// byte as \xNN, so that nothing from outside reaches a terminal raw.
std::string Printable(std::string_view bytes);

}  // namespace getmnem

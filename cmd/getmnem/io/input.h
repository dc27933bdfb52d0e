// Reading the secrets that come on standard input.
#pragma once

#include <cstddef>
#include <expected>
#include <string_view>

#include "utils/secret.h"

namespace getmnem {

// The most standard input may hold: far more than any encrypted mnemonic.
inline constexpr std::size_t kInputLimit = std::size_t{1} << 20;

struct InputError {
  enum Kind {
    kEmpty,       // end of file before a single byte
    kTooLarge,    // more than kInputLimit bytes
    kReadFailed,  // open(2) or read(2) failed with `error`
    kTerminal,    // ReadFile: the file is a terminal, which would echo what is typed
    kOwnOutput,   // ReadFile: a pipe that this process's standard output writes to
  } kind;
  int error = 0;
};

// Reads `fd` to its end, waiting for the writer when `fd` was left
// non-blocking, into a Secret (each one outgrown on the way is wiped).
std::expected<utils::Secret, InputError> ReadAll(int fd);

// Reads the file at `path` as ReadAll reads standard input: at most
// kInputLimit bytes, wiped on the way. A FIFO or /dev/fd/N works as well
// (a FIFO with no writer yet is waited for, as cat(1) does), but not a
// terminal, nor the pipe this process's own standard output writes to,
// whose only writer would be this process: it would wait for ever.
std::expected<utils::Secret, InputError> ReadFile(const char* path);

struct PassAndText {
  std::string_view pass_phrase;
  std::string_view text;
};

// Splits `input` after its first line: the pass phrase is that line without
// its line feed (or a CR LF, as a terminal would end it), the text is the
// rest. Input with no line feed is all pass phrase and no text.
PassAndText SplitFirstLine(std::string_view input) noexcept;

}  // namespace getmnem

// Keeping the program's own files off descriptors 0, 1 and 2.
//
// A program started with a standard stream closed would otherwise hand that
// number to the next file it opens: the terminal opened for the prompt
// would become standard output, and the mnemonic would be written onto the
// screen, or log lines into a file.
#pragma once

namespace getmnem {

// Puts /dev/null on each of 0, 1 and 2 that is closed, opened for the other
// direction only, so that every use of it still fails with EBADF as on a
// closed descriptor while no file can take its place (glibc's own opens
// included). Call it before anything else is opened.
void HoldStandardStreams() noexcept;

// open(2), close-on-exec, moved to descriptor 3 or above should it land
// below. -1 with errno on failure.
int OpenAboveStandardStreams(const char* path, int flags) noexcept;

// After a read or a write on `fd` failed with `err`: 0 to try it again (it
// was interrupted, or `fd` was left non-blocking by whoever made it and is
// now ready for `events`, POLLIN or POLLOUT), else the errno to report.
int RetryAfter(int fd, int err, short events) noexcept;

// Whether `fd` is open for writing: a write to it can at least be tried.
bool IsWritable(int fd) noexcept;

}  // namespace getmnem

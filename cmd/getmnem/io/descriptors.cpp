#include "cmd/getmnem/io/descriptors.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace getmnem {
namespace {

bool IsClosed(int fd) noexcept { return fcntl(fd, F_GETFD) < 0 && errno == EBADF; }

// Puts /dev/null at `fd` (which is closed, and the lowest closed one, so
// open takes it) in the direction `flags` gives.
void Hold(int fd, int flags) noexcept {
  const int held = open("/dev/null", flags | O_CLOEXEC);
  if (held >= 0 && held != fd) close(held);  // somehow not the lowest: leave it closed
}

}  // namespace

void HoldStandardStreams() noexcept {
  // In order, so that each open takes the lowest closed number. Reading is
  // refused on a write-only descriptor and writing on a read-only one.
  if (IsClosed(STDIN_FILENO)) Hold(STDIN_FILENO, O_WRONLY);
  if (IsClosed(STDOUT_FILENO)) Hold(STDOUT_FILENO, O_RDONLY);
  if (IsClosed(STDERR_FILENO)) Hold(STDERR_FILENO, O_RDONLY);
}

int OpenAboveStandardStreams(const char* path, int flags) noexcept {
  const int fd = open(path, flags | O_CLOEXEC);
  if (fd < 0 || fd > STDERR_FILENO) return fd;
  const int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  const int saved_errno = errno;
  close(fd);
  errno = saved_errno;
  return moved;
}

bool IsWritable(int fd) noexcept {
  const int flags = fcntl(fd, F_GETFL);
  return flags >= 0 && (flags & O_ACCMODE) != O_RDONLY;
}

int RetryAfter(int fd, int err, short events) noexcept {
  if (err == EINTR) return 0;
  if (err == EAGAIN || err == EWOULDBLOCK) {
    pollfd p{fd, events, 0};
    if (poll(&p, 1, -1) < 0 && errno != EINTR) return errno;
    return 0;
  }
  return err;
}

}  // namespace getmnem

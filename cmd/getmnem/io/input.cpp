/*
 * Reads standard input or a named file to its end into a utils::Secret, which grows by being
 * replaced, and splits off the first line as the pass phrase. ReadFile refuses a terminal, or the
 * pipe behind this process's own standard output, before handing the descriptor to ReadAll.
 * SplitFirstLine returns views into its argument, so that Secret must outlive them.
 */
#include "cmd/getmnem/io/input.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "cmd/getmnem/io/descriptors.h"

namespace getmnem {

std::expected<utils::Secret, InputError> ReadAll(int fd) {
  utils::Secret buffer(4096);
  // Every byte the buffer holds is room for read, so length == size means it is full.
  buffer.resize(buffer.capacity());
  std::size_t length = 0;
  for (;;) {
    if (length == buffer.size()) {
      if (buffer.size() > kInputLimit) return std::unexpected(InputError{InputError::kTooLarge});
      // One byte past the limit is enough to tell that the input is over it.
      utils::Secret larger(std::min(buffer.size() * 2, kInputLimit + 1));
      larger.append(buffer.view());
      // The new buffer takes whatever capacity it got, capped at kInputLimit + 1: from 4096 it
      // doubles up to 1048576, then stops at 1048577, and filling that byte gives kTooLarge.
      larger.resize(std::min(larger.capacity(), kInputLimit + 1));
      buffer = std::move(larger);  // the old one is wiped
    }
    const ssize_t n = read(fd, buffer.data() + length, buffer.size() - length);
    if (n < 0) {
      // Interrupted, or left non-blocking by whoever made it: wait for the writer.
      if (const int err = RetryAfter(fd, errno, POLLIN); err != 0) {
        return std::unexpected(InputError{InputError::kReadFailed, err});
      }
      continue;
    }
    if (n == 0) break;
    length += static_cast<std::size_t>(n);
  }
  if (length == 0) return std::unexpected(InputError{InputError::kEmpty});
  buffer.resize(length);
  return buffer;
}

std::expected<utils::Secret, InputError> ReadFile(const char* path) {
  const int fd = OpenAboveStandardStreams(path, O_RDONLY);
  if (fd < 0) return std::unexpected(InputError{InputError::kReadFailed, errno});
  struct stat file {};
  struct stat output {};
  std::optional<InputError::Kind> refused;
  // When fstat fails on either descriptor, the pipe check is skipped and the file is read.
  if (isatty(fd) == 1) {
    refused = InputError::kTerminal;
  } else if (fstat(fd, &file) == 0 && S_ISFIFO(file.st_mode) && fstat(STDOUT_FILENO, &output) == 0 &&
             file.st_dev == output.st_dev && file.st_ino == output.st_ino) {
    refused = InputError::kOwnOutput;
  }
  if (refused) {
    close(fd);
    return std::unexpected(InputError{*refused});
  }
  auto content = ReadAll(fd);
  close(fd);
  return content;
}

PassAndText SplitFirstLine(std::string_view input) noexcept {
  const std::size_t end = input.find('\n');
  if (end == std::string_view::npos) return {input, {}};
  std::string_view line = input.substr(0, end);
  if (line.ends_with('\r')) line.remove_suffix(1);
  return {line, input.substr(end + 1)};
}

}  // namespace getmnem

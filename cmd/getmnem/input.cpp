/*
 * Reads a descriptor or a file to its end into a growing std::string, wiping each outgrown or
 * abandoned buffer, and splits the first line off what was read. ReadFile opens the file above the
 * standard streams and hands the descriptor to ReadAll. SplitFirstLine returns views into its
 * argument, which must outlive them.
 */
#include "cmd/getmnem/input.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "cmd/getmnem/descriptors.h"
#include "utils/wipe.h"

namespace getmnem {

std::expected<std::string, InputError> ReadAll(int fd) {
  std::string buffer(4096, '\0');
  std::size_t length = 0;
  for (;;) {
    if (length == buffer.size()) {
      // Sizes double from 4096 up to 1048576, then grow to 1048577; filling that last byte means
      // more than kInputLimit arrived, while input of exactly 1048576 bytes ends at the read that
      // returns 0.
      if (buffer.size() > kInputLimit) {
        utils::Wipe(buffer);
        return std::unexpected(InputError{InputError::kTooLarge});
      }
      // One byte past the limit is enough to tell that the input is over it.
      std::string larger(std::min(buffer.size() * 2, kInputLimit + 1), '\0');
      std::memcpy(larger.data(), buffer.data(), length);
      utils::Wipe(buffer);
      buffer.swap(larger);
    }
    const ssize_t n = read(fd, buffer.data() + length, buffer.size() - length);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // Left non-blocking by whoever made it: wait for the writer.
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, -1) >= 0 || errno == EINTR) continue;
    }
    if (n < 0) {
      const int error = errno;
      utils::Wipe(buffer);
      return std::unexpected(InputError{InputError::kReadFailed, error});
    }
    if (n == 0) break;
    length += static_cast<std::size_t>(n);
  }
  if (length == 0) {
    utils::Wipe(buffer);
    return std::unexpected(InputError{InputError::kEmpty});
  }
  buffer.resize(length);  // keeps the capacity, which the caller's wipe covers
  return buffer;
}

std::expected<std::string, InputError> ReadFile(const char* path) {
  const int fd = OpenAboveStandardStreams(path, O_RDONLY);
  if (fd < 0) return std::unexpected(InputError{InputError::kReadFailed, errno});
  auto content = ReadAll(fd);
  close(fd);
  return content;
}

PassAndText SplitFirstLine(std::string_view input) noexcept {
  const std::size_t end = input.find('\n');
  // For example, pw, CR, LF, then TEXT gives pw and TEXT; pw with no line feed gives pw and an
  // empty text.
  if (end == std::string_view::npos) return {input, {}};
  std::string_view line = input.substr(0, end);
  if (line.ends_with('\r')) line.remove_suffix(1);
  return {line, input.substr(end + 1)};
}

}  // namespace getmnem

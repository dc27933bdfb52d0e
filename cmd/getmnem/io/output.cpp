/*
 * Writes the payload and the log lines with writev(2) straight onto descriptors 1 and 2, with no
 * stdio buffer. Every write goes through WriteParts, which drops empty parts, retries through
 * RetryAfter and advances past partial writes. LogLine stamps each message and caps its length in
 * one stack buffer, and the error, warning, hint and check functions put their prefix before it.
 * Printable and Quoted escape bytes from outside for those messages.
 */
#include "cmd/getmnem/io/output.h"

#include <poll.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <ctime>
#include <span>

#include "cmd/getmnem/io/descriptors.h"

namespace getmnem {

namespace {

// Writes every byte of `parts`, in as few calls as the stream allows.
int WriteParts(int fd, std::span<iovec> parts) noexcept {
  for (;;) {
    while (!parts.empty() && parts.front().iov_len == 0) parts = parts.subspan(1);
    if (parts.empty()) return 0;
    const ssize_t n = writev(fd, parts.data(), static_cast<int>(parts.size()));
    if (n < 0) {
      if (const int err = RetryAfter(fd, errno, POLLOUT); err != 0) return err;
      continue;
    }
    auto written = static_cast<std::size_t>(n);
    // A short write consumes whole parts, then trims the first one left: with parts of 5 and 1
    // bytes, 3 written leaves 2 bytes of the first; 6 written consumes both and returns.
    for (; written >= parts.front().iov_len; parts = parts.subspan(1)) {
      written -= parts.front().iov_len;
      if (parts.size() == 1) return 0;
    }
    parts.front().iov_base = static_cast<char*>(parts.front().iov_base) + written;
    parts.front().iov_len -= written;
  }
}

iovec Part(std::string_view data) noexcept {
  return {const_cast<char*>(data.data()), data.size()};  // NOLINT(cppcoreguidelines-pro-type-const-cast): writev only reads
}

}  // namespace

int WriteAll(int fd, std::string_view data) noexcept {
  std::array<iovec, 1> parts{Part(data)};
  return WriteParts(fd, parts);
}

void LogLine(std::string_view message) noexcept {
  // Built in one buffer and written at once, so that the line is not torn
  // apart by another writer on the same stream.
  std::array<char, 4096> line{};
  // That is 20 bytes. strftime is given one more for its terminating NUL, and it returns 0 when
  // the stamp does not fit, which leaves the line unstamped.
  constexpr std::size_t kStampSize = sizeof "YYYY/MM/DD HH:MM:SS " - 1;

  // localtime_r need not read TZ itself, so tzset runs first.
  tzset();
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  std::size_t used = 0;
  if (localtime_r(&now, &local) != nullptr) {
    used = std::strftime(line.data(), kStampSize + 1, "%Y/%m/%d %H:%M:%S ", &local);
  }
  // One byte is kept for the line feed: with a 20-byte stamp, a message is cut to 4075 bytes,
  // which makes the line exactly 4096.
  const std::size_t room = line.size() - used - 1;
  const std::size_t take = std::min(message.size(), room);
  message.copy(line.data() + used, take);
  used += take;
  line.at(used++) = '\n';
  (void)WriteAll(STDERR_FILENO, std::string_view(line.data(), used));
}

int WriteMnemonic(std::string_view mnemonic) noexcept {
  std::array<iovec, 2> line{Part(mnemonic), Part("\n")};
  int err = WriteParts(STDOUT_FILENO, line);
  // An EINTR from close is not reported as a failure of the write.
  if (err == 0 && close(STDOUT_FILENO) != 0 && errno != EINTR) err = errno;
  return err;
}

std::string Quoted(std::string_view bytes) {
  std::string quoted(1, '\'');
  quoted += Printable(bytes);
  quoted += '\'';
  return quoted;
}

void LogError(std::string_view doing, std::string_view why) {
  std::string line = "Error";
  if (!doing.empty()) line.append(" ").append(doing);
  line.append(": ").append(why);
  LogLine(line);
}

std::string WarningLine(std::string_view what) { return "Warning: " + std::string(what); }

std::string LogWarning(std::string_view what) {
  std::string line = WarningLine(what);
  LogLine(line);
  return line;
}

void LogHint(std::string_view sentence) { LogLine(sentence); }

void LogCheck(bool opened, std::string_view found) {
  LogLine((opened ? "Check: " : "Check failed: ") + std::string(found));
}

void AppendPrintable(std::string& out, std::string_view bytes) {
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    // Only 0x20 to 0x7E pass through; a UTF-8 é, bytes C3 A9, shows as \xC3\xA9.
    if (byte >= 0x20 && byte < 0x7F) {
      out.push_back(c);
    } else {
      std::array<char, 8> hex{};
      (void)std::snprintf(hex.data(), hex.size(), "\\x%02X", byte);
      out += hex.data();
    }
  }
}

std::string Printable(std::string_view bytes) {
  std::string shown;
  AppendPrintable(shown, bytes);
  return shown;
}

}  // namespace getmnem

/*
 * Splits standard input into lines inside a buffer sized to one line limit plus one chunk. Next
 * returns each line as a view into that buffer, valid only until the next Fill. A longer line
 * comes back marked too long and empty, and its rest is skipped on the following call. Fill moves
 * what is pending to the front, wipes the space behind it, calls before_read and reads more.
 * after_cr_ carries a CR that ended one read over to the next, so a following LF is dropped there.
 */
#include "cmd/getmnem/export/export_lines.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "cmd/getmnem/io/descriptors.h"

namespace getmnem {
namespace {

// How much standard input is read at a time.
constexpr std::size_t kChunk = std::size_t{64} * 1024;
constexpr std::string_view kLineEnds = "\r\n";

}  // namespace

LineReader::LineReader(std::function<void()> before_read)
    : before_read_(std::move(before_read)), buffer_(kRecordLineLimit + kChunk) {
  // Reads fill up to buffer_.size(), so the buffer is used at its full capacity.
  buffer_.resize(buffer_.capacity());
}

void LineReader::PassLineEnd(std::size_t at) noexcept {
  const std::size_t pending = end_ - begin_;
  const bool cr = buffer_[begin_ + at] == '\r';
  // When a CR is the last byte pending, no one can yet tell whether an LF follows, so the line
  // ends here.
  if (cr && at + 1 == pending) {
    begin_ = end_;
    after_cr_ = true;
    return;
  }
  // For "ab\r\ncd", at = 2 and a CR LF follows, so begin_ moves past 4 bytes.
  begin_ += at + (cr && buffer_[begin_ + at + 1] == '\n' ? 2 : 1);
}

std::optional<Line> LineReader::Next() {
  if (skipping_) SkipToLineEnd();
  for (;;) {
    // The next byte must be seen before a leading LF can be dropped, unless the input has ended.
    if (after_cr_ && begin_ == end_ && !at_end_) {
      if (!Fill()) return std::nullopt;
      continue;
    }
    if (after_cr_) {
      after_cr_ = false;
      if (begin_ < end_ && buffer_[begin_] == '\n') ++begin_;  // the LF of a CR LF
    }
    const std::string_view pending(buffer_.data() + begin_, end_ - begin_);
    const std::size_t eol = pending.find_first_of(kLineEnds);
    // A line of exactly kRecordLineLimit bytes is accepted. Together with its end it still fits
    // once Fill has moved it to the front.
    if (eol <= kRecordLineLimit) {  // npos, no line end yet, is larger
      const std::string_view line = pending.substr(0, eol);
      PassLineEnd(eol);
      return Line{line, ++number_};
    }
    if (eol != std::string_view::npos || pending.size() > kRecordLineLimit) {  // too long: skipped to its end
      if (eol != std::string_view::npos) {
        PassLineEnd(eol);
      } else {
        begin_ = end_;
        skipping_ = true;
      }
      return Line{{}, ++number_, true};
    }
    if (at_end_) {
      if (pending.empty()) return std::nullopt;
      begin_ = end_;
      return Line{pending, ++number_};
    }
    if (!Fill()) return std::nullopt;
  }
}

bool LineReader::Fill() {
  const std::size_t left = end_ - begin_;
  std::memmove(buffer_.data(), buffer_.data() + begin_, left);
  // The bytes left behind after the move are wiped, from `left` up to the old end_, so no copy of
  // them stays.
  explicit_bzero(buffer_.data() + left, end_ - left);
  begin_ = 0;
  end_ = left;
  before_read_();
  for (;;) {
    const ssize_t n = read(STDIN_FILENO, buffer_.data() + end_, buffer_.size() - end_);
    if (n < 0) {
      // Interrupted, or left non-blocking by whoever made it: wait for the writer.
      error_ = RetryAfter(STDIN_FILENO, errno, POLLIN);
      if (error_ == 0) continue;
      return false;
    }
    // A read of zero bytes still succeeds, so Next can return a last line that has no line end.
    if (n == 0) at_end_ = true;
    end_ += static_cast<std::size_t>(n);
    return true;
  }
}

void LineReader::SkipToLineEnd() {
  for (;;) {
    const std::string_view pending(buffer_.data() + begin_, end_ - begin_);
    if (const std::size_t eol = pending.find_first_of(kLineEnds); eol != std::string_view::npos) {
      PassLineEnd(eol);
      skipping_ = false;
      return;
    }
    begin_ = end_;
    if (at_end_ || !Fill()) {
      skipping_ = false;
      return;
    }
  }
}

}  // namespace getmnem

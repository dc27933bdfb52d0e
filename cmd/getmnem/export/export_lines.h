// An export's lines, read from standard input: a line ends at LF, CR LF or
// CR alone (as old exports have it), a mix taken line by line.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>

#include "cmd/getmnem/export/export_line.h"
#include "utils/secret.h"

namespace getmnem {

// The most bytes one line of an export may hold: a record and its id,
// however long the id.
inline constexpr std::size_t kRecordLineLimit = std::size_t{1} << 20;

// Reads standard input a line at a time through a Secret (the first line
// of --stdin is a pass phrase). Before each read, which may block, it
// calls `before_read`: the place to hand over what is ready and to clear
// what the work so far spilled.
class LineReader {
 public:
  explicit LineReader(std::function<void()> before_read);

  // The next line, or none at the end of input or when it cannot be read
  // (then `error` is the errno).
  std::optional<Line> Next();

  [[nodiscard]] int error() const noexcept { return error_; }
  // Numbers the lines that follow from 1: the pass phrase's line of
  // --stdin is no line of the export.
  void Renumber() noexcept { number_ = 0; }

 private:
  // Moves past the line end at `at` of what is pending: LF, CR LF or CR.
  // A CR that is the last byte read may be half of a CR LF cut between two
  // reads: the LF, if it comes first in the next, is dropped then.
  void PassLineEnd(std::size_t at) noexcept;
  // Moves what is left to the front (wiping where it was) and reads more;
  // false when reading failed.
  bool Fill();
  void SkipToLineEnd();

  std::function<void()> before_read_;
  utils::Secret buffer_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  std::size_t number_ = 0;
  bool at_end_ = false;
  bool skipping_ = false;
  bool after_cr_ = false;  // a CR ended the last line, as the last byte read
  int error_ = 0;
};

}  // namespace getmnem

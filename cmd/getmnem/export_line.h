// One line of an export: its record's id and text, or no record at all.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace getmnem {

// One line of standard input, without its line feed.
struct Line {
  std::string_view bytes;
  std::size_t number = 0;
  bool too_long = false;  // over the line limit: `bytes` is empty
};

// A line of an export: the text is its last field, after the last tab,
// comma or space; what comes before it is the record's id. The views are
// into the line, or into `owned` once Keep has copied them.
struct Record {
  std::size_t line = 0;
  std::string_view id;
  std::string_view text;
  bool too_long = false;
  bool first = false;  // the export's first record line: perhaps a header
  // On the heap, so that the views stay where they point when the record
  // moves (a short string would move with it).
  std::unique_ptr<const std::string> owned;

  // The record, copied out of the line that holds it.
  [[nodiscard]] Record Keep() const;
};

// The record of `line`, or none for a line that holds none (empty, blank,
// or a comment). `first` marks the export's first record line.
std::optional<Record> ParseLine(const Line& line, bool first);

}  // namespace getmnem

// One line of an export: its record's id and text, a plain mnemonic given
// by mistake, or no record at all.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace getmnem {

// One line of standard input, without its line end.
struct Line {
  std::string_view bytes;
  std::size_t number = 0;
  bool too_long = false;  // over the line limit: `bytes` is empty
};

// A line of an export. Its fields are split at the first tab, comma or
// semicolon outside quotes, or, where none is, at spaces; a field in
// double quotes is read as RFC 4180 has it ("" is a quote). The text is
// the last field, the id what comes before it. A record owns its bytes.
struct Record {
  std::size_t line = 0;
  std::string id;
  std::string text;
  bool too_long = false;
  bool first = false;  // the export's first record line: perhaps a header
  // The line is a plain mnemonic (words of a list and no possible
  // record): nothing of it is kept.
  bool plain = false;
};

// The record of `line`, or none for a line that holds none (empty, blank,
// or a comment). `first` marks the export's first record line.
std::optional<Record> ParseLine(const Line& line, bool first);

// Whether `field` reads as the name of a column: words of letters (digits
// only after a letter) joined by '_', '-', '.' or spaces, each word lower
// case, capitalised or camelCase, never all capitals.
bool IsColumnName(std::string_view field);

}  // namespace getmnem

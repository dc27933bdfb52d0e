// Fuzz target for one line of an export (ParseLine): on any line,
//  - it holds no record exactly when it is blank or a comment;
//  - a plain mnemonic keeps nothing of the line;
//  - in a line without quotes, the id and the text are pieces of the line,
//    the text holds no separator of the line and no blank at either end;
//  - a copy of a record (as records that wait are kept) reads the same.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cmd/getmnem/export/export_line.h"
#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): fuzzer bytes as a line
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  bytes = bytes.substr(0, bytes.find_first_of("\r\n"));  // a line holds no line end
  const getmnem::Line line{bytes, 7};
  const bool first = size % 2 == 0;
  const auto record = getmnem::ParseLine(line, first);
  const std::size_t last = bytes.find_last_not_of(" \t");
  const bool blank = last == std::string_view::npos;
  FUZZ_CHECK(record.has_value() == (!blank && bytes.front() != '#'));
  if (!record) return 0;
  FUZZ_CHECK(record->line == 7 && record->first == first && !record->too_long);
  if (record->plain) {
    FUZZ_CHECK(record->id.empty() && record->text.empty());
    return 0;
  }
  if (bytes.find('"') == std::string_view::npos) {
    FUZZ_CHECK(bytes.find(record->text) != std::string_view::npos);
    FUZZ_CHECK(bytes.find(record->id) != std::string_view::npos);
    // The separator is the line's first tab, comma or semicolon after its
    // leading blanks: no text holds it (a space separates only where none
    // of those is).
    const std::string_view body = bytes.substr(bytes.find_first_not_of(" \t"));
    if (const std::size_t at = body.find_first_of("\t,;"); at != std::string_view::npos) {
      FUZZ_CHECK(record->text.find(body[at]) == std::string::npos);
    }
    if (!record->text.empty()) {
      FUZZ_CHECK(record->text.front() != ' ' && record->text.back() != ' ');
      FUZZ_CHECK(record->text.front() != '\t' && record->text.back() != '\t');
    }
  }
  std::vector<getmnem::Record> waiting;
  waiting.push_back(*record);
  waiting.resize(40);  // moved as the room grows
  FUZZ_CHECK(waiting.front().id == record->id && waiting.front().text == record->text &&
             waiting.front().line == record->line);
  return 0;
}

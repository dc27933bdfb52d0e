// Fuzz target for one line of an export (ParseLine): on any line,
//  - it holds no record exactly when it is blank or a comment;
//  - the id and the text are views into the line, the text after the id;
//  - the text holds no separator;
//  - a record kept (copied out of the line) says the same.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "cmd/getmnem/export_line.h"
#include "fuzz/fuzz_check.h"

namespace {

bool Within(std::string_view part, std::string_view whole) {
  return part.empty() || (part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): fuzzer bytes as a line
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  bytes = bytes.substr(0, bytes.find('\n'));  // a line holds no line feed
  const getmnem::Line line{bytes, 7};
  const bool first = size % 2 == 0;
  const auto record = getmnem::ParseLine(line, first);
  const std::size_t last = bytes.find_last_not_of(" \t\r");
  const bool blank = last == std::string_view::npos;
  FUZZ_CHECK(record.has_value() == (!blank && bytes.front() != '#'));
  if (!record) return 0;
  FUZZ_CHECK(record->line == 7 && record->first == first && !record->too_long);
  FUZZ_CHECK(Within(record->id, bytes) && Within(record->text, bytes));
  FUZZ_CHECK(record->id.empty() || record->text.empty() || record->id.data() < record->text.data());
  FUZZ_CHECK(record->text.find_first_of("\t, ") == std::string_view::npos);
  getmnem::Record kept = record->Keep();
  FUZZ_CHECK(kept.id == record->id && kept.text == record->text && kept.line == record->line);
  // Moved (as into a queue of records), the copy still reads the same.
  const getmnem::Record moved = std::move(kept);
  FUZZ_CHECK(moved.id == record->id && moved.text == record->text);
  return 0;
}

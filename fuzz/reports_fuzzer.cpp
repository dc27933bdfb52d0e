// Fuzz target for ParseReports: on any terminal input,
//  - Enter is seen exactly when a CR or LF is there (no report holds one);
//  - input with no escape holds no report;
//  - a cursor report appended is the last one, whatever came before, and
//    changes nothing else.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "cmd/getmnem/terminal_reports.h"
#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): fuzzer bytes as terminal input
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const getmnem::TerminalReports reports = getmnem::ParseReports(input);
  FUZZ_CHECK(reports.line_end == (input.find_first_of("\r\n") != std::string_view::npos));
  if (input.find('\x1b') == std::string_view::npos) {
    FUZZ_CHECK(!reports.cursor && !reports.alternate_screen);
  }
  if (reports.cursor) FUZZ_CHECK(reports.cursor->row < 1000000 && reports.cursor->column < 1000000);
  const std::string with = std::string(input) + "\x1b[12;34R";
  const getmnem::TerminalReports after = getmnem::ParseReports(with);
  FUZZ_CHECK(after.cursor == (getmnem::CursorPosition{12, 34}));
  FUZZ_CHECK(after.line_end == reports.line_end);
  FUZZ_CHECK(after.alternate_screen == reports.alternate_screen);
  return 0;
}

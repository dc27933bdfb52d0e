// Fuzz target for ParseReports: on any terminal input,
//  - what was typed is kept in order, at most kTypedKept bytes of it, and
//    every CR or LF of a short input is among it (no report holds one);
//  - input with no escape holds no report, and is all typed;
//  - a cursor report appended is the last one, whatever came before, and
//    changes nothing else.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "cmd/getmnem/terminal/terminal_reports.h"
#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): fuzzer bytes as terminal input
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const getmnem::TerminalReports reports = getmnem::ParseReports(input);
  const std::string_view typed = reports.Typed();
  FUZZ_CHECK(typed.size() <= std::min(input.size(), getmnem::TerminalReports::kTypedKept));
  if (input.size() <= getmnem::TerminalReports::kTypedKept) {
    FUZZ_CHECK(std::ranges::count(typed, '\n') == std::ranges::count(input, '\n'));
    FUZZ_CHECK(std::ranges::count(typed, '\r') == std::ranges::count(input, '\r'));
  }
  if (input.find('\x1b') == std::string_view::npos) {
    FUZZ_CHECK(!reports.cursor && !reports.alternate_screen);
    FUZZ_CHECK(typed == input.substr(0, getmnem::TerminalReports::kTypedKept));
  }
  if (reports.cursor) FUZZ_CHECK(reports.cursor->row < 1000000 && reports.cursor->column < 1000000);
  const std::string with = std::string(input) + "\x1b[12;34R";
  const getmnem::TerminalReports after = getmnem::ParseReports(with);
  FUZZ_CHECK(after.cursor == (getmnem::CursorPosition{12, 34}));
  FUZZ_CHECK(after.Typed() == typed);
  FUZZ_CHECK(after.alternate_screen == reports.alternate_screen);
  return 0;
}

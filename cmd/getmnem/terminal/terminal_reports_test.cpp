/*
 * Checks ParseReports on a table of inputs, each giving the cursor report, the alternate-screen
 * answer and the typed bytes it should yield. It then checks that typed bytes past kTypedKept are
 * dropped.
 */
#include "cmd/getmnem/terminal/terminal_reports.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace getmnem {
namespace {

TEST(ParseReports, FindsTheReportsAmongWhatWasTyped) {
  struct Case {
    std::string_view what;
    std::string_view input;
    std::optional<CursorPosition> cursor;
    std::optional<bool> alternate_screen;
    std::string_view typed;  // outside the reports
  };
  // A report is taken only when it is complete and in one of the two shapes ParseReports knows.
  // Anything else, such as a cut report, an arrow key or another mode's answer, goes into the
  // typed bytes byte for byte. The last case shows that a key sending the same bytes as a cursor
  // report is taken as one.
  const Case cases[] = {
      {"nothing", "", std::nullopt, std::nullopt, ""},
      {"a cursor report", "\x1b[12;40R", CursorPosition{12, 40}, std::nullopt, ""},
      {"the mode set, then the cursor", "\x1b[?1049;1$y\x1b[3;1R", CursorPosition{3, 1}, true, ""},
      {"the mode permanently set", "\x1b[?1049;3$y", std::nullopt, true, ""},
      {"the mode reset", "\x1b[?1049;2$y", std::nullopt, false, ""},
      {"the mode not recognised", "\x1b[?1049;0$y", std::nullopt, false, ""},
      {"another mode's report is not ours", "\x1b[?2004;1$y", std::nullopt, std::nullopt, "\x1b[?2004;1$y"},
      {"the last of two cursor reports", "\x1b[1;1R\x1b[2;5R", CursorPosition{2, 5}, std::nullopt, ""},
      {"Enter typed before the report", "\r\x1b[7;9R", CursorPosition{7, 9}, std::nullopt, "\r"},
      {"a line feed typed after it", "\x1b[7;9Rabc\n", CursorPosition{7, 9}, std::nullopt, "abc\n"},
      {"keys, no report", "q", std::nullopt, std::nullopt, "q"},
      {"a report cut short", "\x1b[7;9", std::nullopt, std::nullopt, "\x1b[7;9"},
      {"an arrow key is no report", "\x1b[A", std::nullopt, std::nullopt, "\x1b[A"},
      {"shift+F3 (ESC [ 1 ; 2 R in xterm) cannot be told from a cursor report", "\x1b[1;2R",
       CursorPosition{1, 2}, std::nullopt, ""},
  };
  for (const Case& c : cases) {
    const TerminalReports reports = ParseReports(c.input);
    EXPECT_EQ(reports.cursor, c.cursor) << c.what;
    EXPECT_EQ(reports.alternate_screen, c.alternate_screen) << c.what;
    EXPECT_EQ(reports.Typed(), c.typed) << c.what;
  }
  // Keys past what is kept are dropped, never written past it.
  const std::string many(100, 'k');
  // 100 bytes go in and only the first 64 (kTypedKept) come out.
  EXPECT_EQ(ParseReports(many).Typed(), many.substr(0, TerminalReports::kTypedKept));
}

}  // namespace
}  // namespace getmnem

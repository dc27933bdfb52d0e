// What each key asks of the display, screen by screen, as a table.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "cmd/getmnem/terminal/display.h"

namespace getmnem {
namespace {

// Nonzero, so in the rows below ^D ends the pages while a NUL matches nothing.
constexpr unsigned char kEndOfFile = 0x04;  // ^D, as stty sane sets it

// A page the display has drawn counts as reached, so the last page sets reached_last itself:
// Page(2, 3) gives true and q there ends with kEnd, while Page(0, 3) gives false and q ends early.
DisplayState Page(std::size_t page, std::size_t pages, bool reached_last = false) {
  return {Showing::kPage, page, pages, reached_last || page + 1 == pages};
}

TEST(OnPageKey, EachKeyOfAPage) {
  struct Row {
    std::string_view what;
    DisplayState state;
    unsigned char key;
    DisplayAction action;
  };
  // Each branch of OnPageKey has at least one row, including the edges: b on the first page, Space
  // on the last page, and q after the last page was reached.
  const Row rows[] = {
      {"Space on page 1 of 3", Page(0, 3), ' ', DisplayAction::kNextPage},
      {"Enter on page 1 of 3", Page(0, 3), '\r', DisplayAction::kNextPage},
      {"a line feed on page 2 of 3", Page(1, 3), '\n', DisplayAction::kNextPage},
      {"b on page 2", Page(1, 3), 'b', DisplayAction::kPageBefore},
      {"B on page 2", Page(1, 3), 'B', DisplayAction::kPageBefore},
      {"b on page 1: there is none before", Page(0, 3), 'b', DisplayAction::kNone},
      {"q before the last page", Page(0, 3), 'q', DisplayAction::kEndEarly},
      {"Q before the last page", Page(1, 3), 'Q', DisplayAction::kEndEarly},
      {"^D before the last page", Page(1, 3), kEndOfFile, DisplayAction::kEndEarly},
      {"q on the last page", Page(2, 3), 'q', DisplayAction::kEnd},
      {"q on page 1 once the last was shown", Page(0, 3, true), 'q', DisplayAction::kEnd},
      {"Enter on the last page", Page(2, 3), '\r', DisplayAction::kEnd},
      {"Space on the last page does nothing", Page(2, 3), ' ', DisplayAction::kNone},
      {"b on the last page", Page(2, 3), 'b', DisplayAction::kPageBefore},
      {"another key", Page(0, 3), 'x', DisplayAction::kNone},
      {"a NUL, no end-of-file key being set", Page(0, 3), 0, DisplayAction::kNone},
  };
  for (const Row& row : rows) {
    // `what` is streamed into the failure message, so a failing row names itself instead of only
    // its two values.
    EXPECT_EQ(OnPageKey(row.state, row.key, kEndOfFile), row.action) << row.what;
  }
  // With the end-of-file key disabled (0), a NUL is no key.
  EXPECT_EQ(OnPageKey(Page(0, 3), 0, 0), DisplayAction::kNone);
}

// OnLine reads only the screen kind here, so page and pages stay 0: any line ends the whole
// mnemonic, but on the request only an exact "q" or "Q" gives up.
TEST(OnLine, EachLineOfTheOtherScreens) {
  const DisplayState whole{Showing::kWhole, 0, 0, true};
  const DisplayState request{Showing::kRequest, 0, 0, false};
  struct Row {
    std::string_view what;
    DisplayState state;
    std::string_view line;
    DisplayAction action;
  };
  // "quit" checks that a line merely starting with q is not taken as giving up.
  const Row rows[] = {
      {"Enter on the whole mnemonic", whole, "", DisplayAction::kEnd},
      {"a line typed on the whole mnemonic", whole, "anything", DisplayAction::kEnd},
      {"q on the request", request, "q", DisplayAction::kGiveUp},
      {"Q on the request", request, "Q", DisplayAction::kGiveUp},
      {"Enter alone on the request waits on", request, "", DisplayAction::kNone},
      {"another answer on the request", request, "quit", DisplayAction::kNone},
  };
  for (const Row& row : rows) EXPECT_EQ(OnLine(row.state, row.line), row.action) << row.what;
}

}  // namespace
}  // namespace getmnem

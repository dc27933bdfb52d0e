#include "cmd/getmnem/terminal/layout.h"

#include <unistr.h>

#include <gtest/gtest.h>

#include <cstdint>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cmd/getmnem/examine/phrase.h"

namespace getmnem {
namespace {

// The columns libunistring gives characters, as the layout counts them.
TEST(Columns, CountWideCombiningAndAccentedCharactersAsATerminalShowsThem) {
  struct Row {
    std::string_view what;
    std::string_view text;
    std::size_t columns;
  };
  for (const Row& row : {
           Row{"ASCII", "abandon", 7},
           Row{"accented, precomposed (NFC)", "caf\xc3\xa9", 4},
           Row{"accented, decomposed (NFKD): the mark takes no column", "cafe\xcc\x81", 4},
           Row{"Japanese kana: two columns each", "\xe3\x81\x82\xe3\x81\x84", 4},
           Row{"the ideographic space: two columns", "\xe3\x80\x80", 2},
           Row{"Korean", "\xea\xb0\x80\xea\xb0\x81", 4},
           Row{"a tab reaches the next multiple of 8", "ab\tc", 9},
           Row{"empty", "", 0},
       }) {
    EXPECT_EQ(Columns(row.text), row.columns) << row.what;
  }
  EXPECT_EQ(Columns("\tx", 3), 6U) << "a tab counted from where the text starts";
}

// The rows a screen holds, without the cursor moves; and where each row
// was placed.
std::vector<std::string> RowsOf(const Screen& screen) {
  std::vector<std::string> rows;
  const std::string frame(screen.frame.view());
  std::size_t expected = 1;
  for (std::size_t at = frame.find("\x1b["); at != std::string::npos;) {
    const std::size_t semicolon = frame.find(";1H", at);
    EXPECT_NE(semicolon, std::string::npos) << "a cursor move to a row";
    if (semicolon == std::string::npos) break;
    EXPECT_EQ(std::stoul(frame.substr(at + 2, semicolon - at - 2)), expected++) << "rows placed in order";
    const std::size_t from = semicolon + 3;
    const std::size_t next = frame.find("\x1b[", from);
    rows.push_back(frame.substr(from, (next == std::string::npos ? frame.size() : next) - from));
    at = next;
  }
  return rows;
}

constexpr std::string_view kTwentyFour =
    "expose celery trust path volume alcohol smile vapor banana cake avocado picture ribbon blind cattle dial "
    "blossom sick crash deny still slot shock purse";

// A 24-word phrase at 80x24: two columns of 12, as a backup card is
// filled, every number right-aligned, every word whole and once.
TEST(Lay, APhraseIsAGridOfNumberedWordsDownEachColumn) {
  const Screen screen = Lay(kTwentyFour, true, {}, {}, "Press Enter.", {24, 80});
  ASSERT_TRUE(screen.fits);
  const std::vector<std::string> rows = RowsOf(screen);
  ASSERT_EQ(rows.size(), 14U);  // 12 rows of words, an empty row, the request
  EXPECT_EQ(rows[0].substr(0, 11), " 1. expose ");
  EXPECT_NE(rows[0].find("13. ribbon"), std::string::npos) << rows[0];
  EXPECT_EQ(rows[11].substr(0, 10), "12. pictur");
  EXPECT_NE(rows[11].find("24. purse"), std::string::npos) << rows[11];
  EXPECT_EQ(rows[12], "");
  EXPECT_EQ(rows[13], "Press Enter.");
  // Every word beside its number, in the order of the phrase.
  std::string cells;
  for (std::size_t r = 0; r < 12; ++r) cells += rows[r] + "\n";
  std::size_t n = 1;
  std::size_t at = 0;
  for (std::size_t k = 0; k <= kTwentyFour.size(); ++k) {
    if (k < kTwentyFour.size() && kTwentyFour[k] != ' ') continue;
    // The first column's cells are padded; a word is followed by a blank
    // or the row's end.
    const std::string cell = std::to_string(n) + ". " + std::string(kTwentyFour.substr(at, k - at));
    const std::size_t found = cells.find(cell);
    EXPECT_NE(found, std::string::npos) << cell;
    if (found != std::string::npos) {
      EXPECT_TRUE(cells[found + cell.size()] == ' ' || cells[found + cell.size()] == '\n') << cell;
    }
    ++n;
    at = k + 1;
  }
}

// Narrower or shorter windows: fewer rows and more columns, or more rows
// and fewer columns; never a word cut at the window's edge.
TEST(Lay, AGridFollowsTheWindowOrAsksForALargerOne) {
  struct Row {
    Window window;
    bool fits;
    std::size_t rows;  // of words
  };
  for (const Row& row : {Row{{24, 80}, true, 12}, Row{{10, 120}, true, 7}, Row{{30, 30}, true, 12},
                         Row{{30, 20}, true, 24}, Row{{30, 10}, false, 0}, Row{{5, 40}, false, 0},
                         Row{{2, 200}, false, 0}}) {
    const Screen screen = Lay(kTwentyFour, true, {}, {}, "Press Enter.", row.window);
    EXPECT_EQ(screen.fits, row.fits) << row.window.rows << "x" << row.window.columns;
    if (!screen.fits) {
      EXPECT_GE(screen.needed.rows, 14U);
      EXPECT_EQ(screen.needed.columns, (2 * (2 + 2 + 7)) + 3);  // two columns of 12: "NN. " and 7 letters
      EXPECT_TRUE(screen.frame.empty());
      continue;
    }
    const std::vector<std::string> rows = RowsOf(screen);
    EXPECT_EQ(rows.size(), row.rows + 2) << row.window.columns;
    for (const std::string& r : rows) EXPECT_LE(Columns(r), row.window.columns) << r;
  }
}

// Wide characters: a Japanese phrase's cells are measured in columns.
TEST(Lay, MeasuresWideWordsInColumns) {
  std::string japanese;
  for (int i = 0; i < 12; ++i) japanese += std::string(i > 0 ? "\xe3\x80\x80" : "") + "\xe3\x81\x82\xe3\x81\x84\xe3\x81\x93\xe3\x81\x8f";
  const Screen narrow = Lay(japanese, true, {}, {}, "Enter", {20, 12});
  ASSERT_TRUE(narrow.fits);  // "12. " and 8 columns
  EXPECT_FALSE(Lay(japanese, true, {}, {}, "Enter", {20, 11}).fits);
}

// After a garbled part the words go unnumbered, and a line says why.
TEST(Lay, NumbersNoWordAfterAGarbledPart) {
  const Screen screen = Lay("one two th[garbled]ee four five", true, "[garbled]", {}, "Enter", {20, 100});
  ASSERT_TRUE(screen.fits);
  const std::vector<std::string> rows = RowsOf(screen);
  ASSERT_GE(rows.size(), 7U);
  EXPECT_NE(rows[0].find("not numbered"), std::string::npos) << rows[0];
  EXPECT_EQ(rows[2], "1. one");
  EXPECT_EQ(rows[3], "2. two");
  EXPECT_EQ(rows[4], "   th[garbled]ee");
  EXPECT_EQ(rows[5], "   four");
}

// Any other text is broken at spaces, a word wider than a row between
// characters; the notes stand above it.
TEST(Lay, BreaksOtherTextAtSpaces) {
  const Screen screen = Lay("a note that is no phrase", false, {}, {"Warning: x"}, "Enter", {20, 10});
  ASSERT_TRUE(screen.fits);
  EXPECT_EQ(RowsOf(screen), (std::vector<std::string>{"Warning: x", "", "a note", "that is no", "phrase", "",
                                                      "Enter"}));
  const Screen long_word = Lay("abcdefghijkl", false, {}, {}, "E", {10, 5});
  EXPECT_EQ(RowsOf(long_word), (std::vector<std::string>{"abcde", "fghij", "kl", "", "E"}));
}

// Whatever blank joins the words, and however many, the grid numbers each
// word once: a tab, a no-break space and an ideographic space separate as
// a space does, and doubled or leading blanks make no empty cell.
TEST(Lay, EverySeparatorGivesOneCellAWord) {
  const std::vector<std::string_view> words = {"expose", "celery", "trust",   "path",  "volume", "alcohol",
                                               "smile",  "vapor",  "banana",  "cake",  "avocado", "picture"};
  struct Row {
    std::string_view what;
    std::string_view before;  // the first word
    std::string_view between;
  };
  for (const Row& row : {Row{"a space", "", " "}, Row{"a tab", "", "\t"}, Row{"a no-break space", "", "\xc2\xa0"},
                         Row{"an ideographic space", "", "\xe3\x80\x80"}, Row{"two spaces", "", "  "},
                         Row{"a space before the first word", " ", " "}, Row{"a tab and a space", "\t", "\t "}}) {
    std::string phrase(row.before);
    for (std::size_t k = 0; k < words.size(); ++k) phrase += std::string(k > 0 ? row.between : "") + std::string(words[k]);
    const Screen screen = Lay(phrase, true, {}, {}, "Enter", {24, 80});
    ASSERT_TRUE(screen.fits) << row.what;
    const std::vector<std::string> rows = RowsOf(screen);
    ASSERT_EQ(rows.size(), 14U) << row.what;
    for (std::size_t k = 0; k < words.size(); ++k) {
      EXPECT_EQ(rows[k], std::string(k < 9 ? " " : "").append(std::to_string(k + 1)).append(". ").append(words[k]))
          << row.what;
    }
  }
}

// The grid numbers exactly the words the phrase verdict counts, whatever
// space joins them: every separator of a phrase, each in a whole phrase.
TEST(Lay, NumbersTheWordsThePhraseVerdictCounts) {
  constexpr std::string_view kSpaces[] = {" ",        "\t",       "\r\n",     "\n",       "\u00a0", "\u2000",
                                          "\u2001",   "\u2002",   "\u2003",   "\u2004",   "\u2005", "\u2006",
                                          "\u2007",   "\u2008",   "\u2009",   "\u200a",   "\u202f", "\u205f",
                                          "\u3000",   " \u3000 "};
  for (const std::string_view space : kSpaces) {
    std::string phrase;
    for (std::size_t at = 0; at <= kTwentyFour.size(); at = kTwentyFour.find(' ', at) + 1) {
      const std::size_t end = std::min(kTwentyFour.find(' ', at), kTwentyFour.size());
      if (!phrase.empty()) phrase += space;
      phrase += kTwentyFour.substr(at, end - at);
      if (end == kTwentyFour.size()) break;
    }
    const PhraseVerdict verdict = JudgePhrase(phrase);
    EXPECT_EQ(verdict.kind, PhraseKind::kBIP39) << testing::PrintToString(space);
    EXPECT_EQ(verdict.words, 24U) << testing::PrintToString(space);
    const Screen screen = Lay(phrase, true, {}, {}, "Enter", {24, 80});
    ASSERT_TRUE(screen.fits) << testing::PrintToString(space);
    const std::string frame(screen.frame.view());
    std::size_t numbered = 0;
    while (frame.find(std::to_string(numbered + 1) + ". ") != std::string::npos) ++numbered;
    EXPECT_EQ(numbered, verdict.words) << testing::PrintToString(space);
  }
}

// And whatever the words hold: characters whose NFKD form holds a space
// (U+00B4, U+00A8, U+02DC), full-width letters and a ligature that NFKD
// turns into a list word's letters, a byte-order mark before a word or
// alone between two: the grid has a cell for each word the verdict counts.
TEST(Lay, NumbersTheWordsThePhraseVerdictCountsWhateverTheyHold) {
  const std::string twelve = "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about";
  const auto with_word3 = [&](std::string_view word) {
    std::string text = twelve;
    return text.replace(16, 7, word);
  };
  struct Row {
    std::string_view what;
    std::string text;
  };
  const Row rows[] = {
      {"an acute accent after a word", with_word3("abandon\u00b4")},
      {"an acute accent alone", with_word3("\u00b4")},
      {"a diaeresis inside a word", with_word3("aban\u00a8don")},
      {"a small tilde before a word", with_word3("\u02dcabandon")},
      {"full-width letters", with_word3("\uff41\uff42\uff41\uff4e\uff44\uff4f\uff4e")},
      {"a byte-order mark before a word", with_word3("\ufeffabandon")},
      {"a byte-order mark alone between two words", with_word3("abandon \ufeff")},
      {"a ligature", twelve + " \ufb01"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const PhraseVerdict verdict = JudgePhrase(row.text);
    ASSERT_NE(verdict.kind, PhraseKind::kNone);
    const Screen screen = Lay(row.text, true, {}, {}, "Enter", {24, 80});
    ASSERT_TRUE(screen.fits);
    const std::string frame(screen.frame.view());
    std::size_t numbered = 0;
    while (frame.find(std::to_string(numbered + 1) + ". ") != std::string::npos) ++numbered;
    EXPECT_EQ(numbered, verdict.words) << verdict.problem;
  }
}

// A text of three-byte characters (Thai, U+0E00-U+0E7F) or one that starts
// with a space, too wide for a row, is broken between whole characters,
// and every row is filled as far as it fits.
TEST(Lay, BreaksWideTextBetweenWholeCharacters) {
  std::string thai;
  for (int i = 0; i < 30; ++i) thai += "\xe0\xb8\x81";  // U+0E01, one column
  const Screen screen = Lay(thai, false, {}, {}, "E", {20, 7});
  ASSERT_TRUE(screen.fits);
  const std::vector<std::string> rows = RowsOf(screen);
  ASSERT_EQ(rows.size(), 7U);  // 30 characters in rows of 7, an empty row, the request
  for (std::size_t r = 0; r < 5; ++r) {
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): libunistring works on uint8_t
    EXPECT_EQ(u8_check(reinterpret_cast<const std::uint8_t*>(rows[r].data()), rows[r].size()), nullptr) << r;
    EXPECT_EQ(Columns(rows[r]), r < 4 ? 7U : 2U) << r;
  }
  EXPECT_EQ(RowsOf(Lay(" abcdefghijkl", false, {}, {}, "E", {10, 5})),
            (std::vector<std::string>{" abcd", "efghi", "jkl", "", "E"}));
  // A wide character (two columns) in a window of one column has no row
  // that holds it: the window is too small.
  EXPECT_FALSE(Lay("\xe3\x81\x98", false, {}, {}, "E", {30, 1}).fits);
  EXPECT_TRUE(Lay("\xe3\x81\x98", false, {}, {}, "E", {30, 2}).fits);
}

// Only words after a garbled one go unnumbered, so a garbled last word
// needs no note.
TEST(Lay, AGarbledLastWordNeedsNoNote) {
  const Screen screen = Lay("one two three fo[garbled]", true, "[garbled]", {}, "Enter", {20, 100});
  ASSERT_TRUE(screen.fits);
  const std::vector<std::string> rows = RowsOf(screen);
  EXPECT_EQ(rows, (std::vector<std::string>{"1. one", "2. two", "3. three", "   fo[garbled]", "", "Enter"}));
}

// The size a window too small is asked to grow to is one that fits, and
// one row fewer does not; it is never narrower than 20 columns.
TEST(Lay, TheNeededWindowIsTheSmallestThatFits) {
  struct Row {
    std::string_view what;
    std::string_view mnemonic;
    bool phrase;
    Notes notes;
  };
  for (const Row& row : {Row{"a phrase", kTwentyFour, true, {}},
                         Row{"a phrase with a note", kTwentyFour, true, {"Warning: the mnemonic is damaged"}},
                         Row{"a short text", "abc", false, {}},
                         Row{"text of three lines", "first line\nsecond line\nthird", false, {"Warning: x"}}}) {
    const Screen small = Lay(row.mnemonic, row.phrase, {}, row.notes, "Enlarge the window, or type q.", {5, 5});
    ASSERT_FALSE(small.fits) << row.what;
    const Window needed = small.needed;
    EXPECT_GE(needed.columns, 20U) << row.what;
    EXPECT_TRUE(Lay(row.mnemonic, row.phrase, {}, row.notes, "Enlarge the window, or type q.", needed).fits)
        << row.what << ": " << needed.rows << "x" << needed.columns;
    EXPECT_FALSE(
        Lay(row.mnemonic, row.phrase, {}, row.notes, "Enlarge the window, or type q.", {needed.rows - 1, needed.columns})
            .fits)
        << row.what << ": " << needed.rows << "x" << needed.columns;
  }
  EXPECT_EQ(Lay("abc", false, {}, {}, "q", {5, 5}).needed.columns, 20U);
}

// A message is broken at spaces only: at every width from 20 to 40 each
// row holds whole words of it, in order, within the width; a word wider
// than a row is cut with a mark at each cut.
TEST(LayMessage, BreaksAtSpacesOnly) {
  constexpr std::string_view kRequest =
      "Enlarge the window to at least 17 rows and 23 columns to show the mnemonic, or type q and press Enter to give "
      "up.";
  for (std::size_t width = 20; width <= 40; ++width) {
    const std::string laid = LayMessage(kRequest, {24, width});
    ASSERT_FALSE(laid.empty()) << width;
    std::string joined;
    std::size_t row = 0;
    for (std::size_t at = laid.find("\x1b["); at != std::string::npos;) {
      const std::size_t from = laid.find(";1H", at) + 3;
      EXPECT_EQ(laid.substr(at, from - at), "\x1b[" + std::to_string(++row) + ";1H");
      const std::size_t next = laid.find("\x1b[", from);
      const std::string text = laid.substr(from, next == std::string::npos ? std::string::npos : next - from);
      EXPECT_LE(text.size(), width) << text;
      EXPECT_FALSE(text.starts_with(' ') || text.ends_with(' ')) << text;
      joined += (joined.empty() ? "" : " ") + text;
      at = next;
    }
    EXPECT_EQ(joined, kRequest) << width;
  }
  EXPECT_EQ(LayMessage("a verylongword", {10, 6}), "\x1b[1;1Ha\x1b[2;1Hveryl-\x1b[3;1Hongwo-\x1b[4;1Hrd");
  EXPECT_EQ(LayMessage("too many rows for this window", {2, 10}), "") << "rows past the window's";
}

// The rows a frame places, by their row numbers.
std::vector<std::pair<std::size_t, std::string>> Placed(std::string_view frame) {
  std::vector<std::pair<std::size_t, std::string>> rows;
  for (std::size_t at = frame.find("\x1b["); at != std::string_view::npos;) {
    const std::size_t semicolon = frame.find(";1H", at);
    const std::size_t row = std::stoul(std::string(frame.substr(at + 2, semicolon - at - 2)));
    const std::size_t next = frame.find("\x1b[", semicolon);
    const std::size_t end = next == std::string_view::npos ? frame.size() : next;
    rows.emplace_back(row, std::string(frame.substr(semicolon + 3, end - semicolon - 3)));
    at = next;
  }
  return rows;
}

// A text taller than the window, a page at a time: every row of it on one
// page, in order, each page below the notes, its request on the same row
// of every page, and nothing placed on the cursor's row.
TEST(PageText, EveryRowIsOnOnePageInOrder) {
  std::string text;
  for (int i = 1; i <= 62; ++i) text += "line " + std::to_string(i) + (i < 62 ? "\n" : "");
  const Notes notes{"Warning: the text is not a whole phrase"};
  const std::vector<std::string> asks{"Page 1 of 9: next", "Page 9 of 9: the last page asks for more words"};
  const Window window{24, 80};
  const Pages pages = PageText(text, notes, asks, window);
  ASSERT_EQ(pages.per_page, 24U - 2 - 2 - 1);  // the note and a row, a row and the ask, the cursor's row
  ASSERT_EQ(pages.Count(), 4U);
  std::vector<std::string> seen;
  for (std::size_t page = 0; page < pages.Count(); ++page) {
    SCOPED_TRACE(page);
    const Screen screen = LayPage(pages, page, notes, asks[page + 1 == pages.Count() ? 1 : 0], window);
    ASSERT_TRUE(screen.fits);
    const auto placed = Placed(screen.frame.view());
    ASSERT_GE(placed.size(), 3U);
    EXPECT_EQ(placed.front().first, 1U);
    EXPECT_EQ(placed.front().second, notes[0]);
    for (std::size_t k = 1; k + 1 < placed.size(); ++k) {
      if (placed[k].second.empty()) continue;  // the empty rows
      EXPECT_EQ(placed[k].first, 3 + seen.size() - (page * pages.per_page)) << placed[k].second;
      seen.push_back(placed[k].second);
    }
    EXPECT_EQ(placed.back().first, 23U) << "the request moved";
    EXPECT_EQ(placed.back().second, asks[page + 1 == pages.Count() ? 1 : 0]);
  }
  ASSERT_EQ(seen.size(), 62U);
  for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], "line " + std::to_string(i + 1));
  EXPECT_FALSE(LayPage(pages, pages.Count(), notes, asks[0], window).fits) << "a page past the last";
}

// The least window for a page holds a page of kLeastPageRows rows (or all
// of a shorter text), and a row less does not; a window no row of the text
// fits in holds none.
TEST(PageText, TheNeededWindowIsTheSmallestThatHoldsAPage) {
  const std::string text(500, 'x');  // one word, wider than any row: cut between characters
  const std::string lines = "one\ntwo\nthree\nfour\nfive\nsix\nseven";
  const std::vector<std::string> asks{"Page 1 of 2: press Space for the next page"};
  for (const std::string& t : {text, lines}) {
    const Pages small = PageText(t, {}, asks, {4, 40});
    EXPECT_EQ(small.per_page, 0U);
    const Window needed = small.needed;
    const Pages fit = PageText(t, {}, asks, needed);
    EXPECT_GE(fit.per_page, std::min(fit.rows.size(), kLeastPageRows)) << needed.rows << "x" << needed.columns;
    EXPECT_GT(fit.per_page, 0U);
    EXPECT_EQ(PageText(t, {}, asks, {needed.rows - 1, needed.columns}).per_page, 0U);
  }
  EXPECT_EQ(PageText("\xe6\x97\xa5\n\xe6\x97\xa5", {}, asks, {40, 1}).per_page, 0U) << "a wide character in one column";
}

}  // namespace
}  // namespace getmnem

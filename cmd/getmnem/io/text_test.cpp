#include "cmd/getmnem/io/text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace getmnem {
namespace {

using namespace std::string_view_literals;

struct Case {
  std::string_view what;
  std::string_view bytes;
};

constexpr Case kText[] = {
    {"empty", ""},
    {"a mnemonic", "apple river stone candle orbit velvet maple thunder quiet lantern meadow copper"},
    {"tab and line feed", "one\ttwo\nthree\n"},
    {"CR LF and a lone CR: line ends", "one\r\ntwo\rthree\r\n"},
    {"two-byte UTF-8", "caf\xc3\xa9"},
    {"first code point past C1", "\xc2\xa0"},
    {"three-byte UTF-8", "\xe6\x97\xa5\xe6\x9c\xac"},
    {"four-byte UTF-8", "\xf0\x9f\x94\x91"},
    {"largest code point", "\xf4\x8f\xbf\xbf"},
    {"smallest three-byte code point, U+0800", "\xe0\xa0\x80"},
    {"smallest four-byte code point, U+10000", "\xf0\x90\x80\x80"},
};

constexpr Case kNotText[] = {
    {"NUL", "a\0b"sv},
    {"escape sequence", "\x1b]0;title\x07"},
    {"bell", "\x07"},
    {"U+001F, the last C0 control", "\x1f"},
    {"DEL", "\x7f"},
    {"C1 control U+0080", "\xc2\x80"},
    {"C1 control U+009F (the CSI of 8-bit terminals is U+009B)", "\xc2\x9f"},
    {"stray continuation byte", "a\x80"},
    {"lead byte cut short", "caf\xc3"},
    {"three-byte lead cut short", "\xe6\x97"},
    {"lead byte then ASCII", "\xc3("},
    {"overlong slash", "\xc0\xaf"},
    {"overlong three-byte", "\xe0\x80\xaf"},
    {"overlong two-byte, U+007F", "\xc1\xbf"},
    {"overlong three-byte, U+07FF", "\xe0\x9f\xbf"},
    {"surrogate", "\xed\xa0\x80"},
    {"last surrogate, U+DFFF", "\xed\xbf\xbf"},
    {"overlong four-byte, U+FFFF", "\xf0\x8f\xbf\xbf"},
    {"past U+10FFFF", "\xf4\x90\x80\x80"},
    {"never a UTF-8 byte", "\xff"},
};

TEST(IsText, AcceptsUTF8WithTabAndLineFeed) {
  for (const auto& c : kText) EXPECT_TRUE(IsText(c.bytes)) << c.what;
}

TEST(IsText, RefusesControlsAndInvalidUTF8) {
  for (const auto& c : kNotText) EXPECT_FALSE(IsText(c.bytes)) << c.what;
}

// A cut inside a character leaves the start of one at the end; only a start
// that some continuation makes text counts.
TEST(IncompleteTail, CountsOnlyTheStartOfACharacterThatCouldBeText) {
  struct TailCase {
    std::string_view what;
    std::string_view bytes;
    std::size_t tail;
  };
  constexpr TailCase kCases[] = {
      {"empty", "", 0},
      {"ASCII", "abc", 0},
      {"complete three-byte character", "a\xe3\x81\x82", 0},
      {"two-byte lead alone", "a\xc3", 1},
      {"three-byte lead alone", "a\xe3", 1},
      {"three-byte lead and one continuation", "a\xe3\x81", 2},
      {"four-byte lead and two continuations", "a\xf0\x9f\x94", 3},
      {"stray continuation", "a\x81", 0},
      {"overlong start E0 80", "a\xe0\x80", 0},
      {"surrogate start ED A0", "a\xed\xa0", 0},
      {"past U+10FFFF, F4 90", "a\xf4\x90", 0},
      {"never a lead, C0", "a\xc0", 0},
      {"never a lead, F5", "a\xf5", 0},
      // The bounds of each lead and of each second byte that decides.
      {"smallest two-byte lead, C2", "a\xc2", 1},
      {"E0 alone", "a\xe0", 1},
      {"F0 alone", "a\xf0", 1},
      {"F4 alone", "a\xf4", 1},
      {"smallest valid start after E0, A0", "a\xe0\xa0", 2},
      {"largest start before the surrogates, ED 9F", "a\xed\x9f", 2},
      {"largest valid start after F4, 8F", "a\xf4\x8f", 2},
      {"smallest valid start after F0, 90", "a\xf0\x90", 2},
      {"overlong start F0 8F", "a\xf0\x8f", 0},
  };
  for (const auto& c : kCases) EXPECT_EQ(IncompleteTail(c.bytes), c.tail) << c.what;
}

// The check reads its view and nothing past it: a character whose view
// ends inside it is no text, whatever the bytes after the view.
TEST(IsText, ReadsNoByteOutsideItsView) {
  constexpr std::string_view kWhole = "caf\xc3\xa9";
  EXPECT_TRUE(IsText(kWhole));
  EXPECT_FALSE(IsText(kWhole.substr(0, 4)));
}

// Where the text stops: the first byte of the first character that is not
// text, so that a part can be cut there.
TEST(TextPrefix, StopsAtTheFirstCharacterThatIsNotText) {
  struct Row {
    std::string_view bytes;
    std::size_t text;
  };
  for (const Row& row : {Row{"", 0}, Row{"abc", 3}, Row{"ab\x01c", 2}, Row{"caf\xc3\xa9!", 6},
                         Row{"caf\xc3(", 3}, Row{"\xe6\x97\xa5\xe6\x97", 3}, Row{"\x80" "abc", 0}}) {
    EXPECT_EQ(TextPrefix(row.bytes), row.text) << row.bytes;
  }
}

// Printable ASCII is read eight bytes at a time: one byte of every value,
// at every place of a run of 27 (three words of eight and a tail), must
// stop the text exactly where a byte-by-byte reading stops it.
TEST(TextPrefix, StopsAtEveryByteThatIsNotTextWhereverItStands) {
  constexpr std::size_t kLength = 27;
  for (unsigned value = 0; value < 256; ++value) {
    const bool text = (value >= 0x20 && value < 0x7F) || value == '\t' || value == '\n' || value == '\r';
    for (std::size_t at = 0; at < kLength; ++at) {
      std::string bytes(kLength, 'a');
      bytes[at] = static_cast<char>(value);
      EXPECT_EQ(TextPrefix(bytes), text ? kLength : at) << "byte " << value << " at " << at;
    }
  }
}

// The longest overlong form of each length, one code point below the
// least its length may hold, is no text wherever it stands.
TEST(TextPrefix, StopsAtTheLongestOverlongFormsWhereverTheyStand) {
  constexpr std::size_t kLength = 27;
  for (const std::string_view overlong : {"\xc1\xbf"sv, "\xe0\x9f\xbf"sv, "\xf0\x8f\xbf\xbf"sv}) {
    for (std::size_t at = 0; at + overlong.size() <= kLength; ++at) {
      std::string bytes(kLength, 'a');
      bytes.replace(at, overlong.size(), overlong);
      EXPECT_EQ(TextPrefix(bytes), at) << testing::PrintToString(overlong) << " at " << at;
      EXPECT_FALSE(IsText(bytes)) << testing::PrintToString(overlong) << " at " << at;
    }
  }
}

// A result that lost its start may begin inside a character: at most three
// continuation bytes.
TEST(IncompleteHead, CountsTheContinuationBytesAtTheStart) {
  struct Row {
    std::string_view bytes;
    std::size_t head;
  };
  for (const Row& row : {Row{"", 0}, Row{"abc", 0}, Row{"\xa9" "abc", 1}, Row{"\x97\xa5\xe6", 2},
                         Row{"\x80\x80\x80\x80", 3}, Row{"\xc3\xa9", 0}}) {
    EXPECT_EQ(IncompleteHead(row.bytes), row.head) << row.bytes;
  }
}

}  // namespace
}  // namespace getmnem

/*
 * Runs IsText over two tables, one of inputs it must accept and one of inputs it must refuse, and
 * names each failing case by its `what`.
 */
#include "cmd/getmnem/text.h"

#include <gtest/gtest.h>

#include <string_view>

namespace getmnem {
namespace {

using namespace std::string_view_literals;

struct Case {
  std::string_view what;
  std::string_view bytes;
};

// The cases sit at the limits: C2 A0 is U+00A0, the first code point after C1, and F4 8F BF BF is
// U+10FFFF.
constexpr Case kText[] = {
    {"empty", ""},
    {"a mnemonic", "apple river stone candle orbit velvet maple thunder quiet lantern meadow copper"},
    {"tab and line feed", "one\ttwo\nthree\n"},
    {"two-byte UTF-8", "caf\xc3\xa9"},
    {"first code point past C1", "\xc2\xa0"},
    {"three-byte UTF-8", "\xe6\x97\xa5\xe6\x9c\xac"},
    {"four-byte UTF-8", "\xf0\x9f\x94\x91"},
    {"largest code point", "\xf4\x8f\xbf\xbf"},
};

// The NUL case needs the sv literal, since a plain literal would stop at the NUL and leave only
// "a".
constexpr Case kNotText[] = {
    {"NUL", "a\0b"sv},
    {"carriage return", "line\r\n"},
    {"escape sequence", "\x1b]0;title\x07"},
    {"bell", "\x07"},
    {"DEL", "\x7f"},
    {"C1 control U+0080", "\xc2\x80"},
    {"C1 control U+009F (the CSI of 8-bit terminals is U+009B)", "\xc2\x9f"},
    {"stray continuation byte", "a\x80"},
    {"lead byte cut short", "caf\xc3"},
    {"three-byte lead cut short", "\xe6\x97"},
    {"lead byte then ASCII", "\xc3("},
    {"overlong slash", "\xc0\xaf"},
    {"overlong three-byte", "\xe0\x80\xaf"},
    {"surrogate", "\xed\xa0\x80"},
    {"past U+10FFFF", "\xf4\x90\x80\x80"},
    {"never a UTF-8 byte", "\xff"},
};

TEST(IsText, AcceptsUTF8WithTabAndLineFeed) {
  for (const auto& c : kText) EXPECT_TRUE(IsText(c.bytes)) << c.what;
}

TEST(IsText, RefusesControlsAndInvalidUTF8) {
  for (const auto& c : kNotText) EXPECT_FALSE(IsText(c.bytes)) << c.what;
}

}  // namespace
}  // namespace getmnem

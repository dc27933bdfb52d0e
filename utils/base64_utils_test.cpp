#include "utils/base64_utils.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace utils {
namespace {

using namespace std::string_view_literals;

std::string Decode(std::string_view text) {
  std::string out(Base64URLDecodedBound(text.size()), '\0');
  out.resize(DecodeBase64URLPrefix(text, out.data()).decoded);
  return out;
}

struct DecodeCase {
  std::string_view what;
  std::string_view text;
  std::string_view bytes;
};

// Well-formed texts: RFC 4648 section 10 (the same in both alphabets), and
// bytes whose encoding needs the URL-safe characters ("+/8=" in the standard
// alphabet, checked with python3's base64.urlsafe_b64encode).
constexpr DecodeCase kWellFormed[] = {
    {"empty", "", ""},
    {"rfc f", "Zg==", "f"},
    {"rfc fo", "Zm8=", "fo"},
    {"rfc foo", "Zm9v", "foo"},
    {"rfc foob", "Zm9vYg==", "foob"},
    {"rfc fooba", "Zm9vYmE=", "fooba"},
    {"rfc foobar", "Zm9vYmFy", "foobar"},
    {"url-safe - and _", "-_8=", "\xfb\xff"},
    {"all 64 values",
     "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_",
     "\x00\x10\x83\x10\x51\x87\x20\x92\x8b\x30\xd3\x8f\x41\x14\x93\x51\x55\x97"
     "\x61\x96\x9b\x71\xd7\x9f\x82\x18\xa3\x92\x59\xa7\xa2\x9a\xab\xb2\xdb\xaf"
     "\xc3\x1c\xb3\xd3\x5d\xb7\xe3\x9e\xbb\xf3\xdf\xbf"sv},
};

// Texts the decoder must read leniently: the bytes before the first bad
// group stand, line breaks are skipped, padding ends the text.
constexpr DecodeCase kLenient[] = {
    {"LF and CR between groups", "Zm9v\nYmFy\r\n", "foobar"},
    {"LF and CR inside groups", "\nZ\rm9\r\nvYm\nFy", "foobar"},
    {"line break inside padding", "Zm9vYg=\r\n=", "foob"},
    {"only line breaks", "\r\n\n\r", ""},
    {"padding left off, 2 chars", "Zm9vYg", "foo"},
    {"padding left off, 3 chars", "Zm9vYmE", "foo"},
    {"lone char", "Z", ""},
    {"standard alphabet +", "Zm9v+/8=", "foo"},
    {"standard alphabet / midway", "Zm9vYmFy/m9v", "foobar"},
    {"standard alphabet first", "+/8=Zm9v", ""},
    {"bad char midway", "Zm9v!m9vYmFy", "foo"},
    {"space is no line break", "Zm9v Ym9v", "foo"},
    {"NUL ends decoding", "Zm9v\0Ym9v"sv, "foo"},
    {"high byte ends decoding", "Zm9v\xc3\xa9m9v", "foo"},
    {"= in first place", "=m9vYmFy", ""},
    {"= in second place", "Zm9vZ===", "foo"},
    {"= in third place only", "Zm9vZg=v", "foo"},
    {"all padding", "====", ""},
    {"text after ==", "Zg==Zm9v", "f"},
    {"text after =", "Zm8=Zm9v", "fo"},
    {"garbage after padding", "Zm8=!!!\x01", "fo"},
    {"padding after padding", "Zg====", "f"},
    {"leftover bits set, ==", "Zh==", "f"},
    {"leftover bits set, =", "Zm9=", "fo"},
    {"long run then cut", "Zm9vYmFyZm9vYmFyZm9vYmFyZm9vYmFyZm9vYmFyZm9", "foobarfoobarfoobarfoobarfoobar"},
};

TEST(DecodeBase64URLPrefix, DecodesWellFormedTexts) {
  for (const auto& c : kWellFormed) {
    EXPECT_EQ(Decode(c.text), c.bytes) << c.what;
  }
}

TEST(DecodeBase64URLPrefix, KeepsTheBytesBeforeTheFirstBadGroup) {
  for (const auto& c : kLenient) {
    EXPECT_EQ(Decode(c.text), c.bytes) << c.what;
  }
}

// RFC 4648 lets a writer leave the padding off (section 3.2): read so, a
// final group of two or three characters gives its bytes (the section 10
// vectors, unpadded), and only a lone final character is a cut.
TEST(DecodeBase64URLPrefix, ReadsAFinalGroupWithoutPaddingWhereAllowed) {
  struct Row {
    std::string_view text;
    std::string_view bytes;
    bool unpadded;
    bool cut;
  };
  constexpr Row kRows[] = {
      {"Zg", "f", true, false},
      {"Zm8", "fo", true, false},
      {"Zm9vYg", "foob", true, false},
      {"Zm9vYmE", "fooba", true, false},
      {"Zm9vYmE\r\n", "fooba", true, false},  // line breaks after it are skipped
      {"Zm9\nvYm\r\nE", "fooba", true, false},
      {"Zh", "f", true, false},               // leftover bits ignored, as when padded
      {"Zm9vYmFy", "foobar", false, false},
      {"Zm9vYg==", "foob", false, false},
      {"Zm9vY", "foo", false, true},          // a lone character: cut
      {"Zm9vYg=", "foo", false, true},        // half the padding: cut, as before
      {"Zm9vY!", "foo", false, false},        // a bad character: a fault, no cut
  };
  for (const Row& row : kRows) {
    std::string out(Base64URLDecodedBound(row.text.size()) + 1, '\x5a');
    const Base64URLScan scan = DecodeBase64URLPrefix(row.text, out.data(), Padding::kOptional);
    EXPECT_EQ(std::string_view(out).substr(0, scan.decoded), row.bytes) << row.text;
    EXPECT_EQ(out.back(), '\x5a') << row.text;
    EXPECT_EQ(scan.unpadded, row.unpadded) << row.text;
    EXPECT_EQ(scan.ends_inside_group, row.cut) << row.text;
    EXPECT_EQ(scan.fault.has_value(), !row.unpadded && row.text.size() % 4 != 0) << row.text;
    EXPECT_EQ(ScanBase64URL(row.text, Padding::kOptional).decoded, row.bytes.size()) << row.text;
  }
  // Read as stored, the same texts lose their final group.
  EXPECT_EQ(Decode("Zm9vYmE"), "foo");
}

TEST(DecodeBase64URLPrefix, StaysWithinTheBound) {
  // A guard byte past the bound must survive every case.
  for (const auto& c : kLenient) {
    std::string out(Base64URLDecodedBound(c.text.size()) + 1, '\x5a');
    const std::size_t n = DecodeBase64URLPrefix(c.text, out.data()).decoded;
    EXPECT_LE(n, Base64URLDecodedBound(c.text.size())) << c.what;
    EXPECT_EQ(out.back(), '\x5a') << c.what;
  }
}

// Bytes 0 to 255, twice: long enough that most of it is decoded many
// characters at a time where the CPU can, with every sextet at every place
// of such a run. Encoded by python3's base64.urlsafe_b64encode.
constexpr std::string_view kEveryByteTwice =
    "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLS4vMDEyMzQ1Njc4OTo7PD0-P0BBQkNERUZH"
    "SElKS0xNTk9QUVJTVFVWV1hZWltcXV5fYGFiY2RlZmdoaWprbG1ub3BxcnN0dXZ3eHl6e3x9fn-AgYKDhIWGh4iJiouMjY6P"
    "kJGSk5SVlpeYmZqbnJ2en6ChoqOkpaanqKmqq6ytrq-wsbKztLW2t7i5uru8vb6_wMHCw8TFxsfIycrLzM3Oz9DR0tPU1dbX"
    "2Nna29zd3t_g4eLj5OXm5-jp6uvs7e7v8PHy8_T19vf4-fr7_P3-_wABAgMEBQYHCAkKCwwNDg8QERITFBUWFxgZGhscHR4f"
    "ICEiIyQlJicoKSorLC0uLzAxMjM0NTY3ODk6Ozw9Pj9AQUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVpbXF1eX2BhYmNkZWZn"
    "aGlqa2xtbm9wcXJzdHV2d3h5ent8fX5_gIGCg4SFhoeIiYqLjI2Oj5CRkpOUlZaXmJmam5ydnp-goaKjpKWmp6ipqqusra6v"
    "sLGys7S1tre4ubq7vL2-v8DBwsPExcbHyMnKy8zNzs_Q0dLT1NXW19jZ2tvc3d7f4OHi4-Tl5ufo6err7O3u7_Dx8vP09fb3"
    "-Pn6-_z9_v8=";

std::string EveryByteTwice() {
  std::string bytes;
  for (int round = 0; round < 2; ++round) {
    for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<char>(b));
  }
  return bytes;
}

TEST(DecodeBase64URLPrefix, DecodesALongTextWhole) {
  EXPECT_EQ(Decode(kEveryByteTwice), EveryByteTwice());
}

// However long a text, its bytes are written within the bound, up to the
// last: the end may fall anywhere after a run decoded at once.
TEST(DecodeBase64URLPrefix, WritesALongTextWithinItsBoundWhereverItEnds) {
  const std::string bytes = EveryByteTwice();
  for (std::size_t length = 0; length <= kEveryByteTwice.size() - 4; length += 4) {
    const std::string text(kEveryByteTwice.substr(0, length));
    std::string out(Base64URLDecodedBound(text.size()) + 1, '\x5a');
    const Base64URLScan scan = DecodeBase64URLPrefix(text, out.data());
    EXPECT_EQ(out.back(), '\x5a') << "written past the bound of " << length << " characters";
    EXPECT_EQ(out.substr(0, scan.decoded), bytes.substr(0, length / 4 * 3)) << length << " characters";
  }
}

// A character outside the alphabet at any place of a long text stops the
// decoding at the start of its group, and is the one to blame; a line break
// there is skipped. Nothing is ever written past the bound.
TEST(DecodeBase64URLPrefix, StopsAtABadCharacterWhereverItStandsInALongText) {
  const std::string bytes = EveryByteTwice();
  for (std::size_t at = 0; at + 1 < kEveryByteTwice.size(); ++at) {
    // The bytes just outside each range of the alphabet, and the standard
    // alphabet's two.
    for (const char c : {'!', '/', ':', '@', '[', '`', '{', ',', '.', '+'}) {
      std::string bad(kEveryByteTwice);
      bad[at] = c;
      std::string out(Base64URLDecodedBound(bad.size()) + 1, '\x5a');
      const Base64URLScan scan = DecodeBase64URLPrefix(bad, out.data());
      EXPECT_EQ(out.back(), '\x5a') << "written past the bound, " << c << " at " << at;
      ASSERT_EQ(scan.decoded, at / 4 * 3) << c << " at " << at;
      EXPECT_EQ(out.substr(0, scan.decoded), bytes.substr(0, scan.decoded)) << c << " at " << at;
      EXPECT_EQ(scan.fault, at) << c;
    }
    std::string broken(kEveryByteTwice);
    broken.insert(at, "\r\n");
    EXPECT_EQ(Decode(broken), bytes) << "line break at " << at;
  }
}

struct FaultCase {
  std::string_view what;
  std::string_view text;
  std::optional<std::size_t> fault;  // index of the first character not used
  bool drops_data;                   // an alphabet character lies in what was dropped
};

// Where decoding stops short, the character to blame, and whether data was
// lost there or only junk after a complete text.
constexpr FaultCase kFaults[] = {
    {"well-formed", "Zm9vYmFy", std::nullopt, false},
    {"empty", "", std::nullopt, false},
    {"padded, then anything", "Zm8=!!!\x01", std::nullopt, false},
    {"line breaks only between groups", "Zm9v\r\nYmFy\n", std::nullopt, false},
    {"space midway", "Zm9vYm Fy", 6, true},
    {"tab in a group", "Zm9\tvYmFy", 3, true},
    {"standard alphabet +", "Zm9v+/8=", 4, true},
    {"standard alphabet / third", "Zm/v", 2, true},
    {"= midway", "Zm9vZ=9v", 5, true},
    {"= in third place only", "Zm9vZg=v", 6, true},
    {"lost last character", "Zm9vYmE", 4, true},
    {"lone character", "Z", 0, true},
    {"line break counted in the position", "Zm9v\r\nYm F", 8, true},
    {"bad character after a line break in its group", "Zm9vY\nm!v", 7, true},
    {"the bad character, not the good one before it", "Zm9v_!9v", 5, true},
    {"NUL, data after it", "Zm9v\0Ym9v"sv, 4, true},
    {"trailing space after a complete text", "Zm9vYmFy ", 8, false},
    {"trailing tab and NUL", "Zm9vYmFy\t\0"sv, 8, false},
    {"padding after a complete text", "Zm9vYmFy==", 8, false},
    {"junk group holding a letter", "Zm9vYmFy ! a", 8, true},
};

// A text the end cuts inside a group of good characters looks cut; one
// whose last group holds a bad character is malformed there.
TEST(ScanBase64URL, TellsACutGroupAndWhereAPaddedTextEnds) {
  struct Row {
    std::string_view text;
    std::optional<std::size_t> fault;
    bool inside_group;
    std::size_t end;
  };
  constexpr Row kRows[] = {
      {"Zm9vYmE", 4, true, 7},        {"Zm9vY", 4, true, 5},         {"Zm9vYm=", 4, true, 7},
      {"Zm9vYm ", 6, false, 7},       {"Zm9vYmFy ", 8, false, 9},   {"Zm9vYmFy", std::nullopt, false, 8},
      {"Zm8=!!", std::nullopt, false, 4}, {"Zm8=\r\n", std::nullopt, false, 4}, {"Zm9=\nx", std::nullopt, false, 4},
  };
  for (const auto& row : kRows) {
    const Base64URLScan scan = ScanBase64URL(row.text);
    EXPECT_EQ(scan.fault, row.fault) << row.text;
    EXPECT_EQ(scan.ends_inside_group, row.inside_group) << row.text;
    EXPECT_EQ(scan.end, row.end) << row.text;
  }
}

// Whether the fault is the first character of its group, as after a text
// of whole groups with a remark behind it, short or long; and the bad
// character, not a '_' (the last sextet) before it, is blamed.
TEST(ScanBase64URL, TellsAFaultThatStartsAGroup) {
  struct Row {
    std::string_view text;
    std::size_t fault;
    bool starts_group;
  };
  constexpr Row kRows[] = {
      {"Zm9vYmFy#ab", 8, true},    {"Zm9vYmFy#", 8, true}, {"Zm9vYmFy#abcdefgh", 8, true}, {"Zm9vYmFy\n#a", 9, true},
      {"Zm9vYm#a", 6, false},      {"Zm9vY_!", 6, false},  {"Zm9v_!9v", 5, false},         {"Zm9vYmF#", 7, false},
  };
  for (const auto& row : kRows) {
    std::string out(Base64URLDecodedBound(row.text.size()), '\0');
    for (const Base64URLScan& scan : {ScanBase64URL(row.text), DecodeBase64URLPrefix(row.text, out.data())}) {
      EXPECT_EQ(scan.fault, row.fault) << row.text;
      EXPECT_EQ(scan.fault_starts_group, row.starts_group) << row.text;
      EXPECT_FALSE(scan.ends_inside_group) << row.text;
    }
  }
}

// Where a group starts in the text, line breaks counted as characters of
// the text but not of a group.
TEST(Base64URLGroupStart, CountsLineBreaksInThePosition) {
  struct Row {
    std::string_view text;
    std::size_t group;
    std::size_t start;
  };
  constexpr Row kRows[] = {
      {"Zm9vYmFy", 0, 0}, {"Zm9vYmFy", 1, 4}, {"Zm9vYmFy", 2, 8}, {"Zm9vYmFy", 5, 8},
      {"Zm9v\r\nYmFy", 1, 6}, {"\nZm9v\nYm\nFy", 0, 1}, {"\nZm9v\nYm\nFy", 1, 6}, {"", 0, 0},
  };
  for (const auto& row : kRows) {
    EXPECT_EQ(Base64URLGroupStart(row.text, row.group), row.start) << testing::PrintToString(row.text) << " group "
                                                                   << row.group;
  }
}

TEST(ScanBase64URL, NamesTheFirstCharacterNotUsedAndWhatWasLost) {
  for (const auto& c : kFaults) {
    const Base64URLScan scan = ScanBase64URL(c.text);
    EXPECT_EQ(scan.fault, c.fault) << c.what;
    EXPECT_EQ(scan.drops_data, c.drops_data) << c.what;
    EXPECT_EQ(scan.decoded, Decode(c.text).size()) << c.what;
  }
}

// Cutting the text at the fault loses nothing more: the decoder had
// already stopped there.
TEST(ScanBase64URL, AgreesWithTheDecoder) {
  for (const auto& c : kLenient) {
    const Base64URLScan scan = ScanBase64URL(c.text);
    EXPECT_EQ(scan.decoded, c.bytes.size()) << c.what;
    // The decoder, writing, says the same of the text.
    std::string out(Base64URLDecodedBound(c.text.size()), '\0');
    const Base64URLScan written = DecodeBase64URLPrefix(c.text, out.data());
    EXPECT_EQ(written.decoded, scan.decoded) << c.what;
    EXPECT_EQ(written.fault, scan.fault) << c.what;
    EXPECT_EQ(written.drops_data, scan.drops_data) << c.what;
    EXPECT_EQ(written.ends_inside_group, scan.ends_inside_group) << c.what;
    EXPECT_EQ(written.end, scan.end) << c.what;
    EXPECT_EQ(written.fault_starts_group, scan.fault_starts_group) << c.what;
    if (!scan.fault) continue;
    EXPECT_LT(*scan.fault, c.text.size()) << c.what;
    EXPECT_EQ(Decode(c.text.substr(0, *scan.fault)), c.bytes) << c.what;
  }
}

}  // namespace
}  // namespace utils

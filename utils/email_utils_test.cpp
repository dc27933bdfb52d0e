#include "utils/email_utils.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace utils {
namespace {

struct DigestCase {
  std::string_view input;
  std::string_view digest;
};

// RFC 1321, appendix A.5.
constexpr DigestCase kRFC1321[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
     "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

TEST(HashMD5, MatchesRFC1321InLowercaseHex) {
  for (const auto& c : kRFC1321) {
    EXPECT_EQ(HashMD5(c.input), c.digest) << "input \"" << c.input << "\"";
  }
}

TEST(HashMD5, HashesEveryByteIncludingNUL) {
  // "a" followed by NUL is not "a": the text is length-counted.
  using namespace std::string_view_literals;
  EXPECT_NE(HashMD5("a\0"sv).view(), HashMD5("a").view());
  EXPECT_EQ(HashMD5("a\0"sv).size(), 32U);
}

TEST(HashMD5, TextsThatLookAlikeGiveDifferentDigests) {
  // Each pair must stay apart: no case folding, trimming or re-encoding.
  const std::pair<std::string_view, std::string_view> pairs[] = {
      {"Pass phrase", "pass phrase"},
      {"pass phrase", " pass phrase"},
      {"pass phrase", "pass phrase "},
      {"pass phrase", "pass phrase\n"},
      {"caf\xc3\xa9", "caf\xe9"},  // the same word in UTF-8 and in Latin-1
  };
  for (const auto& [a, b] : pairs) {
    EXPECT_NE(HashMD5(a).view(), HashMD5(b).view()) << '"' << a << "\" vs \"" << b << '"';
  }
}

TEST(HashMD5, WritesOnlyLowercaseHexDigits) {
  // Every one-byte text: 256 digests, so every nibble value shows up.
  for (int b = 0; b < 256; ++b) {
    const char byte = static_cast<char>(b);
    const std::string hex(HashMD5(std::string_view(&byte, 1)).view());
    ASSERT_EQ(hex.size(), 32U);
    EXPECT_EQ(hex.find_first_not_of("0123456789abcdef"), std::string::npos) << hex;
  }
}

// The fuzz corpus's inputs, each against the digest python3's hashlib
// gives it (fuzz/hash-corpus.md5, in md5sum's format): the replay of the
// corpus checks only the digests' shape.
TEST(HashMD5, MatchesHashlibOnTheFuzzCorpus) {
  const std::string dir = GETMNEM_FUZZ_DIR;
  std::ifstream sums(dir + "/hash-corpus.md5");
  ASSERT_TRUE(sums) << dir;
  std::string digest;
  std::string name;
  std::size_t checked = 0;
  while (sums >> digest >> name) {
    std::string path = dir;
    path.append("/corpus/hash/").append(name);
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << name;
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(HashMD5(bytes), digest) << name;
    ++checked;
  }
  EXPECT_EQ(checked, 4U);
}

}  // namespace
}  // namespace utils

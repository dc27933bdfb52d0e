#include "utils/algorithm_utils.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace utils {
namespace {

std::vector<std::byte> FromHex(std::string_view hex) {
  std::vector<std::byte> out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<std::byte>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  }
  return out;
}

std::string ToText(const std::vector<std::byte>& bytes) {
  std::string out;
  for (const std::byte b : bytes) out.push_back(static_cast<char>(b));
  return out;
}

// DecryptString's result, after checking that the two steps of
// DecodeText and DecryptDecoded give the same (the plaintext or the error).
std::expected<Secret, std::string> BothWays(std::span<const std::byte> key, std::string_view text) {
  auto whole = DecryptString(key, text);
  const DecodedText decoded = DecodeText(text);
  const auto stepped = DecryptDecoded(key, decoded.bytes.view());
  EXPECT_EQ(whole.has_value(), stepped.has_value()) << text;
  if (whole && stepped) {
    EXPECT_EQ(whole->view(), stepped->view()) << text;
  }
  if (!whole && !stepped) {
    EXPECT_EQ(whole.error(), stepped.error()) << text;
  }
  EXPECT_EQ(decoded.scan.decoded, ScanBase64URL(text).decoded) << text;
  return whole;
}

// NIST SP 800-38A, appendix F.3.13 / F.3.14 (AES-128) and F.3.17 / F.3.18
// (AES-256), CFB128. IV 000102...0f for both.
constexpr std::string_view kNISTPlaintext =
    "6bc1bee22e409f96e93d7e117393172a" "ae2d8a571e03ac9c9eb76fac45af8e51"
    "30c81c46a35ce411e5fbc1191a0a52ef" "f69f2445df4f9b17ad2b417be66c3710";
constexpr std::string_view kNISTKey128 = "2b7e151628aed2a6abf7158809cf4f3c";
constexpr std::string_view kNISTKey256 =
    "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4";

struct NISTCase {
  int key_bits;
  std::size_t length;    // bytes of ciphertext kept
  std::string_view text; // base64url of IV || ciphertext[:length]
};

// The NIST IV and ciphertexts cut to `length`, encoded by python3's
// base64.urlsafe_b64encode (tests/fixtures/make_fixtures.py).
constexpr NISTCase kNIST[] = {
    {128, 0, "AAECAwQFBgcICQoLDA0ODw=="},
    {128, 1, "AAECAwQFBgcICQoLDA0ODzs="},
    {128, 2, "AAECAwQFBgcICQoLDA0ODzs_"},
    {128, 15, "AAECAwQFBgcICQoLDA0ODzs_2S63La0gMzRJ-Og8-w=="},
    {128, 16, "AAECAwQFBgcICQoLDA0ODzs_2S63La0gMzRJ-Og8-0o="},
    {128, 17, "AAECAwQFBgcICQoLDA0ODzs_2S63La0gMzRJ-Og8-0rI"},
    {128, 31, "AAECAwQFBgcICQoLDA0ODzs_2S63La0gMzRJ-Og8-0rIpkU3oLOpP83jza2fHOU="},
    {128, 32, "AAECAwQFBgcICQoLDA0ODzs_2S63La0gMzRJ-Og8-0rIpkU3oLOpP83jza2fHOWL"},
    {128, 33, "AAECAwQFBgcICQoLDA0ODzs_2S63La0gMzRJ-Og8-0rIpkU3oLOpP83jza2fHOWLJg=="},
    {128, 63, "AAECAwQFBgcICQoLDA0ODzs_2S63La0gMzRJ-Og8-0rIpkU3oLOpP83jza2fHOWLJnUfZ6PLsUCxgIzxh6T038BLBTV8XRwO6sTGb5_38g=="},
    {128, 64, "AAECAwQFBgcICQoLDA0ODzs_2S63La0gMzRJ-Og8-0rIpkU3oLOpP83jza2fHOWLJnUfZ6PLsUCxgIzxh6T038BLBTV8XRwO6sTGb5_38uY="},
    {256, 0, "AAECAwQFBgcICQoLDA0ODw=="},
    {256, 1, "AAECAwQFBgcICQoLDA0OD9w="},
    {256, 2, "AAECAwQFBgcICQoLDA0OD9x-"},
    {256, 15, "AAECAwQFBgcICQoLDA0OD9x-hL_aeRZLfs2EhphdOA=="},
    {256, 16, "AAECAwQFBgcICQoLDA0OD9x-hL_aeRZLfs2EhphdOGA="},
    {256, 17, "AAECAwQFBgcICQoLDA0OD9x-hL_aeRZLfs2EhphdOGA5"},
    {256, 31, "AAECAwQFBgcICQoLDA0OD9x-hL_aeRZLfs2EhphdOGA5_-0UOyixyDIRPGMx5UA="},
    {256, 32, "AAECAwQFBgcICQoLDA0OD9x-hL_aeRZLfs2EhphdOGA5_-0UOyixyDIRPGMx5UB7"},
    {256, 33, "AAECAwQFBgcICQoLDA0OD9x-hL_aeRZLfs2EhphdOGA5_-0UOyixyDIRPGMx5UB73w=="},
    {256, 63, "AAECAwQFBgcICQoLDA0OD9x-hL_aeRZLfs2EhphdOGA5_-0UOyixyDIRPGMx5UB73xATJBXlS5KhPtCoJnri-XWjhXQauc74IDFiPVWx5A=="},
    {256, 64, "AAECAwQFBgcICQoLDA0OD9x-hL_aeRZLfs2EhphdOGA5_-0UOyixyDIRPGMx5UB73xATJBXlS5KhPtCoJnri-XWjhXQauc74IDFiPVWx5HE="},
};

TEST(DecryptString, MatchesNISTCFB128AtEveryCut) {
  const std::string plaintext = ToText(FromHex(kNISTPlaintext));
  for (const auto& c : kNIST) {
    const auto key = FromHex(c.key_bits == 128 ? kNISTKey128 : kNISTKey256);
    const auto result = BothWays(key, c.text);
    ASSERT_TRUE(result.has_value()) << "AES-" << c.key_bits << " n=" << c.length << ": "
                                    << result.error();
    EXPECT_EQ(*result, plaintext.substr(0, c.length)) << "AES-" << c.key_bits << " n=" << c.length;
  }
}

TEST(DecryptString, MalformedTextsYieldAPrefixOfThePlaintext) {
  const auto key = FromHex(kNISTKey256);
  const std::string plaintext = ToText(FromHex(kNISTPlaintext));
  const std::string full(kNIST[std::size(kNIST) - 1].text);  // IV + 64 bytes, 88 chars

  struct Case {
    std::string what;
    std::string text;
    std::size_t length;  // of the plaintext prefix expected
  };
  std::string wrapped;  // a line break every 3 characters, CRLF and LF mixed
  for (std::size_t i = 0; i < full.size(); ++i) {
    wrapped += full[i];
    if (i % 3 == 2) wrapped += (i % 2 == 0) ? "\r\n" : "\n";
  }
  // From character 40 on in the standard alphabet: its first '+' or '/'
  // stands at character 44 (group 11), after the IV and 17 plaintext bytes.
  std::string standard = full;
  for (std::size_t i = 40; i < standard.size(); ++i) {
    if (standard[i] == '-') standard[i] = '+';
    if (standard[i] == '_') standard[i] = '/';
  }

  const Case cases[] = {
      {"line breaks anywhere", wrapped, 64},
      {"padding left off (80 bytes, 2 in the last group)", full.substr(0, full.size() - 1), 62},
      {"last group cut to 2 chars", full.substr(0, full.size() - 2), 62},
      {"text after the padded group", full + "AAAA!!", 64},
      {"standard alphabet", standard, 17},
      {"bad group midway", full.substr(0, 50) + "*" + full.substr(51), 20},
  };
  for (const auto& c : cases) {
    const auto result = BothWays(key, c.text);
    ASSERT_TRUE(result.has_value()) << c.what << ": " << result.error();
    EXPECT_EQ(*result, plaintext.substr(0, c.length)) << c.what;
  }
}

TEST(DecryptString, SixteenBytesGiveAnEmptyPlaintext) {
  const auto result = BothWays(FromHex(kNISTKey128), "AAECAwQFBgcICQoLDA0ODw==");
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(*result, "");
}

TEST(DecryptString, ReportsShortTextsAndBadKeys) {
  // 15 bytes: "AAECAwQFBgcICQoLDA0O" is 000102...0e (python3 base64).
  struct Case {
    std::string_view what;
    std::size_t key_size;
    std::string_view text;
    std::string_view error_has;
  };
  constexpr std::string_view kSixteen = "AAECAwQFBgcICQoLDA0ODw==";
  const Case cases[] = {
      {"empty text", 32, "", "ciphertext too short"},
      {"15 bytes", 32, "AAECAwQFBgcICQoLDA0O", "ciphertext too short"},
      {"15 bytes before a bad group", 16, "AAECAwQFBgcICQoLDA0O+w==", "ciphertext too short"},
      {"only line breaks", 24, "\r\n", "ciphertext too short"},
      // The NIST AES-256 text of 64 bytes in the standard alphabet: its first
      // '+' stands in group 5, after only 15 bytes.
      {"standard alphabet", 32,
       "AAECAwQFBgcICQoLDA0OD9x+hL/aeRZLfs2EhphdOGA5/+0UOyixyDIRPGMx5UB73xATJBXlS5KhPtCoJnri+XWjhXQauc74IDFiPVWx5HE=",
       "ciphertext too short"},
      {"key of 0 bytes", 0, kSixteen, "0"},
      {"key of 15 bytes", 15, kSixteen, "15"},
      {"key of 17 bytes", 17, kSixteen, "17"},
      {"key of 31 bytes", 31, kSixteen, "31"},
      {"key of 33 bytes", 33, kSixteen, "33"},
      {"key of 64 bytes", 64, kSixteen, "64"},
      // The key is checked before the length of the text.
      {"bad key and empty text", 20, "", "20"},
  };
  for (const auto& c : cases) {
    const std::vector<std::byte> key(c.key_size, std::byte{0x41});
    const auto result = BothWays(key, c.text);
    ASSERT_FALSE(result.has_value()) << c.what;
    EXPECT_NE(result.error().find(c.error_has), std::string::npos)
        << c.what << ": \"" << result.error() << '"';
    if (c.error_has != "ciphertext too short") {
      EXPECT_EQ(result.error().find("too short"), std::string::npos) << c.what;
    }
  }
  EXPECT_EQ(BothWays(std::vector<std::byte>(32), "").error(), "ciphertext too short");
}

}  // namespace
}  // namespace utils

// Fuzz target for the mend search. The input is a slip (its kind, place and
// character) and a plaintext; the plaintext is encrypted here under a fixed
// key, the slip made in the record's text, and the search run on it:
//  - every result the search hands its test must be, byte for byte, what
//    decoding and decrypting the candidate text whole gives (the search
//    recomputes only the blocks an edit reaches);
//  - when every block of the plaintext reads as text, the slip's undoing is
//    among the candidates, so the plaintext is found, and nothing else is
//    taken for it.
#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "cmd/getmnem/examine/blocks.h"
#include "cmd/getmnem/examine/mend.h"
#include "fuzz/fuzz_check.h"
#include "utils/algorithm_utils.h"
#include "utils/base64_utils.h"

namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
constexpr std::size_t kIV = utils::kMnemonicIVSize;
constexpr std::size_t kMostPlain = 160;
using getmnem::kBlockSize;

std::span<const std::byte> Key() {
  static const std::string key = "0123456789abcdef0123456789abcdef";
  return std::as_bytes(std::span(key.data(), key.size()));
}

// Unpadded URL-safe base64.
std::string Encode(std::string_view bytes) {
  std::string out;
  for (std::size_t at = 0; at < bytes.size(); at += 3) {
    std::uint32_t bits = 0;
    const std::size_t n = std::min<std::size_t>(3, bytes.size() - at);
    for (std::size_t k = 0; k < 3; ++k) {
      bits = (bits << 8U) | (k < n ? static_cast<unsigned char>(bytes[at + k]) : 0U);
    }
    for (std::size_t k = 0; k < n + 1; ++k) out.push_back(kAlphabet[(bits >> (18 - (6 * k))) & 63U]);
  }
  return out;
}

// IV (zeros) and the CFB-128 ciphertext of `plain`.
std::string Encrypt(const utils::BlockCipher& cipher, std::string_view plain) {
  std::string record(kIV, '\0');
  std::string keystream(kBlockSize, '\0');
  for (std::size_t at = 0; at < plain.size(); at += kBlockSize) {
    cipher.Encrypt(record.data() + at, keystream.data());
    for (std::size_t k = 0; k < kBlockSize && at + k < plain.size(); ++k) {
      record.push_back(static_cast<char>(plain[at + k] ^ keystream[k]));
    }
  }
  return record;
}

// What decoding and decrypting `text` whole gives.
std::string Naive(std::string_view text) {
  const utils::DecodedText decoded = utils::DecodeText(text, utils::Padding::kOptional);
  auto plain = utils::DecryptDecoded(Key(), decoded.bytes.view());
  return plain ? std::string(plain->view()) : std::string();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 5) return 0;
  const auto kind = static_cast<getmnem::Edit::Kind>(data[0] % 4);
  const std::size_t place = data[1] | (std::size_t{data[2]} << 8U);
  const char with = kAlphabet[data[3] % 64];
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): fuzzer bytes as a plaintext
  const std::string_view plain(reinterpret_cast<const char*>(data + 4), std::min(size - 4, kMostPlain));

  const utils::BlockCipher cipher(Key());
  const std::string whole = Encode(Encrypt(cipher, plain));
  // The slip, made the plain way.
  const getmnem::Edit slip{kind, place % (whole.size() + (kind == getmnem::Edit::Kind::kInsert ? 1 : 0)), with};
  if (kind == getmnem::Edit::Kind::kSwap && slip.at + 1 >= whole.size()) return 0;
  const std::string damaged = getmnem::Applied(whole, slip);
  if (damaged == whole || damaged.size() % 4 == 1) return 0;

  const std::string result = Naive(damaged);
  const getmnem::BlockMap map = getmnem::MapBlocks(result);
  bool right_taken = false;
  const getmnem::MendSearch search = getmnem::SearchMend(
      getmnem::SearchedCharacters(damaged), cipher, map, [&](std::string_view tried, std::string_view chars) {
        FUZZ_CHECK(tried == Naive(chars));
        right_taken = right_taken || tried == plain;
        return tried == plain;
      });
  FUZZ_CHECK(search.tried > 0);
  FUZZ_CHECK(search.found <= 1);
  if (search.mend) FUZZ_CHECK(search.mend->mnemonic == plain);
  // Every block of the plaintext reads: the undoing is tried and found.
  bool reads = true;
  for (std::size_t at = 0; at < plain.size(); at += kBlockSize) {
    reads = reads && getmnem::ReadsAsText(plain.substr(at, kBlockSize));
  }
  if (reads) FUZZ_CHECK(right_taken && search.found == 1);
  return 0;
}

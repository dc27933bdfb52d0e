#include "utils/algorithm_utils.h"

#include <nettle/aes.h>
#include <nettle/memxor.h>

#include <algorithm>
#include <cstdint>
#include <variant>

#include "utils/base64_utils.h"

namespace utils {
namespace {

constexpr std::size_t kIVSize = kMnemonicIVSize;
static_assert(kIVSize == AES_BLOCK_SIZE, "CFB's IV is one AES block");

// The block cipher of each key size, run forwards over whole blocks.
void Encrypt(const aes128_ctx& ctx, std::size_t length, std::uint8_t* dst, const std::uint8_t* src) {
  aes128_encrypt(&ctx, length, dst, src);
}
void Encrypt(const aes192_ctx& ctx, std::size_t length, std::uint8_t* dst, const std::uint8_t* src) {
  aes192_encrypt(&ctx, length, dst, src);
}
void Encrypt(const aes256_ctx& ctx, std::size_t length, std::uint8_t* dst, const std::uint8_t* src) {
  aes256_encrypt(&ctx, length, dst, src);
}

}  // namespace

std::expected<Secret, std::string> DecryptString(std::span<const std::byte> key, std::string_view cipherText) {
  const DecodedText decoded = DecodeText(cipherText);
  return DecryptDecoded(key, decoded.bytes.view());
}

DecodedText DecodeText(std::string_view cipherText, Padding padding) {
  DecodedText decoded{Secret(Base64URLDecodedBound(cipherText.size())), {}};
  decoded.bytes.resize(decoded.bytes.capacity());
  decoded.scan = DecodeBase64URLPrefix(cipherText, decoded.bytes.data(), padding);
  decoded.bytes.resize(decoded.scan.decoded);
  return decoded;
}

BlockCipher::BlockCipher(std::span<const std::byte> key) { SetKey(key); }

void BlockCipher::SetKey(std::span<const std::byte> key) {
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): Nettle takes uint8_t
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(key.data());
  ok_ = true;
  switch (key.size()) {
    case AES128_KEY_SIZE:
      aes128_set_encrypt_key(&schedule_->emplace<aes128_ctx>(), bytes);
      break;
    case AES192_KEY_SIZE:
      aes192_set_encrypt_key(&schedule_->emplace<aes192_ctx>(), bytes);
      break;
    case AES256_KEY_SIZE:
      aes256_set_encrypt_key(&schedule_->emplace<aes256_ctx>(), bytes);
      break;
    default:
      ok_ = false;
  }
}

void BlockCipher::Encrypt(const char* in, char* out, std::size_t blocks) const noexcept {
  if (!ok_) return;
  // NOLINTBEGIN(cppcoreguidelines-pro-type-reinterpret-cast): Nettle works on uint8_t
  const auto* src = reinterpret_cast<const std::uint8_t*>(in);
  auto* dst = reinterpret_cast<std::uint8_t*>(out);
  // NOLINTEND(cppcoreguidelines-pro-type-reinterpret-cast)
  // The alternative in use, found without std::visit, which may throw.
  if (const auto* ctx = std::get_if<aes256_ctx>(&*schedule_)) {
    utils::Encrypt(*ctx, blocks * AES_BLOCK_SIZE, dst, src);
  } else if (const auto* ctx192 = std::get_if<aes192_ctx>(&*schedule_)) {
    utils::Encrypt(*ctx192, blocks * AES_BLOCK_SIZE, dst, src);
  } else if (const auto* ctx128 = std::get_if<aes128_ctx>(&*schedule_)) {
    utils::Encrypt(*ctx128, blocks * AES_BLOCK_SIZE, dst, src);
  }
}

void BlockCipher::DecryptBlocks(const char* decoded, std::size_t length, std::size_t from, std::size_t to,
                                char* plain) const noexcept {
  if (to <= from || length <= kIVSize) return;
  Encrypt(decoded + (from * AES_BLOCK_SIZE), plain + (from * AES_BLOCK_SIZE), to - from);
  const std::size_t end = std::min(length - kIVSize, to * AES_BLOCK_SIZE);
  if (end > from * AES_BLOCK_SIZE) {
    memxor(plain + (from * AES_BLOCK_SIZE), decoded + kIVSize + (from * AES_BLOCK_SIZE), end - (from * AES_BLOCK_SIZE));
  }
}

std::expected<Secret, std::string> DecryptDecoded(std::span<const std::byte> key, std::string_view decoded) {
  const BlockCipher cipher(key);
  if (!cipher.ok()) {
    return std::unexpected("invalid AES key size " + std::to_string(key.size()) + " bytes (want 16, 24 or 32)");
  }
  if (decoded.size() < kIVSize) return std::unexpected(std::string(kCipherTextTooShort));
  // The plaintext is made in its own Secret, whole blocks of keystream
  // first (so one call of the block cipher, which Nettle pipelines, makes
  // them all), then cut to the ciphertext's length.
  const std::size_t length = decoded.size() - kIVSize;
  const std::size_t blocks = (length + AES_BLOCK_SIZE - 1) / AES_BLOCK_SIZE;
  Secret plain(blocks * AES_BLOCK_SIZE);
  plain.resize(blocks * AES_BLOCK_SIZE);
  cipher.DecryptBlocks(decoded.data(), decoded.size(), 0, blocks, plain.data());
  plain.resize(length);  // zeroes the keystream past the end
  return plain;
}

}  // namespace utils

#include "utils/algorithm_utils.h"

#include <nettle/aes.h>
#include <nettle/memxor.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <variant>

#include "utils/base64_utils.h"
#include "utils/wipe.h"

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

// The encryption key schedule of whichever AES size the key selects; CFB
// decryption runs the block cipher forwards only.
class AESEncryptor {
 public:
  static std::expected<AESEncryptor, std::string> Make(std::span<const std::byte> key) {
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): Nettle takes uint8_t
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(key.data());
    AESEncryptor aes;
    switch (key.size()) {
      case AES128_KEY_SIZE:
        aes128_set_encrypt_key(&aes.ctx_.emplace<aes128_ctx>(), bytes);
        return aes;
      case AES192_KEY_SIZE:
        aes192_set_encrypt_key(&aes.ctx_.emplace<aes192_ctx>(), bytes);
        return aes;
      case AES256_KEY_SIZE:
        aes256_set_encrypt_key(&aes.ctx_.emplace<aes256_ctx>(), bytes);
        return aes;
      default:
        return std::unexpected("invalid AES key size " + std::to_string(key.size()) +
                               " bytes (want 16, 24 or 32)");
    }
  }

  AESEncryptor(AESEncryptor&& other) noexcept : ctx_(other.ctx_) { other.WipeSchedule(); }
  AESEncryptor(const AESEncryptor&) = delete;
  AESEncryptor& operator=(const AESEncryptor&) = delete;
  AESEncryptor& operator=(AESEncryptor&&) = delete;
  ~AESEncryptor() { WipeSchedule(); }

  // Decrypts `length` bytes in place with CFB128 under `iv`. The keystream
  // is built in a buffer of our own, which is wiped: Nettle's cfb_decrypt
  // would leave it in one of its own on the stack.
  void DecryptCFB(const std::uint8_t* iv, std::size_t length, std::uint8_t* data) const {
    std::visit([&](const auto& ctx) { DecryptCFB(ctx, iv, length, data); }, ctx_);
  }

 private:
  // Keystream block i is the encryption of ciphertext block i - 1 (the IV
  // before the first), so a run of blocks is encrypted in one call, which
  // Nettle's AES pipelines; only the block before the run, which the
  // previous run has already turned into plaintext, is kept aside.
  template <typename Ctx>
  static void DecryptCFB(const Ctx& ctx, const std::uint8_t* iv, std::size_t length, std::uint8_t* data) {
    constexpr std::size_t kRunBlocks = 32;
    std::array<std::uint8_t, kRunBlocks * AES_BLOCK_SIZE> keystream{};
    std::array<std::uint8_t, AES_BLOCK_SIZE> previous{};
    std::memcpy(previous.data(), iv, AES_BLOCK_SIZE);
    for (std::size_t done = 0; done < length;) {
      const std::size_t run = std::min(length - done, keystream.size());
      const std::size_t blocks = (run + AES_BLOCK_SIZE - 1) / AES_BLOCK_SIZE;
      Encrypt(ctx, AES_BLOCK_SIZE, keystream.data(), previous.data());
      Encrypt(ctx, (blocks - 1) * AES_BLOCK_SIZE, keystream.data() + AES_BLOCK_SIZE, data + done);
      if (run == keystream.size()) {
        std::memcpy(previous.data(), data + done + run - AES_BLOCK_SIZE, AES_BLOCK_SIZE);
      }
      memxor(data + done, keystream.data(), run);
      done += run;
    }
    Wipe(keystream);
  }

  AESEncryptor() = default;

  // The whole variant, so every byte any key size may have used; all its
  // alternatives are plain structs, and all zeroes is a valid state.
  void WipeSchedule() noexcept { Wipe(ctx_); }

  std::variant<aes128_ctx, aes192_ctx, aes256_ctx> ctx_;
};

}  // namespace

std::expected<std::string, std::string> DecryptString(std::span<const std::byte> key,
                                                      std::string_view cipherText) {
  // The one buffer of the call: decoded in place, decrypted in place, and
  // handed back as the plaintext.
  std::string buffer;
  buffer.resize_and_overwrite(Base64URLDecodedBound(cipherText.size()),
                              [cipherText](char* out, std::size_t /*capacity*/) {
                                return DecodeBase64URLPrefix(cipherText, out);
                              });

  auto aes = AESEncryptor::Make(key);
  if (!aes) {
    Wipe(buffer);
    return std::unexpected(std::move(aes.error()));
  }
  if (buffer.size() < kIVSize) {
    Wipe(buffer);
    return std::unexpected("ciphertext too short");
  }

  // Move the ciphertext to the front so that the buffer becomes the
  // plaintext without a second allocation; the IV goes to a local copy.
  std::array<std::uint8_t, kIVSize> iv{};
  const WipeOnExit wipe_iv(iv);
  std::memcpy(iv.data(), buffer.data(), kIVSize);
  const std::size_t length = buffer.size() - kIVSize;
  std::memmove(buffer.data(), buffer.data() + kIVSize, length);
  explicit_bzero(buffer.data() + length, kIVSize);  // stale tail, about to fall outside size
  buffer.resize(length);

  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): Nettle works on uint8_t
  auto* data = reinterpret_cast<std::uint8_t*>(buffer.data());
  aes->DecryptCFB(iv.data(), length, data);
  return buffer;
}

}  // namespace utils

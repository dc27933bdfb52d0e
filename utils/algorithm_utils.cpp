#include "utils/algorithm_utils.h"

#include <nettle/aes.h>
#include <nettle/cfb.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <variant>

#include "utils/base64_utils.h"
#include "utils/wipe.h"

namespace utils {
namespace {

constexpr std::size_t kIVSize = AES_BLOCK_SIZE;

// Nettle's modes call the block cipher through an untyped context pointer;
// this adapts each typed AES function to that signature without a cast of
// the function pointer itself.
template <typename Ctx, void (*Encrypt)(const Ctx*, std::size_t, std::uint8_t*, const std::uint8_t*)>
void BlockEncrypt(const void* ctx, std::size_t length, std::uint8_t* dst, const std::uint8_t* src) {
  Encrypt(static_cast<const Ctx*>(ctx), length, dst, src);
}

nettle_cipher_func* BlockFunction(const aes128_ctx& /*ctx*/) { return BlockEncrypt<aes128_ctx, aes128_encrypt>; }
nettle_cipher_func* BlockFunction(const aes192_ctx& /*ctx*/) { return BlockEncrypt<aes192_ctx, aes192_encrypt>; }
nettle_cipher_func* BlockFunction(const aes256_ctx& /*ctx*/) { return BlockEncrypt<aes256_ctx, aes256_encrypt>; }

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

  // Decrypts `length` bytes in place with CFB128 under `iv` (which it
  // overwrites with the last ciphertext block).
  void DecryptCFB(std::uint8_t* iv, std::size_t length, std::uint8_t* data) const {
    std::visit(
        [&](const auto& ctx) { cfb_decrypt(&ctx, BlockFunction(ctx), AES_BLOCK_SIZE, iv, length, data, data); },
        ctx_);
  }

 private:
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

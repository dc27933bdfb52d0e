#include "utils/algorithm_utils.h"

#include <nettle/aes.h>
#include <nettle/memxor.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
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

constexpr std::size_t kRunBlocks = 32;

// The key schedule of whichever AES size the key selects, and the buffers
// of CFB decryption, together in a Secret.
struct CFBState {
  std::variant<aes128_ctx, aes192_ctx, aes256_ctx> ctx;
  std::array<std::uint8_t, kRunBlocks * AES_BLOCK_SIZE> keystream;
  std::array<std::uint8_t, AES_BLOCK_SIZE> previous;
  std::array<std::uint8_t, AES_BLOCK_SIZE> iv;
};

// Sets the encryption key schedule (CFB decryption runs the block cipher
// forwards only); false for a key of no AES size.
bool SetKey(CFBState& state, std::span<const std::byte> key) {
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): Nettle takes uint8_t
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(key.data());
  switch (key.size()) {
    case AES128_KEY_SIZE:
      aes128_set_encrypt_key(&state.ctx.emplace<aes128_ctx>(), bytes);
      return true;
    case AES192_KEY_SIZE:
      aes192_set_encrypt_key(&state.ctx.emplace<aes192_ctx>(), bytes);
      return true;
    case AES256_KEY_SIZE:
      aes256_set_encrypt_key(&state.ctx.emplace<aes256_ctx>(), bytes);
      return true;
    default:
      return false;
  }
}

// Decrypts `length` bytes in place with CFB128 under state.iv. Keystream
// block i is the encryption of ciphertext block i - 1 (the IV before the
// first), so a run of blocks is encrypted in one call, which Nettle's AES
// pipelines; only the block before the run, which the previous run has
// already turned into plaintext, is kept aside. The keystream is built in
// the state, not in a buffer of Nettle's own on the stack.
template <typename Ctx>
void DecryptCFB(const Ctx& ctx, CFBState& state, std::size_t length, std::uint8_t* data) {
  std::memcpy(state.previous.data(), state.iv.data(), AES_BLOCK_SIZE);
  for (std::size_t done = 0; done < length;) {
    const std::size_t run = std::min(length - done, state.keystream.size());
    const std::size_t blocks = (run + AES_BLOCK_SIZE - 1) / AES_BLOCK_SIZE;
    Encrypt(ctx, AES_BLOCK_SIZE, state.keystream.data(), state.previous.data());
    Encrypt(ctx, (blocks - 1) * AES_BLOCK_SIZE, state.keystream.data() + AES_BLOCK_SIZE, data + done);
    if (run == state.keystream.size()) {
      std::memcpy(state.previous.data(), data + done + run - AES_BLOCK_SIZE, AES_BLOCK_SIZE);
    }
    memxor(data + done, state.keystream.data(), run);
    done += run;
  }
}

// The checks of a decryption, in the order its errors are reported: the
// key's size first, then whether the decoded bytes hold an IV.
std::optional<std::string> Refused(CFBState& state, std::span<const std::byte> key, std::size_t decoded) {
  if (!SetKey(state, key)) {
    return "invalid AES key size " + std::to_string(key.size()) + " bytes (want 16, 24 or 32)";
  }
  if (decoded < kIVSize) return std::string(kCipherTextTooShort);
  return std::nullopt;
}

// Decrypts the ciphertext in `buffer` in place, under state.iv.
void DecryptBuffer(CFBState& state, std::span<char> buffer) {
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): Nettle works on uint8_t
  auto* data = reinterpret_cast<std::uint8_t*>(buffer.data());
  std::visit([&](const auto& ctx) { DecryptCFB(ctx, state, buffer.size(), data); }, state.ctx);
}

}  // namespace

std::expected<Secret, std::string> DecryptString(std::span<const std::byte> key, std::string_view cipherText) {
  // The one buffer of the call: decoded, decrypted in place, and handed
  // back as the plaintext.
  Secret buffer = DecodeText(cipherText).bytes;

  SecretObject<CFBState> state;
  if (auto refused = Refused(*state, key, buffer.size())) return std::unexpected(std::move(*refused));

  // Move the ciphertext to the front so that the buffer becomes the
  // plaintext without a second one; the IV goes to the state.
  std::memcpy(state->iv.data(), buffer.data(), kIVSize);
  const std::size_t length = buffer.size() - kIVSize;
  std::memmove(buffer.data(), buffer.data() + kIVSize, length);
  buffer.resize(length);  // zeroes the stale tail
  DecryptBuffer(*state, std::span(buffer.data(), buffer.size()));
  return buffer;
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
  // The plaintext and the decryption's state, in one Secret.
  SecretObject<CFBState> plain(decoded.size() < kIVSize ? 0 : decoded.size() - kIVSize);
  if (auto refused = Refused(*plain, key, decoded.size())) return std::unexpected(std::move(*refused));
  std::memcpy(plain->iv.data(), decoded.data(), kIVSize);
  decoded.substr(kIVSize).copy(plain.bytes().data(), plain.bytes().size());
  DecryptBuffer(*plain, plain.bytes());
  return std::move(plain).TakeBytes();
}

}  // namespace utils

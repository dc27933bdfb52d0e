#include "utils/email_utils.h"

#include <nettle/base16.h>
#include <nettle/md5.h>

#include <array>
#include <cstdint>
#include <utility>

namespace utils {
namespace {

struct MD5State {
  md5_ctx ctx;
  std::array<std::uint8_t, MD5_DIGEST_SIZE> digest;
};

}  // namespace

Secret HashMD5(std::string_view text) {
  // The hex digest and the hash state it is made from, in one Secret.
  SecretObject<MD5State> hex(BASE16_ENCODE_LENGTH(MD5_DIGEST_SIZE));
  md5_init(&hex->ctx);
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): byte view of the text
  md5_update(&hex->ctx, text.size(), reinterpret_cast<const std::uint8_t*>(text.data()));
  md5_digest(&hex->ctx, hex->digest.size(), hex->digest.data());
  // Nettle's base16 encoder writes lowercase digits, high nibble first.
  base16_encode_update(hex.bytes().data(), hex->digest.size(), hex->digest.data());
  return std::move(hex).TakeBytes();
}

std::span<const std::byte> MD5Hex::Of(std::string_view text) {
  md5_init(&state_->ctx);
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): byte view of the text
  md5_update(&state_->ctx, text.size(), reinterpret_cast<const std::uint8_t*>(text.data()));
  md5_digest(&state_->ctx, state_->digest.size(), state_->digest.data());
  base16_encode_update(state_->hex.data(), state_->digest.size(), state_->digest.data());
  return std::as_bytes(std::span(state_->hex));
}

}  // namespace utils

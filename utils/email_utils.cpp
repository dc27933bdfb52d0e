#include "utils/email_utils.h"

#include <nettle/base16.h>
#include <nettle/md5.h>

#include <array>
#include <cstdint>

namespace utils {
namespace {

struct MD5State {
  md5_ctx ctx;
  std::array<std::uint8_t, MD5_DIGEST_SIZE> digest;
};

}  // namespace

Secret HashMD5(std::string_view text) {
  SecretObject<MD5State> state;
  md5_init(&state->ctx);
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): byte view of the text
  md5_update(&state->ctx, text.size(), reinterpret_cast<const std::uint8_t*>(text.data()));
  md5_digest(&state->ctx, state->digest.size(), state->digest.data());

  // Nettle's base16 encoder writes lowercase digits, high nibble first.
  Secret hex(BASE16_ENCODE_LENGTH(MD5_DIGEST_SIZE));
  hex.resize(BASE16_ENCODE_LENGTH(MD5_DIGEST_SIZE));
  base16_encode_update(hex.data(), state->digest.size(), state->digest.data());
  return hex;
}

}  // namespace utils

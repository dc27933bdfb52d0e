#include "utils/email_utils.h"

#include <nettle/base16.h>
#include <nettle/md5.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace utils {
namespace {

struct MD5State {
  md5_ctx ctx;
  std::array<std::uint8_t, MD5_DIGEST_SIZE> digest;
};

}  // namespace

Secret HashMD5(std::string_view text) {
  // The hex digest first and, behind it, the hash state it is made from, in
  // one Secret: giving up the bytes past the hex digest wipes the state.
  constexpr std::size_t kHexSize = BASE16_ENCODE_LENGTH(MD5_DIGEST_SIZE);
  static_assert(kHexSize % alignof(MD5State) == 0, "the state lies aligned behind the hex digest");
  Secret hex(kHexSize + sizeof(MD5State));
  hex.resize(kHexSize + sizeof(MD5State));
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the state's room in the Secret
  MD5State* state = std::construct_at(reinterpret_cast<MD5State*>(hex.data() + kHexSize));
  md5_init(&state->ctx);
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): byte view of the text
  md5_update(&state->ctx, text.size(), reinterpret_cast<const std::uint8_t*>(text.data()));
  md5_digest(&state->ctx, state->digest.size(), state->digest.data());
  // Nettle's base16 encoder writes lowercase digits, high nibble first.
  base16_encode_update(hex.data(), state->digest.size(), state->digest.data());
  hex.resize(kHexSize);
  return hex;
}

}  // namespace utils

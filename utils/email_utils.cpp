#include "utils/email_utils.h"

#include <nettle/base16.h>
#include <nettle/md5.h>

#include <array>
#include <cstdint>

#include "utils/wipe.h"

namespace utils {

std::string HashMD5(std::string_view text) {
  md5_ctx ctx{};
  std::array<std::uint8_t, MD5_DIGEST_SIZE> digest{};
  const WipeOnExit wipe_ctx(ctx);
  const WipeOnExit wipe_digest(digest);

  md5_init(&ctx);
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): byte view of the text
  md5_update(&ctx, text.size(), reinterpret_cast<const std::uint8_t*>(text.data()));
  md5_digest(&ctx, digest.size(), digest.data());

  // Nettle's base16 encoder writes lowercase digits, high nibble first.
  std::string hex(BASE16_ENCODE_LENGTH(MD5_DIGEST_SIZE), '\0');
  base16_encode_update(hex.data(), digest.size(), digest.data());
  return hex;
}

}  // namespace utils

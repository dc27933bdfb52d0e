// Hashing helpers shared by the commands.
#pragma once

#include <nettle/md5.h>

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "utils/secret.h"

namespace utils {

// Returns the MD5 digest (RFC 1321) of the bytes of `text` as 32 lowercase
// hexadecimal characters, high half of each byte first. The bytes are taken
// as they are: no trimming, case folding or character-set conversion.
//
// MD5 is broken as a collision-resistant hash and, unsalted and unstretched,
// is no key-derivation function; it is kept where stored data depends on it.
// The result may be key material, so it is a Secret, and so is every state
// on the way.
Secret HashMD5(std::string_view text);

// The same digests one after another in the same locked memory, for a
// caller that hashes many texts (a search of pass phrases): no memory is
// taken per text.
class MD5Hex {
 public:
  // The hex digest of `text`, valid until the next call.
  std::span<const std::byte> Of(std::string_view text);

 private:
  struct State {
    md5_ctx ctx;
    std::array<std::uint8_t, MD5_DIGEST_SIZE> digest;
    std::array<char, 2 * MD5_DIGEST_SIZE> hex;
  };
  SecretObject<State> state_;
};

}  // namespace utils

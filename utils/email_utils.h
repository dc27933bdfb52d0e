// Hashing helpers shared by the commands.
#pragma once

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

}  // namespace utils

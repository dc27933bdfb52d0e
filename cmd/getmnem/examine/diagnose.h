// What is wrong with an encrypted text, found by reading it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "utils/base64_utils.h"

namespace getmnem {

// The blanks (spaces, tabs, line breaks) at either end of `text`: a copy's
// margin, skipped by every form but the two-argument one. `offset` is how
// many were skipped at the start.
std::string_view WithoutMargin(std::string_view text, std::size_t& offset);

// What a person must know of `text`, which `scan` describes: where decoding
// stops short of its end (the character where it does, a group the end
// cuts short, or what follows the padding), or none. Blanks after a
// complete text are no fault. `rest_ignored` says that what stopped the
// decoding follows a whole mnemonic, so it was only ignored. `offset` is
// added to the positions named.
std::optional<std::string> Diagnose(std::string_view text, const utils::Base64URLScan& scan, bool rest_ignored,
                                    std::size_t offset);

}  // namespace getmnem

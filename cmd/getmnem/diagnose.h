// What is wrong with an encrypted text, found before it is decrypted.
#pragma once

#include <string_view>

#include "cmd/getmnem/notes.h"
#include "utils/base64_utils.h"

namespace getmnem {

// Scans `text` and warns where decoding stops short of its end: the
// character where it does, a group the end cuts short, or what follows the
// padding (blanks after a complete text are no fault). The warning goes to
// the log and to `notes`. Returns what decoding makes of the text.
utils::Base64URLScan Diagnose(std::string_view text, Notes& notes);

}  // namespace getmnem

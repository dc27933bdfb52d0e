// Whether a mnemonic can be shown on a terminal as it is.
#pragma once

#include <string_view>

namespace getmnem {

// True when `bytes` is text: valid UTF-8 (no stray, overlong or surrogate
// sequences) with no control character but tab and line feed (no other C0
// control, no DEL, no C1 control U+0080 to U+009F). Anything else could
// garble or drive a terminal, and is what a wrong pass phrase gives. One
// pass, no allocation.
bool IsText(std::string_view bytes) noexcept;

}  // namespace getmnem

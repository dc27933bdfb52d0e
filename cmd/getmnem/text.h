// Whether a mnemonic can be shown on a terminal as it is.
#pragma once

#include <cstddef>
#include <string_view>

namespace getmnem {

// True when `bytes` is text: valid UTF-8 (no stray, overlong or surrogate
// sequences) with no control character but tab and line feed (no other C0
// control, no DEL, no C1 control U+0080 to U+009F). Anything else could
// garble or drive a terminal, and is what a wrong pass phrase gives. One
// pass, no allocation.
bool IsText(std::string_view bytes) noexcept;

// How many bytes (0 to 3) at the end of `bytes` are the start of a UTF-8
// character that could still become text, cut short by the end: what a
// mnemonic cut inside a multi-byte character ends with.
std::size_t IncompleteTail(std::string_view bytes) noexcept;

// The part of `bytes` that is text: all of it, or, when `cut` says the
// mnemonic was cut short, all but an incomplete character at its end.
// Returns false when that part is not text.
bool TextPart(std::string_view bytes, bool cut, std::string_view& text) noexcept;

}  // namespace getmnem

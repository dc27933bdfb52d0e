// Whether a mnemonic can be shown on a terminal as it is.
#pragma once

#include <cstddef>
#include <string_view>

namespace getmnem {

// True when `bytes` is text: valid UTF-8 (no stray, overlong or surrogate
// sequences) with no control character but tab, line feed and carriage
// return (no other C0 control, no DEL, no C1 control U+0080 to U+009F).
// Anything else could garble or drive a terminal, and is what a wrong pass
// phrase gives. A CR is a line end (CR LF, or a lone CR), which a terminal
// is given as a line feed. One pass, no allocation.
bool IsText(std::string_view bytes) noexcept;

// How many bytes from the start of `bytes` are text, as IsText reads it:
// the index of the first byte that is not, or the size.
std::size_t TextPrefix(std::string_view bytes) noexcept;

// The length a UTF-8 character that starts with `lead` has: 2 to 4 for a
// lead byte of a longer character, 1 for any other byte.
constexpr std::size_t SequenceLength(unsigned char lead) noexcept {
  if (lead >= 0xC0 && lead < 0xE0) return 2;
  if (lead >= 0xE0 && lead < 0xF0) return 3;
  if (lead >= 0xF0 && lead < 0xF8) return 4;
  return 1;
}

// How many bytes (0 to 3) at the start of `bytes` are continuation bytes:
// the end of a character whose start was lost.
std::size_t IncompleteHead(std::string_view bytes) noexcept;

// How many bytes (0 to 3) at the end of `bytes` are the start of a UTF-8
// character that could still become text, cut short by the end: what a
// mnemonic cut inside a multi-byte character ends with.
std::size_t IncompleteTail(std::string_view bytes) noexcept;

}  // namespace getmnem

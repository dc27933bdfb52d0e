#include "cmd/getmnem/io/text.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace getmnem {

namespace {

// Whether the 8 bytes from `at` are all printable ASCII (0x20 to 0x7E),
// as nearly every mnemonic is. A "no" may be wrong (a borrow from a lower
// byte), never a "yes": the caller then looks at them one by one.
bool PrintableASCII(const char* at) noexcept {
  constexpr std::uint64_t kOnes = 0x0101010101010101U;
  constexpr std::uint64_t kHigh = 0x8080808080808080U;
  std::uint64_t w = 0;
  std::memcpy(&w, at, sizeof w);
  const std::uint64_t control = (w - (kOnes * 0x20U)) & ~w & kHigh;  // a byte below 0x20
  const std::uint64_t past = (w | (w + kOnes)) & kHigh;              // 0x7F, or a byte from 0x80
  return (control | past) == 0;
}

}  // namespace

std::size_t TextPrefix(std::string_view bytes) noexcept {
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    while (n - i >= 8 && PrintableASCII(bytes.data() + i)) i += 8;
    // Fewer than eight left: the last eight at once, some of them looked at
    // already. A "yes" holds for every byte from i on.
    if (i == n || (n - i < 8 && n >= 8 && PrintableASCII(bytes.data() + n - 8))) break;
    const auto lead = static_cast<unsigned char>(bytes[i]);
    if (lead < 0x80) {
      if ((lead < 0x20 && lead != '\t' && lead != '\n' && lead != '\r') || lead == 0x7F) return i;
      ++i;
      continue;
    }
    std::size_t length = 0;
    std::uint32_t code = 0;
    std::uint32_t least = 0;  // the smallest code point of that length: shorter is overlong
    if ((lead & 0xE0U) == 0xC0U) {
      length = 2;
      code = lead & 0x1FU;
      least = 0x80;
    } else if ((lead & 0xF0U) == 0xE0U) {
      length = 3;
      code = lead & 0x0FU;
      least = 0x800;
    } else if ((lead & 0xF8U) == 0xF0U) {
      length = 4;
      code = lead & 0x07U;
      least = 0x10000;
    } else {
      return i;  // a continuation byte with no lead, or no lead byte at all
    }
    if (n - i < length) return i;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(bytes[i + k]);
      if ((next & 0xC0U) != 0x80U) return i;
      code = (code << 6U) | (next & 0x3FU);
    }
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    const bool c1_control = code <= 0x9F;
    if (code < least || code > 0x10FFFF || surrogate || c1_control) return i;
    i += length;
  }
  return n;
}

bool IsText(std::string_view bytes) noexcept { return TextPrefix(bytes) == bytes.size(); }

std::size_t IncompleteHead(std::string_view bytes) noexcept {
  std::size_t n = 0;
  while (n < 3 && n < bytes.size() && (static_cast<unsigned char>(bytes[n]) & 0xC0U) == 0x80U) ++n;
  return n;
}

std::size_t IncompleteTail(std::string_view bytes) noexcept {
  // Look back past at most three continuation bytes for the lead byte.
  const std::size_t n = bytes.size();
  for (std::size_t back = 1; back <= 3 && back <= n; ++back) {
    const auto lead = static_cast<unsigned char>(bytes[n - back]);
    if ((lead & 0xC0U) == 0x80U) continue;  // a continuation byte: go on back
    std::size_t length = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if ((lead & 0xF0U) == 0xE0U) {
      length = 3;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
    }
    if (back >= length) return 0;  // complete, or no lead byte at all
    if (back == 1) return 1;
    // The second byte decides whether any completion is a valid character:
    // not overlong, not a surrogate, not past U+10FFFF.
    const auto second = static_cast<unsigned char>(bytes[n - back + 1]);
    const bool valid = (lead == 0xE0 && second >= 0xA0) || (lead == 0xED && second <= 0x9F) ||
                       (lead == 0xF0 && second >= 0x90) || (lead == 0xF4 && second <= 0x8F) ||
                       (lead != 0xE0 && lead != 0xED && lead != 0xF0 && lead != 0xF4);
    return valid ? back : 0;
  }
  return 0;
}


}  // namespace getmnem

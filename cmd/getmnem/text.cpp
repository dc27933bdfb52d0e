/*
 * Decides in a single pass whether bytes are UTF-8 text that can be shown on a terminal. Each
 * ASCII byte must be tab, line feed or printable. Each multi-byte sequence must be complete, in
 * its shortest form and outside the surrogates and the C1 controls.
 */
#include "cmd/getmnem/text.h"

#include <cstddef>
#include <cstdint>

namespace getmnem {

bool IsText(std::string_view bytes) noexcept {
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    if (lead < 0x80) {
      if ((lead < 0x20 && lead != '\t' && lead != '\n') || lead == 0x7F) return false;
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
      return false;  // a continuation byte with no lead, or no lead byte at all
    }
    // A lead byte needs length - 1 more bytes. With "caf\xc3", i is 3 and n is 4, so 1 < 2 and the
    // input is refused.
    if (n - i < length) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(bytes[i + k]);
      if ((next & 0xC0U) != 0x80U) return false;
      code = (code << 6U) | (next & 0x3FU);
    }
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    // The two-byte sequence C2 80 decodes to 0x80 and passes the overlong check, so it is caught
    // here.
    const bool c1_control = code <= 0x9F;
    if (code < least || code > 0x10FFFF || surrogate || c1_control) return false;
    i += length;
  }
  return true;
}

}  // namespace getmnem

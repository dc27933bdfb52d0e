// Fuzz target for HashMD5: every text gives 32 lowercase hex digits, the
// same each time.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "utils/email_utils.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): fuzzer bytes as text
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string hex(utils::HashMD5(text).view());
  FUZZ_CHECK(hex.size() == 32);
  FUZZ_CHECK(hex.find_first_not_of("0123456789abcdef") == std::string::npos);
  FUZZ_CHECK(utils::HashMD5(text) == hex);
  return 0;
}

#include "utils/scrub.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace utils {
namespace {

// A frame as deep as the deepest a run leaves (libunistring's
// normalisation, a signal frame with AVX-512 state), well past 1 KiB.
constexpr std::size_t kLeftDepth = std::size_t{12} * 1024;
constexpr unsigned char kMark = 0xA5;
// The top of the region, where the reading call's own small frame lies.
constexpr std::size_t kReaderRoom = 2048;

// Leaves kLeftDepth bytes of kMark on the stack below the caller's frame,
// as a returned call that held a secret does; says where the lowest lies.
__attribute__((noinline)) std::uintptr_t LeaveMarksBelow() {
  std::array<unsigned char, kLeftDepth> frame;  // NOLINT(cppcoreguidelines-pro-type-member-init): filled
  std::memset(frame.data(), kMark, frame.size());
  __asm__ volatile("" : : "r"(frame.data()) : "memory");
  return reinterpret_cast<std::uintptr_t>(frame.data());
}

// How many of the `n` bytes from `at`, in the dead stack, still hold kMark.
__attribute__((noinline)) std::size_t MarksAt(std::uintptr_t at, std::size_t n) {
  // NOLINTNEXTLINE(performance-no-int-to-ptr): an address this test took itself
  const auto* bytes = reinterpret_cast<const volatile unsigned char*>(at);
  std::size_t marks = 0;
  for (std::size_t i = 0; i < n; ++i) marks += bytes[i] == kMark ? 1 : 0;
  return marks;
}

TEST(ZeroDeadStack, ClearsWhatReturnedCallsLeftBelowTheCaller) {
  const std::uintptr_t left = LeaveMarksBelow();
  const std::size_t deep = kLeftDepth - kReaderRoom;
  // The marks are there to be found: the reading sees the dead stack.
  ASSERT_EQ(MarksAt(left, deep), deep);
  (void)LeaveMarksBelow();
  ZeroDeadStack();
  EXPECT_EQ(MarksAt(left, deep), 0U) << "of the " << deep << " bytes from " << kReaderRoom
                                     << " to " << kLeftDepth << " bytes below the caller";
}

}  // namespace
}  // namespace utils

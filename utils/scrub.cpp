#include "utils/scrub.h"

#include <cstring>  // explicit_bzero (glibc)

#include <array>
#include <cstddef>

#include "utils/cpu.h"

namespace utils {
namespace {

#if defined(__x86_64__)

#define GETMNEM_XMM_CLOBBERS                                                                          \
  "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9", "xmm10", "xmm11", \
      "xmm12", "xmm13", "xmm14", "xmm15"

void ClearSSE() noexcept {
  __asm__ volatile(
      "pxor %%xmm0, %%xmm0\n\tpxor %%xmm1, %%xmm1\n\tpxor %%xmm2, %%xmm2\n\tpxor %%xmm3, %%xmm3\n\t"
      "pxor %%xmm4, %%xmm4\n\tpxor %%xmm5, %%xmm5\n\tpxor %%xmm6, %%xmm6\n\tpxor %%xmm7, %%xmm7\n\t"
      "pxor %%xmm8, %%xmm8\n\tpxor %%xmm9, %%xmm9\n\tpxor %%xmm10, %%xmm10\n\tpxor %%xmm11, %%xmm11\n\t"
      "pxor %%xmm12, %%xmm12\n\tpxor %%xmm13, %%xmm13\n\tpxor %%xmm14, %%xmm14\n\tpxor %%xmm15, %%xmm15"
      ::: GETMNEM_XMM_CLOBBERS);
}

void ClearAVX() noexcept { __asm__ volatile("vzeroall" ::: GETMNEM_XMM_CLOBBERS); }

// zmm16-31 and k0-7 are unknown to the compiler without -mavx512f, so they
// cannot be named as clobbered; nothing it generates here uses them.
void ClearAVX512() noexcept {
  __asm__ volatile(
      "vzeroall\n\t"
      "vpxord %%zmm16, %%zmm16, %%zmm16\n\tvpxord %%zmm17, %%zmm17, %%zmm17\n\t"
      "vpxord %%zmm18, %%zmm18, %%zmm18\n\tvpxord %%zmm19, %%zmm19, %%zmm19\n\t"
      "vpxord %%zmm20, %%zmm20, %%zmm20\n\tvpxord %%zmm21, %%zmm21, %%zmm21\n\t"
      "vpxord %%zmm22, %%zmm22, %%zmm22\n\tvpxord %%zmm23, %%zmm23, %%zmm23\n\t"
      "vpxord %%zmm24, %%zmm24, %%zmm24\n\tvpxord %%zmm25, %%zmm25, %%zmm25\n\t"
      "vpxord %%zmm26, %%zmm26, %%zmm26\n\tvpxord %%zmm27, %%zmm27, %%zmm27\n\t"
      "vpxord %%zmm28, %%zmm28, %%zmm28\n\tvpxord %%zmm29, %%zmm29, %%zmm29\n\t"
      "vpxord %%zmm30, %%zmm30, %%zmm30\n\tvpxord %%zmm31, %%zmm31, %%zmm31\n\t"
      "kxorw %%k0, %%k0, %%k0\n\tkxorw %%k1, %%k1, %%k1\n\tkxorw %%k2, %%k2, %%k2\n\t"
      "kxorw %%k3, %%k3, %%k3\n\tkxorw %%k4, %%k4, %%k4\n\tkxorw %%k5, %%k5, %%k5\n\t"
      "kxorw %%k6, %%k6, %%k6\n\tkxorw %%k7, %%k7, %%k7\n\t"
      "vzeroupper"  // back to the clean upper state, as SSE code expects
      ::: GETMNEM_XMM_CLOBBERS);
}

#undef GETMNEM_XMM_CLOBBERS

#endif

// Deeper than any frame, signal frame (about 3 KiB with AVX-512 state) or
// loader trampoline (a saved register file and a few frames) a run of this
// command leaves: the memory test finds none deeper than 2 KiB.
constexpr std::size_t kDeadStackDepth = std::size_t{16} * 1024;

}  // namespace

void ClearVectorRegisters() noexcept {
#if defined(__x86_64__)
  const VectorUnits& units = Vectors();
  if (units.avx512) {
    ClearAVX512();
  } else if (units.avx) {
    ClearAVX();
  } else {
    ClearSSE();
  }
#endif
}

// Not inlined, so that its array lies below the caller's frame.
__attribute__((noinline)) void ZeroDeadStack() noexcept {
  std::array<unsigned char, kDeadStackDepth> stack;  // NOLINT(cppcoreguidelines-pro-type-member-init): only zeroed
  explicit_bzero(stack.data(), stack.size());
  // Keeps the array, and so the frame's depth, whatever the optimiser sees.
  __asm__ volatile("" : : "r"(stack.data()) : "memory");
}

}  // namespace utils

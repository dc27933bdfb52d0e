#include "utils/cpu.h"

#if defined(__x86_64__)
#include <cpuid.h>
#endif

namespace utils {
namespace {

VectorUnits Detect() noexcept {
  VectorUnits units;
#if defined(__x86_64__)
  unsigned eax = 0;
  unsigned ebx = 0;
  unsigned ecx = 0;
  unsigned edx = 0;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return units;
  constexpr unsigned kOSXSAVE = 1U << 27U;
  constexpr unsigned kAVX = 1U << 28U;
  // XGETBV may only run when the OS has set CR4.OSXSAVE, which CPUID reports.
  if ((ecx & kOSXSAVE) == 0 || (ecx & kAVX) == 0) return units;
  unsigned xcr0_low = 0;
  unsigned xcr0_high = 0;
  __asm__ volatile("xgetbv" : "=a"(xcr0_low), "=d"(xcr0_high) : "c"(0));
  constexpr unsigned kSSEAndAVXState = 0x6;  // XMM and YMM upper halves
  constexpr unsigned kAVX512State = 0xE0;    // opmask, ZMM upper halves, ZMM16-31
  if ((xcr0_low & kSSEAndAVXState) != kSSEAndAVXState) return units;
  units.avx = true;
  if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) == 0) return units;
  constexpr unsigned kAVX2 = 1U << 5U;
  constexpr unsigned kAVX512F = 1U << 16U;
  units.avx2 = (ebx & kAVX2) != 0;
  units.avx512 = (xcr0_low & kAVX512State) == kAVX512State && (ebx & kAVX512F) != 0;
#endif
  return units;
}

}  // namespace

const VectorUnits& Vectors() noexcept {
  static const VectorUnits units = Detect();
  return units;
}

}  // namespace utils

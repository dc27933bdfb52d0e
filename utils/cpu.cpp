#include "utils/cpu.h"

#if defined(__x86_64__)
#include <sys/platform/x86.h>
#endif

namespace utils {
namespace {

VectorUnits Detect() noexcept {
  VectorUnits units;
#if defined(__x86_64__)
  // "Active": the CPU has it and the OS saves its state (glibc checked
  // XCR0), the same test the C library's own vector code is chosen by.
  units.avx = CPU_FEATURE_ACTIVE(AVX);
  units.avx2 = units.avx && CPU_FEATURE_ACTIVE(AVX2);
  units.avx512 = CPU_FEATURE_ACTIVE(AVX512F);
#endif
  return units;
}

}  // namespace

const VectorUnits& Vectors() noexcept {
  static const VectorUnits units = Detect();
  return units;
}

}  // namespace utils

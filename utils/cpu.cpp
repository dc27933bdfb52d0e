#include "utils/cpu.h"

#if defined(__x86_64__)
// glibc's header declares its two inline tests with C's _Bool, a type that
// clang's C++ does not know (g++ takes it as an extension).
#if defined(__clang__)
#define _Bool bool  // NOLINT(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
#endif
#include <sys/platform/x86.h>
#if defined(__clang__)
#undef _Bool
#endif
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

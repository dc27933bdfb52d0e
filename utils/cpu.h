// What vector units this process may use: those the CPU has and the OS
// saves and restores for it. Taken from what the C library found at start
// (it has read CPUID and XGETBV already), so asking costs no CPUID, which a
// virtual machine may trap.
#pragma once

namespace utils {

struct VectorUnits {
  bool avx = false;     // AVX, with the YMM state saved
  bool avx2 = false;    // AVX2 too
  bool avx512 = false;  // AVX-512F, with the opmask and ZMM state saved
};

// All false on other architectures.
const VectorUnits& Vectors() noexcept;

}  // namespace utils

// What vector units this process may use: those the CPU has and the OS
// saves and restores for it. Read once, from CPUID and XGETBV.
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

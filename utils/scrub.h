// Clearing the copies of secrets that no buffer of ours holds: the CPU's
// vector registers and the dead stack below the current frame.
//
// Nettle's AES leaves round keys in the vector registers, and the XOR, the
// digest and glibc's string routines leave key, pass phrase or plaintext
// bytes there. Whenever the registers are next saved to memory (a signal
// frame, the dynamic loader's lazy binding, a callee that spills them) those
// bytes land on the stack, below the frames that wiped their own buffers.
// Call ForgetSpilledSecrets after each step that handles a secret, before
// each wait where a signal can be handled, and before the process ends.
#pragma once

namespace utils {

// Zeroes every vector register the CPU and the OS have enabled: xmm0-15
// everywhere on x86-64, their ymm halves with AVX, and zmm0-31 with the
// mask registers k0-k7 with AVX-512 (vzeroall alone leaves ymm16-31 and the
// masks, which glibc's string routines use there). The instructions are
// chosen at run time from CPUID and XGETBV, so none the CPU lacks is ever
// run. Does nothing on other architectures.
void ClearVectorRegisters() noexcept;

// Zeroes a fixed, generous depth of the stack below the caller's frame,
// where returned calls, signal frames and the dynamic loader left what
// they held.
void ZeroDeadStack() noexcept;

// Both of the above, registers first.
inline void ForgetSpilledSecrets() noexcept {
  ClearVectorRegisters();
  ZeroDeadStack();
}

}  // namespace utils

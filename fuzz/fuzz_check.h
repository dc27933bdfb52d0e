// What the fuzz targets share: a check that stops the run loudly.
#pragma once

#include <cstdio>
#include <cstdlib>

// A property that failed is a finding: report it and crash, so that the
// fuzzer keeps the input and the replay test fails.
inline void FuzzCheck(bool holds, const char* what, const char* file, int line) {
  if (holds) return;
  (void)std::fprintf(stderr, "%s:%d: property failed: %s\n", file, line, what);
  std::abort();
}

#define FUZZ_CHECK(cond) FuzzCheck(static_cast<bool>(cond), #cond, __FILE__, __LINE__)

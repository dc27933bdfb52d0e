// What the fuzz targets share: a check that stops the run loudly.
#pragma once

#include <cstdio>
#include <cstdlib>

// A property that failed is a finding: report it and crash, so that the
// fuzzer keeps the input and the replay test fails.
#define FUZZ_CHECK(cond)                                                     \
  do {                                                                       \
    if (!(cond)) {                                                           \
      std::fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, \
                   #cond);                                                   \
      std::abort();                                                          \
    }                                                                        \
  } while (false)

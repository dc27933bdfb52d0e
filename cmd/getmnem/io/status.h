// The exit statuses, and the forms' policies that outcome.h turns an
// outcome into one by.
#pragma once

#include <cstdint>

namespace getmnem {

inline constexpr int kExitOK = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;
// No part of the result is text, as a wrong pass phrase gives.
inline constexpr int kExitNotOpened = 3;
// The mnemonic is whole after one mend; the stored record is not.
inline constexpr int kExitMended = 4;

// What a form writes, and which status it gives, for a result that is not
// text, cut short, or not a whole phrase.
enum class Policy : std::uint8_t {
  // getmnem PASS TEXT: stored scripts rely on its output and status, so
  // the bytes are written and the status stays 0; warnings alone say what
  // is wrong.
  kKeptForScripts,
  // Every other form: the bytes are written into a pipe or a file,
  // whatever they are, and the status says whether they are the whole
  // mnemonic: 1 for one that is cut, damaged or not whole, 3 for one no
  // part of which is text.
  kStrict,
  // getmnem --check: nothing is written or shown, whatever standard output
  // is; one line says whether the pass phrase opens the record, and the
  // status is that of kStrict.
  kCheckOnly,
};

}  // namespace getmnem

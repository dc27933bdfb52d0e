// What an examination can find, the exit status each form gives for it,
// and how statuses rank where several outcomes meet (an export): the one
// table every path reads.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "cmd/getmnem/io/status.h"

namespace getmnem {

enum class Outcome : std::uint8_t {
  kWhole,       // text, not cut, a whole phrase
  kOpens,       // text that is no word phrase: whether it is whole cannot be told
  kCut,         // text, but cut (inside a character, or the text lost data)
  kDamaged,     // two neighbouring whole blocks of text, and some block garbled
  kNotWhole,    // words of one list that are no whole phrase
  kDoesNotOpen, // no part of the result is text, as a wrong pass phrase gives
  kTooShort,    // the text decodes to fewer bytes than an IV
  kMended,      // a whole phrase once one slip of the text is mended; the stored record is not whole
};

// The exit status `policy`'s form gives for `outcome`.
int StatusOf(Outcome outcome, Policy policy) noexcept;

// Whether a script may take the result for the whole mnemonic (a mended
// one is, though its record is not).
constexpr bool IsWholeOutcome(Outcome outcome) noexcept {
  return outcome == Outcome::kWhole || outcome == Outcome::kOpens || outcome == Outcome::kMended;
}

// Of two statuses where outcomes meet, the one to give: 3 before 1, 1
// before 4, 4 before 0 (never the larger number as such); misuse (2) and
// any other before all.
int Worse(int a, int b) noexcept;

// The one word an export's report gives `outcome`.
std::string_view WordOf(Outcome outcome) noexcept;

// "the pass phrase opens the record": and its continuation, worded once
// for every line that says it ("the pass phrase opens the record, but
// WHAT").
inline constexpr std::string_view kOpensTheRecord = "the pass phrase opens the record";
std::string OpensBut(std::string_view what);

}  // namespace getmnem

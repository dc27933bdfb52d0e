/*
 * Maps each examination outcome to an exit status for a given policy, ranks statuses so that the
 * worse one wins where several outcomes meet, and gives each outcome the word a report prints.
 * Callers take StatusOf per outcome, then fold the results pairwise through Worse.
 */
#include "cmd/getmnem/examine/outcome.h"

namespace getmnem {

int StatusOf(Outcome outcome, Policy policy) noexcept {
  // The old scripts' form keeps its statuses: 0 whenever something was
  // decrypted, whatever it is; 1 when nothing could be.
  if (policy == Policy::kKeptForScripts) return outcome == Outcome::kTooShort ? kExitFailure : kExitOK;
  switch (outcome) {
    case Outcome::kWhole:
    case Outcome::kOpens:
      return kExitOK;
    case Outcome::kCut:
    case Outcome::kDamaged:
    case Outcome::kNotWhole:
    case Outcome::kTooShort:
      return kExitFailure;
    case Outcome::kDoesNotOpen:
      return kExitNotOpened;
    case Outcome::kMended:
      return kExitMended;
  }
  // Reached only by a value outside the enumerators, which then counts as a failure.
  return kExitFailure;
}

namespace {

// Higher ranks win.
int Rank(int status) noexcept {
  switch (status) {
    case kExitOK:
      return 0;
    case kExitMended:
      return 1;
    case kExitFailure:
      return 2;
    case kExitNotOpened:
      return 3;
    default:
      return 4;  // misuse and anything else
  }
}

}  // namespace

// Ties go to `a`. For example, kExitMended (rank 1) against kExitFailure (rank 2) gives
// kExitFailure.
int Worse(int a, int b) noexcept { return Rank(a) >= Rank(b) ? a : b; }

std::string_view WordOf(Outcome outcome) noexcept {
  switch (outcome) {
    case Outcome::kWhole:
      return "whole";
    case Outcome::kOpens:
      return "opens";
    case Outcome::kCut:
      return "cut";
    case Outcome::kDamaged:
      return "damaged";
    case Outcome::kNotWhole:
      return "not-whole";
    case Outcome::kDoesNotOpen:
      return "does-not-open";
    case Outcome::kTooShort:
      return "too-short";
    case Outcome::kMended:
      return "mended";
  }
  // Only a value outside the enumerators gets the empty word.
  return "";
}

// For example, "it is cut" gives "the pass phrase opens the record, but it is cut".
std::string OpensBut(std::string_view what) { return std::string(kOpensTheRecord) + ", but " + std::string(what); }

}  // namespace getmnem

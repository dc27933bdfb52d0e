// A pass phrase one slip from the one given: when no part of what the
// given one opens is text, the pass phrases a typing or copying slip away
// are tried, and the first that opens the record is named by its kind and
// place, never by a character of it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "cmd/getmnem/examine/examine.h"
#include "utils/secret.h"

namespace getmnem {

// Where the pass phrase came from, for the words that name a slip.
enum class PassSource : std::uint8_t { kTyped, kFile, kLine };

// A variant of a pass phrase, by its kind and place.
struct PassVariant {
  enum class Kind : std::uint8_t {
    kByteOrderMark,  // without a leading byte-order mark
    kBlanks,         // without blanks at either end
    kCapsLock,       // every letter's case turned
    kNFC,
    kNFD,
    kDelete,   // without character `at`
    kInsert,   // one character more before character `at`
    kReplace,  // character `at` changed
    kSwap,     // characters `at` and `at` + 1 swapped
  };
  Kind kind = Kind::kByteOrderMark;
  std::size_t at = 0;  // characters, from 0
};

// "a pass phrase with characters 4 and 5 swapped opens the record".
std::string Said(const PassVariant& variant, PassSource source);

// The variants of `pass_phrase` in the order they are tried, each distinct
// text once: the kinds above in their order, the edits with every
// printable ASCII character, by characters. `visit` gets the variant's
// kind and place and the variant itself, which lives only for the call,
// and returns false to stop.
using PassVariantVisit = std::function<bool(const PassVariant& kind, std::string_view variant)>;
void ForEachPassVariant(std::string_view pass_phrase, const PassVariantVisit& visit);

struct PassSlip {
  // "a pass phrase with characters 4 and 5 swapped opens the record"
  std::string said;
  utils::Secret key;  // the variant's key; the variant itself is gone
};

// The first variant of `pass_phrase` (which is wiped here) under which
// `record` opens: the whole result text, or, where it has two neighbouring
// blocks of text, mended whole. None for a result under 24 bytes, which
// is text by chance too often.
std::optional<PassSlip> FindPassSlip(const Decoded& record, utils::Secret pass_phrase, PassSource source);

// The shortest result a variant is sought for.
inline constexpr std::size_t kPassSlipLeast = 24;

}  // namespace getmnem

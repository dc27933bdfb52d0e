/*
 * Turns what was found in a decrypted record into a Verdict: status, report word, whether the pass
 * phrase opened it, and the line's text. Checks run in a fixed order, so damage is reported before
 * a cut, and a cut before the phrase's shape.
 */
#include "cmd/getmnem/verdict.h"

#include "cmd/getmnem/status.h"

namespace getmnem {
namespace {

constexpr std::string_view kOpens = "the pass phrase opens the record";

Verdict Failed(int status, std::string_view word, std::string found) {
  return {status, word, false, std::move(found)};
}

std::string OpensBut(std::string_view what) { return std::string(kOpens) + ", but " + std::string(what); }

}  // namespace

Verdict Judgement(const Judged& mnemonic) {
  // Readability decides first. Only kNotText means a wrong pass phrase and gets kExitNotOpened;
  // every later failure still says the record opens.
  switch (mnemonic.map.readable) {
    case Readable::kNotText:
      return Failed(kExitNotOpened, "does-not-open",
                    "the pass phrase does not open the record: no part of what it gives is text, as a wrong pass "
                    "phrase gives");
    case Readable::kDamaged:
      return Failed(kExitFailure, "damaged", OpensBut("it is damaged: " + Garbled(mnemonic)));
    case Readable::kText:
      break;
  }
  // Head or tail bytes mean a character cut at an end, checked before mnemonic.cut so the message
  // names the character.
  if (mnemonic.map.head > 0 || mnemonic.map.tail > 0) {
    return Failed(kExitFailure, "cut", OpensBut("it is cut inside a character: the mnemonic it gives is not whole"));
  }
  if (mnemonic.cut) return Failed(kExitFailure, "cut", OpensBut("it is cut: the mnemonic it gives is not whole"));
  switch (mnemonic.phrase.kind) {
    case PhraseKind::kNotWhole:
      return Failed(kExitFailure, "not-whole",
                    OpensBut("the mnemonic is not a whole BIP-39 phrase: " + mnemonic.phrase.problem));
    case PhraseKind::kBIP39:
    case PhraseKind::kElectrum:
      return {kExitOK, "whole", true, std::string(kOpens) + ": " + Whole(mnemonic.phrase)};
    case PhraseKind::kNone:
      break;
  }
  // Reached only for readable, uncut text of no known phrase kind; it reports just the byte count,
  // as in "a text of 48 bytes".
  return {kExitOK, "opens", true,
          std::string(kOpens) + ": a text of " + std::to_string(mnemonic.bytes.size()) +
              " bytes; it is no BIP-39 or Electrum phrase, so whether it is whole cannot be told"};
}

Verdict TooShort() { return Failed(kExitFailure, "too-short", "the text is too short to hold a mnemonic"); }

}  // namespace getmnem

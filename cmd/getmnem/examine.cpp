/*
 * Decodes a stored or copied text and judges what a pass phrase makes of it. Decode strips a
 * copy's margin, keeping the count removed as an offset for later diagnoses, and requires padding
 * only for text as stored. Examine decrypts with the key, wipes it, judges the result and fills a
 * Finding. Verdict and AllNotes turn that Finding into a line and its notes.
 */
#include "cmd/getmnem/examine.h"

#include <utility>

#include "cmd/getmnem/diagnose.h"
#include "utils/base64_utils.h"
#include "utils/scrub.h"

namespace getmnem {
namespace {

// The checks run in order: readability first, then a cut, then the phrase kind. A damaged result
// is therefore kDamaged even if it is also cut.
Outcome OutcomeOf(const Judged& judged) noexcept {
  switch (judged.map.readable) {
    case Readable::kNotText:
      return Outcome::kDoesNotOpen;
    case Readable::kDamaged:
      return Outcome::kDamaged;
    case Readable::kText:
      break;
  }
  if (judged.cut) return Outcome::kCut;
  switch (judged.phrase.kind) {
    case PhraseKind::kNotWhole:
      return Outcome::kNotWhole;
    case PhraseKind::kBIP39:
    case PhraseKind::kElectrum:
      return Outcome::kWhole;
    case PhraseKind::kNone:
      break;
  }
  return Outcome::kOpens;
}

}  // namespace

Decoded Decode(std::string_view text, Reading reading) {
  std::size_t offset = 0;
  if (reading == Reading::kCopy) text = WithoutMargin(text, offset);
  const auto padding = reading == Reading::kAsStored ? utils::Padding::kRequired : utils::Padding::kOptional;
  return {text, offset, utils::DecodeText(text, padding), padding};
}

Finding TooShort(const Decoded& record) {
  Finding finding;
  finding.outcome = Outcome::kTooShort;
  finding.about_text = Diagnose(record.text, record.decoded.scan, false, record.offset);
  finding.error = utils::kCipherTextTooShort;
  return finding;
}

Finding Examine(const Decoded& record, utils::Secret key) {
  if (record.TooShort()) return TooShort(record);  // the key goes here, unused
  auto result = utils::DecryptDecoded(key.bytes(), record.decoded.bytes.view());
  { const utils::Secret used = std::move(key); }  // wiped and given back here
  utils::ForgetSpilledSecrets();
  // A failed decryption is reported like a too-short text, but with the decryption's own error in
  // place of kCipherTextTooShort.
  if (!result) {
    Finding finding = TooShort(record);
    finding.error = std::move(result.error());
    return finding;
  }
  Finding finding;
  finding.result = std::move(*result);
  // Judge runs before Diagnose because Diagnose needs the judged result's rest_ignored.
  finding.judged = Judge(finding.result->view(), record.text, record.decoded.scan, record.offset);
  finding.outcome = OutcomeOf(finding.judged);
  finding.about_text = Diagnose(record.text, record.decoded.scan, finding.judged.rest_ignored, record.offset);
  // The result's findings move into about_result, so AllNotes reads them from there and not from
  // judged.
  finding.about_result = std::move(finding.judged.findings);
  return finding;
}

Finding ExamineUnderCopy(const Decoded& record, const utils::Secret& key) {
  if (record.TooShort()) return TooShort(record);
  // Examine consumes and wipes its key, so a copy is handed over and the caller's key stays usable
  // for another record.
  utils::Secret copy(key.size());
  copy.append(key.view());
  return Examine(record, std::move(copy));
}

// The note about the text comes first, then the notes about the result, in their order.
Notes Finding::AllNotes() const {
  Notes notes;
  if (about_text) notes.push_back(*about_text);
  notes.insert(notes.end(), about_result.begin(), about_result.end());
  return notes;
}

std::string Finding::Verdict() const {
  switch (outcome) {
    case Outcome::kTooShort:
      return "the text is too short to hold a mnemonic";
    case Outcome::kDoesNotOpen:
      return "the pass phrase does not open the record: no part of what it gives is text, as a wrong pass phrase "
             "gives";
    case Outcome::kDamaged:
      return OpensBut("it is damaged: " + Garbled(judged));
    case Outcome::kCut:
      // A nonzero head or tail means the cut falls inside a multi-byte character.
      return judged.map.head > 0 || judged.map.tail > 0
                 ? OpensBut("it is cut inside a character: the mnemonic it gives is not whole")
                 : OpensBut("it is cut: the mnemonic it gives is not whole");
    case Outcome::kNotWhole:
      return OpensBut("the mnemonic is not a whole BIP-39 phrase: " + judged.phrase.problem);
    case Outcome::kWhole:
      return std::string(kOpensTheRecord) + ": " + Whole(judged.phrase);
    case Outcome::kOpens:
      break;
  }
  // Only kOpens reaches here: readable text with no recognised phrase.
  return std::string(kOpensTheRecord) + ": a text of " + std::to_string(judged.bytes.size()) +
         " bytes; it is no BIP-39 or Electrum phrase, so whether it is whole cannot be told";
}

}  // namespace getmnem

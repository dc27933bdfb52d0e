#include "cmd/getmnem/examine/examine.h"

#include <utility>

#include "cmd/getmnem/examine/diagnose.h"
#include "cmd/getmnem/examine/mend.h"
#include "cmd/getmnem/io/settings.h"
#include "cmd/getmnem/io/words.h"
#include "utils/base64_utils.h"
#include "utils/scrub.h"

namespace getmnem {
namespace {

bool Mendable(const Decoded& record, Outcome outcome, Mending mending) noexcept {
  if (mending == Mending::kNone || !RunSettings().mend) return false;
  const utils::Base64URLScan& scan = record.decoded.scan;
  switch (outcome) {
    case Outcome::kDamaged:
    case Outcome::kNotWhole:
      return true;
    case Outcome::kCut:
      // A character outside the alphabet with more of the text after it is
      // damage, not a cut, wherever the text is searched.
      return mending == Mending::kAll || (scan.fault && scan.drops_data && !scan.ends_inside_group);
    case Outcome::kDoesNotOpen:
      return mending == Mending::kAll;
    default:
      return false;
  }
}

// The words the damaged result shows (a garbled run or a cut last word
// counts as one): no mend may give fewer, as a slip near the end of a cut
// record could make a shorter whole phrase.
std::size_t WordsShown(const Judged& judged) {
  if (judged.map.readable == Readable::kNotText) return 0;
  return SplitWords(judged.shown.view()).size();
}

// Whether `result`, decrypted from the mended `chars`, is whole: a whole
// phrase of at least `min_words` words, an Electrum seed of 12 or more.
bool WholeMend(std::string_view result, std::string_view chars, std::size_t min_words) {
  const utils::Base64URLScan scan = utils::ScanBase64URL(chars, utils::Padding::kOptional);
  const Judged judged = Judge(result, chars, scan, 0);
  if (OutcomeOf(judged) != Outcome::kWhole || judged.phrase.words < min_words) return false;
  return judged.phrase.kind != PhraseKind::kElectrum || judged.phrase.words >= 12;
}

// What `finding` becomes when a search of its record under `key` finds
// one slip that makes it whole, or finds several.
void SearchForMend(const Decoded& record, const utils::Secret& key, Finding& finding) {
  const utils::BlockCipher cipher(key.bytes());
  const Characters characters = SearchedCharacters(record.text);
  MendSearch search = SearchRecordMend(characters, cipher, finding.judged);
  if (search.found > 1) {
    finding.mends = search.found;
    if (finding.outcome == Outcome::kDoesNotOpen) finding.outcome = Outcome::kDamaged;
    finding.about_result.push_back(std::to_string(search.found) +
                                   " different mends of one slip each make the record open whole, so none was "
                                   "chosen");
    return;
  }
  if (!search.mend) return;
  Finding mended;
  mended.outcome = Outcome::kMended;
  mended.result = std::move(search.mend->mnemonic);
  const std::string& chars = search.mend->chars;
  mended.judged = Judge(mended.result->view(), chars, utils::ScanBase64URL(chars, utils::Padding::kOptional), 0);
  mended.mend = DescribeEdits(search.mend->edits, characters, record.offset) + ": " + Whole(mended.judged.phrase) +
                "; correct the stored record";
  mended.about_result = {"the record was mended: " + mended.mend};
  finding = std::move(mended);
}

}  // namespace

MendSearch SearchRecordMend(const Characters& characters, const utils::BlockCipher& cipher, const Judged& damaged) {
  const std::size_t shown = WordsShown(damaged);
  // A result that reads whole loses no words to a mend that keeps its
  // length: a slip there changes letters in place, and may split a word in
  // two. Only a mend that shortens it could drop what it shows.
  const bool in_place_keeps_words = damaged.map.readable == Readable::kText;
  return SearchMend(characters, cipher, damaged.map, [&](std::string_view result, std::string_view chars) {
    const bool shorter = result.size() < damaged.bytes.size();
    return WholeMend(result, chars, in_place_keeps_words && !shorter ? 0 : shown);
  });
}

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

Finding Examine(const Decoded& record, utils::Secret key, Mending mending) {
  if (record.TooShort()) return TooShort(record);  // the key goes here, unused
  auto result = utils::DecryptDecoded(key.bytes(), record.decoded.bytes.view());
  if (!result) {
    Finding finding = TooShort(record);
    finding.error = std::move(result.error());
    utils::ForgetSpilledSecrets();
    return finding;
  }
  Finding finding;
  finding.result = std::move(*result);
  finding.judged = Judge(finding.result->view(), record.text, record.decoded.scan, record.offset);
  finding.outcome = OutcomeOf(finding.judged);
  finding.about_text = Diagnose(record.text, record.decoded.scan, finding.judged.rest_ignored, record.offset);
  finding.about_result = std::move(finding.judged.findings);
  if (Mendable(record, finding.outcome, mending)) SearchForMend(record, key, finding);
  { const utils::Secret used = std::move(key); }  // wiped and given back here
  utils::ForgetSpilledSecrets();
  return finding;
}

Finding ExamineUnderCopy(const Decoded& record, const utils::Secret& key, Mending mending) {
  if (record.TooShort()) return TooShort(record);
  utils::Secret copy(key.size());
  copy.append(key.view());
  return Examine(record, std::move(copy), mending);
}


Notes Finding::AllNotes() const {
  Notes notes;
  if (about_text) notes.push_back(*about_text);
  notes.insert(notes.end(), about_result.begin(), about_result.end());
  return notes;
}

std::string Finding::Verdict() const {
  if (mends > 1) {
    return OpensBut("it is damaged, and " + std::to_string(mends) +
                    " different mends of one slip each make it open whole, so none was chosen");
  }
  switch (outcome) {
    case Outcome::kMended:
      return std::string(kOpensTheRecord) + ", mended: " + mend;
    case Outcome::kTooShort:
      return "the text is too short to hold a mnemonic";
    case Outcome::kDoesNotOpen:
      if (judged.map.text_blocks > 0) {
        return "the pass phrase does not open the record: what it gives is not text, but for a block that reads as "
               "text as a wrong pass phrase's bytes now and then do";
      }
      return "the pass phrase does not open the record: no part of what it gives is text, as a wrong pass phrase "
             "gives";
    case Outcome::kDamaged:
      return OpensBut("it is damaged: " + Garbled(judged));
    case Outcome::kCut:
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
  return std::string(kOpensTheRecord) + ": a text of " + std::to_string(judged.bytes.size()) +
         " bytes; it is no BIP-39 or Electrum phrase, so whether it is whole cannot be told";
}

}  // namespace getmnem

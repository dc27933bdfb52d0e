/*
 * Judge fills a Judged record. It keeps the decrypted bytes, marks them cut when the scan reports
 * lost data, and lets TextPart decide whether they are text and set the text to show. Only text
 * gets a phrase verdict and possibly a note. IsWhole and Whole read the record or verdict
 * afterwards.
 */
#include "cmd/getmnem/judge.h"

#include "cmd/getmnem/output.h"
#include "cmd/getmnem/text.h"

namespace getmnem {

Judged Judge(std::string_view mnemonic, const utils::Base64URLScan& scan, Notes& notes) {
  Judged judged;
  judged.bytes = mnemonic;
  judged.cut = scan.drops_data;
  judged.is_text = TextPart(mnemonic, judged.cut, judged.text);
  if (!judged.is_text) return judged;
  judged.phrase = JudgePhrase(judged.text);
  if (judged.phrase.kind == PhraseKind::kNotWhole) {
    notes.push_back(LogWarning("the mnemonic is not a whole BIP-39 phrase of the " + std::string(judged.phrase.list) +
                               " list: " + judged.phrase.problem));
  } else if (judged.cut && judged.phrase.kind != PhraseKind::kNone) {
    notes.push_back(LogWarning("the text was cut, though what it gives is " + Whole(judged.phrase)));
  }
  return judged;
}

bool IsWhole(const Judged& judged) noexcept {
  // Uncut text whose phrase kind is kNone still counts as whole.
  return judged.is_text && !judged.cut && judged.phrase.kind != PhraseKind::kNotWhole;
}

std::string Whole(const PhraseVerdict& phrase) {
  const std::string count = std::to_string(phrase.words);
  return phrase.kind == PhraseKind::kBIP39 ? "a whole BIP-39 phrase of " + count + " " + std::string(phrase.list) + " words"
                                           : "a whole Electrum seed of " + count + " words";
}

}  // namespace getmnem

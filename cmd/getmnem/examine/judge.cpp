#include "cmd/getmnem/examine/judge.h"

#include <algorithm>

#include "cmd/getmnem/examine/outcome.h"
#include "utils/algorithm_utils.h"

namespace getmnem {
namespace {

bool IsWholePhrase(const PhraseVerdict& phrase) {
  return phrase.kind == PhraseKind::kBIP39 || phrase.kind == PhraseKind::kElectrum;
}

// `part` with each CR LF and lone CR as a line feed, appended to `shown`.
void AppendLines(std::string_view part, utils::Secret& shown) {
  for (std::size_t at = 0; at < part.size();) {
    const std::size_t cr = std::min(part.find('\r', at), part.size());
    shown.append(part.substr(at, cr - at));
    if (cr == part.size()) break;
    if (cr + 1 == part.size() || part[cr + 1] != '\n') shown.push_back('\n');  // a lone CR ends a line too
    at = cr + 1;
  }
}

// The text parts of `mnemonic` as `map` finds them, kGarbled between
// them, line ends as line feeds.
utils::Secret Shown(std::string_view mnemonic, const BlockMap& map) {
  utils::Secret shown(mnemonic.size() + (map.garbled.size() * kGarbled.size()));
  if (map.readable == Readable::kText) {
    AppendLines(mnemonic.substr(map.head, mnemonic.size() - map.head - map.tail), shown);
    return shown;
  }
  for (std::size_t k = 0; k < map.parts.size(); ++k) {
    if (k > 0) shown.append(kGarbled);
    AppendLines(mnemonic.substr(map.parts[k].begin, map.parts[k].end - map.parts[k].begin), shown);
  }
  return shown;
}

// "near characters 43-86": the characters of `text` the garbled bytes of
// `range` were decrypted from. Plaintext block k is garbled by a change to
// ciphertext block k - 1 (the IV for block 0) or to its own bytes, which
// decode from decoded bytes 16k to 16k + 31.
std::string Source(std::string_view text, const ByteRange& range, std::size_t offset) {
  const std::size_t first = utils::Base64URLGroupStart(text, range.begin / 3);
  const std::size_t last = std::min(text.size(), utils::Base64URLGroupStart(text, ((range.end + kBlockSize - 1) / 3) + 1));
  return std::to_string(offset + first + 1) + "-" + std::to_string(offset + last);
}

std::string Bytes(const ByteRange& range) {
  return std::to_string(range.begin + 1) + "-" + std::to_string(range.end);
}

// Padding after a mnemonic: a run of NUL bytes at its end, or PKCS#7 (its
// last byte k, from 1 to 16, ends k bytes that all hold k).
std::size_t PaddingOf(std::string_view result) {
  const std::size_t text = result.find_last_not_of('\0');
  if (text == std::string_view::npos) return 0;
  if (text + 1 < result.size()) return result.size() - text - 1;
  const auto k = static_cast<unsigned char>(result.back());
  if (k < 1 || k > kBlockSize || k > result.size()) return 0;
  const std::string_view tail = result.substr(result.size() - k);
  return tail.find_first_not_of(static_cast<char>(k)) == std::string_view::npos ? k : 0;
}

// `result` read as Latin-1, in UTF-8, when every byte is a printable
// Latin-1 character or a line's blank; else empty.
utils::Secret Latin1(std::string_view result) {
  utils::Secret out(2 * result.size());
  for (const char c : result) {
    const auto b = static_cast<unsigned char>(c);
    if ((b < 0x20 && b != '\t' && b != '\r' && b != '\n') || (b >= 0x7F && b < 0xA0)) return {};
    if (b < 0x80) {
      out.push_back(c);
    } else {
      out.push_back(static_cast<char>(0xC0U | (b >> 6U)));
      out.push_back(static_cast<char>(0x80U | (b & 0x3FU)));
    }
  }
  return out;
}

Notes Findings(Judged& judged, std::string_view text, const utils::Base64URLScan& scan, std::size_t offset) {
  Notes findings;
  if (judged.padding > 0) {
    const bool nuls = judged.bytes.back() == '\0';
    findings.push_back("the mnemonic is followed by " + std::to_string(judged.padding) + " " +
                       (judged.padding == 1 ? "byte" : "bytes") + " of padding (" +
                       (nuls ? "NUL bytes" : "PKCS#7") + "), no part of it");
  }
  if (judged.latin1) {
    findings.push_back("the mnemonic is written in Latin-1, not UTF-8; read so, it is " + Whole(judged.phrase));
  }
  const BlockMap& map = judged.map;
  if (map.readable == Readable::kDamaged) {
    std::string& sources = judged.sources;
    for (const ByteRange& range : map.garbled) sources += (sources.empty() ? "" : ", ") + Source(text, range, offset);
    findings.push_back(OpensBut(Garbled(judged)) +
                       " (and the 16 bytes before each garbled run may hold a changed character): the encrypted text "
                       "is damaged, or has lost characters, near characters " + sources);
  }
  if (map.head > 0) {
    findings.emplace_back("the mnemonic begins inside a character: the text has lost its beginning");
  }
  if (map.tail > 0 && !scan.drops_data) {
    findings.emplace_back("the mnemonic ends inside a character: the text looks cut there");
  }
  if (judged.phrase.kind == PhraseKind::kNotWhole) {
    findings.push_back("the mnemonic is not a whole BIP-39 phrase of the " + std::string(judged.phrase.list) +
                       " list: " + judged.phrase.problem);
  } else if (judged.cut && IsWholePhrase(judged.phrase)) {
    findings.push_back("the text was cut, though what it gives is " + Whole(judged.phrase));
  }
  if (!judged.phrase.note.empty()) findings.push_back("the mnemonic is a phrase, but " + judged.phrase.note);
  return findings;
}

}  // namespace

Judged Judge(std::string_view mnemonic, std::string_view text, const utils::Base64URLScan& scan,
             std::size_t offset) {
  Judged judged;
  judged.bytes = mnemonic;
  judged.map = MapBlocks(mnemonic, WordsOfOneList);
  if (judged.map.readable != Readable::kText) {
    // Padding that only makes the end no text is named, not taken for damage.
    if (const std::size_t padding = PaddingOf(mnemonic); padding > 0) {
      BlockMap unpadded = MapBlocks(mnemonic.substr(0, mnemonic.size() - padding), WordsOfOneList);
      if (unpadded.readable == Readable::kText) {
        judged.padding = padding;
        judged.map = std::move(unpadded);
      }
    }
  }
  if (judged.map.readable != Readable::kText) {
    // No UTF-8 (its accented letters garble the blocks that hold them),
    // but Latin-1 whose words are a whole phrase: the key is right.
    utils::Secret latin1 = Latin1(mnemonic);
    if (!latin1.empty()) {
      PhraseVerdict phrase = JudgePhrase(latin1.view());
      if (IsWholePhrase(phrase)) {
        judged.latin1 = true;
        judged.map = MapBlocks(latin1.view());
        judged.shown = std::move(latin1);
        judged.phrase = std::move(phrase);
        judged.findings = Findings(judged, text, scan, offset);
        return judged;
      }
    }
  }
  if (judged.map.readable == Readable::kNotText) return judged;
  const std::string_view judged_part = mnemonic.substr(0, mnemonic.size() - judged.padding);
  judged.shown = Shown(judged_part, judged.map);
  judged.phrase = JudgePhrase(judged.shown.view(), judged.map.garbled.empty() ? std::string_view() : kGarbled);

  judged.rest_ignored = scan.drops_data && scan.fault_starts_group && !scan.ends_inside_group &&
                        judged.map.readable == Readable::kText && judged.map.tail == 0 &&
                        IsWholePhrase(judged.phrase);
  judged.cut = (scan.drops_data && !judged.rest_ignored) || judged.map.head > 0 || judged.map.tail > 0;
  judged.findings = Findings(judged, text, scan, offset);
  return judged;
}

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

std::string Whole(const PhraseVerdict& phrase) {
  const std::string count = std::to_string(phrase.words);
  if (phrase.kind == PhraseKind::kBIP39) return "a whole BIP-39 phrase of " + count + " " + std::string(phrase.list) + " words";
  // Of a BIP-39 length, its checksum failed: a damaged BIP-39 phrase
  // passes as an Electrum seed now and then.
  const bool bip39_length = phrase.words >= 12 && phrase.words <= 24 && phrase.words % 3 == 0;
  return bip39_length ? "an Electrum seed of " + count + " words, or a damaged BIP-39 phrase"
                      : "a whole Electrum seed of " + count + " words";
}

std::string Garbled(const Judged& judged) {
  std::string ranges;
  const auto& garbled = judged.map.garbled;
  for (std::size_t k = 0; k < garbled.size(); ++k) {
    if (k > 0) ranges += k + 1 == garbled.size() ? " and " : ", ";
    ranges += Bytes(garbled[k]);
  }
  return "bytes " + ranges + " of " + std::to_string(judged.bytes.size()) + " are garbled";
}

}  // namespace getmnem

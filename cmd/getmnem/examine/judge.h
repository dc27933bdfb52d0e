// What a decrypted result is: text, damaged or no text at all; whole or
// cut; a whole phrase or not.
#pragma once

#include <string>
#include <string_view>

#include "cmd/getmnem/examine/blocks.h"
#include "cmd/getmnem/examine/outcome.h"
#include "cmd/getmnem/examine/phrase.h"
#include "cmd/getmnem/io/notes.h"
#include "utils/base64_utils.h"
#include "utils/secret.h"

namespace getmnem {

// What a terminal shows of a garbled run, and what the phrase check knows
// it by.
inline constexpr std::string_view kGarbled = "[garbled]";

struct Judged {
  std::string_view bytes;  // as decrypted
  BlockMap map;
  // The text scan found data lost, or a character is cut at either end.
  bool cut = false;
  // After a text that decoded whole to a group's end came more that does
  // not decode (a remark after an unpadded record), and what came before
  // it is a whole phrase: that rest is ignored, as after padding.
  bool rest_ignored = false;
  // Bytes at the end that are padding, not the mnemonic (a run of NULs, or
  // PKCS#7): judged without them, left out of `shown`.
  std::size_t padding = 0;
  // The result is no UTF-8 but Latin-1 whose words are a whole phrase:
  // `shown` and `phrase` are of it read so.
  bool latin1 = false;
  // What a terminal may show: the text parts with kGarbled for each
  // garbled run, each CR LF or lone CR as a line feed. Empty when no part
  // of the result is text.
  utils::Secret shown;
  PhraseVerdict phrase;  // of `shown`, when any of it is text
  // Damaged: the characters of the text the garbled runs were decrypted
  // from ("43-86, 120-151"), counted from 1 with line breaks.
  std::string sources;
  // What a person must know of it, in order (the damage, then the
  // verdict), for the caller to log: no byte of the mnemonic, only
  // positions, counts and lists.
  Notes findings;
};

// Judges `mnemonic`, decrypted from `text`, which `scan` describes;
// `offset` is where `text` begins in what the operator gave (blanks
// before it were skipped), for the positions that findings name.
Judged Judge(std::string_view mnemonic, std::string_view text, const utils::Base64URLScan& scan,
             std::size_t offset);

// The outcome a judged result gives (kWhole to kDoesNotOpen).
Outcome OutcomeOf(const Judged& judged) noexcept;

// "a whole BIP-39 phrase of 12 English words", "a whole Electrum seed of 12
// words".
std::string Whole(const PhraseVerdict& phrase);

// "bytes 33-48 of 131 are garbled".
std::string Garbled(const Judged& judged);

}  // namespace getmnem

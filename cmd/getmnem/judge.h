// What a decrypted result is: text or not, whole or cut, a whole phrase or
// not.
#pragma once

#include <string>
#include <string_view>

#include "cmd/getmnem/notes.h"
#include "cmd/getmnem/phrase.h"
#include "utils/base64_utils.h"

namespace getmnem {

struct Judged {
  std::string_view bytes;  // as decrypted
  std::string_view text;   // what a terminal may show: no incomplete character a cut left
  bool is_text = false;
  bool cut = false;        // the text scan found data lost
  PhraseVerdict phrase;    // of `text`, when it is text
};

// Judges `mnemonic`, decrypted from a text that `scan` describes: whether it
// is text and, when it is, whether it is a whole word phrase. Logs, and adds
// to `notes`, what a person must know: that the phrase is not whole, or,
// when the text was cut, that the phrase itself is. A result that is not
// text adds nothing: reporting it is the caller's, since a prompt asks
// again instead.
Judged Judge(std::string_view mnemonic, const utils::Base64URLScan& scan, Notes& notes);

// Text, not cut, and no phrase that is not whole: what a script may take
// for the whole mnemonic.
bool IsWhole(const Judged& judged) noexcept;

// "a whole BIP-39 phrase of 12 English words", "a whole Electrum seed of 12
// words".
std::string Whole(const PhraseVerdict& phrase);

}  // namespace getmnem

// One examination of a record, for every form: the text decoded once, then,
// under each key tried, decrypted, its blocks mapped and its phrase judged,
// into a Finding that says what opens, its outcome and the lines that say
// it. The one place of the command that decodes or decrypts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "cmd/getmnem/examine/judge.h"
#include "cmd/getmnem/examine/mend.h"
#include "cmd/getmnem/examine/outcome.h"
#include "cmd/getmnem/io/notes.h"
#include "utils/algorithm_utils.h"
#include "utils/secret.h"

namespace getmnem {

// A record's text, decoded once whatever number of keys is tried on it.
struct Decoded {
  std::string_view text;  // the record as examined (less a copy's margin)
  std::size_t offset = 0;  // where `text` begins in what the operator gave
  utils::DecodedText decoded;
  utils::Padding padding = utils::Padding::kRequired;  // as it was decoded
  [[nodiscard]] bool TooShort() const noexcept { return decoded.scan.decoded < utils::kMnemonicIVSize; }
};

// How a form reads a record's text.
enum class Reading : std::uint8_t {
  kAsStored,  // the two-argument form: exactly as the stored format has it
  kCopy,      // a copy's margin (blanks at either end) skipped; padding optional
  kField,     // an export's field, its blanks already split off; padding optional
};

// Decodes `text` as `reading` says.
Decoded Decode(std::string_view text, Reading reading);

// Which results under a key are searched for one slip of the text that
// makes them whole.
enum class Mending : std::uint8_t {
  kNone,         // none (the two-argument form keeps its bytes)
  kDamagedOnly,  // damaged or not whole (an export's records)
  kAll,          // damaged, not whole, cut, or no part of it text
};

// What one key makes of a record.
struct Finding {
  Outcome outcome = Outcome::kTooShort;
  // The decrypted result (when the text was long enough), which `judged`
  // reads.
  std::optional<utils::Secret> result;
  Judged judged;
  // What the text itself says (where decoding stops short), and what the
  // result says (the damage, the verdict), in that order: no byte of the
  // mnemonic.
  std::optional<std::string> about_text;
  Notes about_result;
  // The decryption's own error, for a text too short: "ciphertext too short".
  std::string error;
  // kMended: the slip and what the mend gives ("character 87 is '1' in
  // the record; with 'l' there it opens whole: a whole BIP-39 phrase of
  // 24 English words; correct the stored record").
  std::string mend;
  // How many different whole mnemonics the mends found, when more than
  // one (then none is taken).
  std::size_t mends = 0;

  // What a check says of it after its prefix ("Check: ", "Check failed: "),
  // and whether that is "Check: ".
  [[nodiscard]] std::string Verdict() const;
  [[nodiscard]] bool Opened() const noexcept { return IsWholeOutcome(outcome); }
  // Every note, the text's first.
  [[nodiscard]] Notes AllNotes() const;
};

// Examines `record` under `key`, which is gone once used; what the steps
// spilled into registers and the stack is cleared. A text too short to
// hold an IV is found so without a decryption.
// Where `mending` says so (and the run allows it), a result that is not
// whole is searched for one slip of the text that makes it so.
Finding Examine(const Decoded& record, utils::Secret key, Mending mending = Mending::kNone);
// The same under a copy of `key`, which stays for other records (an
// export's).
Finding ExamineUnderCopy(const Decoded& record, const utils::Secret& key, Mending mending = Mending::kNone);

// The search for one slip of a record's `characters` that makes `damaged`
// (its result under `cipher`'s key) a whole phrase of no fewer words.
MendSearch SearchRecordMend(const Characters& characters, const utils::BlockCipher& cipher, const Judged& damaged);

// A Finding for a text too short to hold an IV, without a key.
Finding TooShort(const Decoded& record);

}  // namespace getmnem

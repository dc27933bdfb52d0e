// What a check says of one record, with nothing of the mnemonic but its
// length, the count of its words and their list: the single record's line
// and an export's report share it.
#pragma once

#include <string>
#include <string_view>

#include "cmd/getmnem/judge.h"

namespace getmnem {

struct Verdict {
  int status = 0;
  // One word for an export's report: "whole", "opens", "cut", "damaged",
  // "not-whole", "does-not-open" or "too-short".
  std::string_view word;
  bool opened = false;  // "Check: ..." rather than "Check failed: ..."
  std::string found;    // what the line says after its prefix
};

// The verdict on a decrypted record. Whenever the pass phrase is right, it
// says so first.
Verdict Judgement(const Judged& mnemonic);

// The verdict on a text that decodes to fewer bytes than an IV.
Verdict TooShort();

}  // namespace getmnem

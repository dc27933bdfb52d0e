// Whether a recovered mnemonic is a whole word phrase: the one thing that can
// tell a mnemonic cut at a multiple of four characters of its text, which
// decodes cleanly, from the whole one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace getmnem {

enum class PhraseKind : std::uint8_t {
  kNone,      // no word phrase: nothing can be said
  kBIP39,     // a whole BIP-39 phrase: its checksum matches
  kElectrum,  // a whole Electrum seed: English words, its version prefix matches
  kNotWhole,  // words of one list, but cut or damaged
};

struct PhraseVerdict {
  PhraseKind kind = PhraseKind::kNone;
  std::size_t words = 0;
  std::string_view list;  // the list the words are of, as messages name it
  // kNotWhole: what is wrong, by position, count and list, never by the
  // words' letters ("9 words, where a phrase has 12, 15, 18, 21 or 24; the
  // text may be cut").
  std::string problem;
  // Any verdict but kNone: what is odd in how the words are written, which
  // changes neither the verdict nor the status ("its words are separated
  // by tabs or line breaks, where the list has spaces"); empty for none.
  std::string note;
};

// Whether the whole words of `part` (a piece of a result: a word its start
// or end cuts is left out unless `starts_whole` or `ends_whole`) are at
// least two, and all words of one list: what makes one block of text
// evidence of the right key.
bool WordsOfOneList(std::string_view part, bool starts_whole, bool ends_whole);

// Whether `prefix` (in NFKD) begins a word of the list at `list`.
bool BeginsAWord(std::size_t list, std::string_view prefix);

// Judges `text` (valid UTF-8) as a word phrase. Its words are what lies
// between runs of spaces, tabs, CRs and LFs once the text is in NFKD (which
// turns the ideographic and the no-break space into a space), a U+FEFF
// before a word left out; letter case is kept. A text counts as a phrase of
// a list when, with 4 words or more, all but one or two of them are the
// list's (a word mistyped, damaged, or two run together by a lost space);
// with 1 to 3, all but the last, which may be the start of one (a text cut
// there). A word that holds `garbled`, when
// that is not empty, stands for a garbled part of the text: it is not
// looked up, and no word after it is numbered. Every copy it makes of the
// words, their places, the entropy and the hash states is wiped before it
// returns.
PhraseVerdict JudgePhrase(std::string_view text, std::string_view garbled = {});

}  // namespace getmnem

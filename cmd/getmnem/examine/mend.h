// Mending one slip of a record's text: a character changed, lost, added,
// or two neighbours swapped, as a hand copy or a bad transfer makes them.
//
// Every text one slip away is tried, and a mend is taken only when the
// whole result becomes a whole word phrase (its checksum, or its version,
// matching) of no fewer words than the damaged result holds, and when
// exactly one distinct mnemonic comes out: a wrong key gives no whole
// phrase, and the checksum tells a right mend from a wrong one.
//
// CFB keeps each try cheap: a changed ciphertext byte changes its own
// plaintext byte and the next block only, and a lost or added character
// shifts the bits of what follows by the same six for every place it may
// stand. So the plaintexts of the text as it is, less its first character
// and with one more before it are made once; a try recomputes only the
// blocks whose bytes its edit touches, and is refused at once when a block
// it takes from those plaintexts is not text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cmd/getmnem/examine/blocks.h"
#include "utils/algorithm_utils.h"
#include "utils/secret.h"

namespace getmnem {

// One slip undone: in a record's characters as the search numbers them
// (line breaks and padding left out), from 0.
struct Edit {
  enum class Kind : std::uint8_t {
    kChange,  // the character at `at` becomes `with`
    kInsert,  // `with` goes in before the character at `at` (at the end when `at` is the size)
    kDelete,  // the character at `at` goes
    kSwap,    // the characters at `at` and `at` + 1 trade places
  };
  Kind kind = Kind::kChange;
  std::size_t at = 0;
  char with = 0;
  friend bool operator==(const Edit&, const Edit&) = default;
};

// Every edit of one slip of `chars`, each distinct text once: a change of
// any character to any other of the 64, an insertion of any of the 64
// anywhere, a deletion, a swap of two different neighbours. Edits that
// give the same text as one visited already are left out (an insertion
// next to the same character, a deletion in a run). `visit` returns false
// to stop.
void ForEachEdit(std::string_view chars, const std::function<bool(const Edit&)>& visit);

// `chars` with `edit` made.
std::string Applied(std::string_view chars, const Edit& edit);

// A record's characters as the search numbers them, and where each stands
// in the text (for the messages, which count the text's characters).
struct Characters {
  std::string chars;
  std::vector<std::size_t> at;  // in the text, per character
};

// The characters of `text` that the search edits: all but line breaks, up
// to the padding.
Characters SearchedCharacters(std::string_view text);

struct Mend {
  std::vector<Edit> edits;  // one, or one in each of two garbled runs
  utils::Secret mnemonic;   // the whole result
  std::string chars;        // the mended characters
};

struct MendSearch {
  std::size_t found = 0;     // distinct whole mnemonics
  std::optional<Mend> mend;  // the one, when exactly one was found
  std::size_t tried = 0;     // texts tried
};

// Searches for one slip of `characters` (the record's) under `cipher`
// that makes the whole result a whole phrase of at least `min_words`
// words. `map` is the damaged result's block map: where it shows two
// garbled runs, a slip is also sought in each of them on its own and the
// two are tried together. `whole` judges a try: the result, the mended
// characters, and whether it is whole.
using WholeTest = std::function<bool(std::string_view result, std::string_view chars)>;
MendSearch SearchMend(const Characters& characters, const utils::BlockCipher& cipher, const BlockMap& map,
                      const WholeTest& whole);

// What a person is told of `edits`: "character 87 is '1' in the record;
// with 'l' there it opens whole", counting the text's characters from 1
// (plus `offset`, where the text began in what was given).
std::string DescribeEdits(const std::vector<Edit>& edits, const Characters& characters, std::size_t offset);

}  // namespace getmnem

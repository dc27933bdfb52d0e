// Where a decrypted result is text, block by block: what tells a wrong pass
// phrase from a damaged record.
//
// CFB-128 garbles every block under a wrong key, but damage only locally:
// a changed ciphertext byte changes the same bits of its own plaintext byte
// and garbles the whole next 16-byte block, a changed IV garbles block 0,
// and bytes lost in a multiple of 16 garble one block (other losses garble
// everything after them). So text in two neighbouring whole blocks means
// the key is right: one random block reads as text about once in 10^5, two
// neighbouring ones about once in 10^10.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace getmnem {

enum class Readable : std::uint8_t {
  kText,     // all of it is text (but an incomplete character at either end)
  kDamaged,  // two neighbouring whole blocks or more are text, and some block is not
  kNotText,  // no two neighbouring whole blocks are text: a wrong key, or no text at all
};

// Bytes [begin, end) of a result.
struct ByteRange {
  std::size_t begin = 0;
  std::size_t end = 0;
  friend bool operator==(const ByteRange&, const ByteRange&) = default;
};

struct BlockMap {
  Readable readable = Readable::kNotText;
  // Continuation bytes at the very start, and the start of a character at
  // the very end: a cut inside a character, whatever the text scan saw.
  std::size_t head = 0;
  std::size_t tail = 0;
  // kDamaged: the text between the garbled runs, each run's bytes, in
  // order; `parts` has one more entry than `garbled` (a part may be empty).
  // kText: none (the text is the result less `head` and `tail`), so that
  // the common case allocates nothing.
  std::vector<ByteRange> parts;
  std::vector<ByteRange> garbled;
  // How many whole blocks read as text, whatever the verdict.
  std::size_t text_blocks = 0;
};

// Whether the words of a text part are evidence of the right key: its
// whole words (those that the part's ends do not cut, as `starts_whole`
// and `ends_whole` say of them) are at least two, and words of one list.
using WordEvidence = bool (*)(std::string_view part, bool starts_whole, bool ends_whole);

inline constexpr std::size_t kBlockSize = 16;

// Whether one block reads as text, as MapBlocks reads each: up to three
// continuation bytes at its start may end a character of the block
// before, and the start of a character at its end may go on in the next.
bool ReadsAsText(std::string_view block) noexcept;

// Maps `result` into its 16-byte blocks. A block is text when its bytes
// read as UTF-8 text, a character possibly begun in the block before or
// ended in the next. A result shorter than two blocks is judged as a
// whole. No byte is copied. It is damaged, not a wrong key's, when two
// neighbouring whole blocks are text; with `words`, only when three are,
// or when two, one whole text block, or one and a short last block of 8
// bytes or more after it, hold words that `words` takes for evidence.
BlockMap MapBlocks(std::string_view result, WordEvidence words = nullptr);

// The shortest last block that counts beside a whole one.
inline constexpr std::size_t kShortestCountingBlock = 8;

}  // namespace getmnem

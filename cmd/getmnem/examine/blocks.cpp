#include "cmd/getmnem/examine/blocks.h"

#include <algorithm>

#include "cmd/getmnem/io/text.h"

namespace getmnem {
namespace {

// The text part [begin, end) between garbled runs, trimmed to whole
// characters where a garbled run or an end of the result meets it.
ByteRange Trimmed(std::string_view result, std::size_t begin, std::size_t end) {
  const std::string_view part = result.substr(begin, end - begin);
  const std::size_t head = IncompleteHead(part);
  const std::size_t tail = IncompleteTail(part.substr(head));
  return {begin + head, end - tail};
}

// Whether block `b` of a result of `n` bytes is whole.
bool IsWhole(std::size_t b, std::size_t n) noexcept { return (b + 1) * kBlockSize <= n; }

// A short last block that reads after a garbled run is as likely garbled
// bytes that happen to read: it goes with the run.
void JoinShortLastBlock(BlockMap& map, std::vector<bool>& text, std::size_t n) {
  const std::size_t last = n - (n % kBlockSize);
  if (map.garbled.empty() || map.garbled.size() + 1 != map.parts.size() || last == n) return;
  if (map.parts.back().begin < last || map.garbled.back().end != last) return;
  map.garbled.back().end = n;
  map.parts.back() = {n, n};
  text.back() = false;
}

// Whether blocks that read as text (`text`) show the right key: two
// neighbouring whole ones (with `words`, only when their words are of one
// list or a third follows: two random blocks read as text about once in
// 10^10, too often for a long export); or, with `words`, one whole block
// of words of one list, or one and a short last block after it.
bool RightKey(std::string_view result, const std::vector<bool>& text, WordEvidence words) {
  const std::size_t n = result.size();
  const std::size_t blocks = text.size();
  for (std::size_t b = 0; b + 1 < blocks; ++b) {
    if (!IsWhole(b + 1, n) || !text[b] || !text[b + 1]) continue;
    if (words == nullptr || (b + 2 < blocks && IsWhole(b + 2, n) && text[b + 2])) return true;
    if (words(result.substr(b * kBlockSize, 2 * kBlockSize), b == 0, (b + 2) * kBlockSize == n)) return true;
  }
  if (words == nullptr) return false;
  for (std::size_t b = 0; b < blocks; ++b) {
    if (!IsWhole(b, n) || !text[b]) continue;
    const bool with_last = b + 2 == blocks && text[b + 1] && n - ((b + 1) * kBlockSize) >= kShortestCountingBlock;
    const std::size_t end = with_last ? n : (b + 1) * kBlockSize;
    if (words(result.substr(b * kBlockSize, end - (b * kBlockSize)), b == 0, end == n)) return true;
  }
  return false;
}

}  // namespace

bool ReadsAsText(std::string_view block) noexcept {
  block.remove_prefix(IncompleteHead(block));
  block.remove_suffix(IncompleteTail(block));
  return IsText(block);
}

BlockMap MapBlocks(std::string_view result, WordEvidence words) {
  BlockMap map;
  const std::size_t n = result.size();
  map.head = IncompleteHead(result);
  map.tail = IncompleteTail(result.substr(map.head));
  // Shorter than a block, a result cut inside a character is too often a
  // wrong key's bytes that happen to read: it must read whole.
  const bool allowance = n >= kBlockSize || (map.head == 0 && map.tail == 0);
  if (allowance && IsText(result.substr(map.head, n - map.head - map.tail))) {
    map.readable = Readable::kText;
    return map;
  }
  map.head = map.tail = 0;
  if (n < 2 * kBlockSize) return map;

  const std::size_t blocks = (n + kBlockSize - 1) / kBlockSize;
  std::vector<bool> text(blocks);
  for (std::size_t b = 0; b < blocks; ++b) text[b] = ReadsAsText(result.substr(b * kBlockSize, kBlockSize));
  // Blocks that each read as text may still not join (one ends inside a
  // character the next does not go on with): the block where the text
  // stops counts as garbled too, until every part is text.
  for (bool joined = false; !joined;) {
    joined = true;
    map.parts.clear();
    map.garbled.clear();
    for (std::size_t b = 0;;) {
      const std::size_t part_begin = std::min(n, b * kBlockSize);
      while (b < blocks && text[b]) ++b;
      const ByteRange part = Trimmed(result, part_begin, std::min(n, b * kBlockSize));
      const std::string_view bytes = result.substr(part.begin, part.end - part.begin);
      if (const std::size_t good = TextPrefix(bytes); good < bytes.size()) {
        text[(part.begin + good) / kBlockSize] = false;
        joined = false;
        break;
      }
      map.parts.push_back(part);
      if (b == blocks) break;
      const std::size_t garbled_begin = b * kBlockSize;
      while (b < blocks && !text[b]) ++b;
      map.garbled.push_back({garbled_begin, std::min(n, b * kBlockSize)});
    }
  }
  JoinShortLastBlock(map, text, n);
  // The ends of a result cut inside a character, where they are not garbled.
  if (text.front()) map.head = map.parts.front().begin;
  if (text.back()) map.tail = n - map.parts.back().end;
  for (std::size_t b = 0; b < blocks; ++b) map.text_blocks += IsWhole(b, n) && text[b] ? 1 : 0;
  if (RightKey(result, text, words)) {
    map.readable = Readable::kDamaged;
    return map;
  }
  map.parts.clear();
  map.garbled.clear();
  map.head = map.tail = 0;
  return map;
}

}  // namespace getmnem

#include "cmd/getmnem/blocks.h"

#include <algorithm>

#include "cmd/getmnem/text.h"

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

}  // namespace

bool ReadsAsText(std::string_view block) noexcept {
  block.remove_prefix(IncompleteHead(block));
  block.remove_suffix(IncompleteTail(block));
  return IsText(block);
}

BlockMap MapBlocks(std::string_view result) {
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
  // A short last block that reads after a garbled run is as likely
  // garbled bytes that happen to read: it goes with the run.
  if (map.garbled.size() + 1 == map.parts.size() && !map.garbled.empty() && n % kBlockSize != 0 &&
      map.parts.back().begin >= n - (n % kBlockSize) && map.garbled.back().end == n - (n % kBlockSize)) {
    map.garbled.back().end = n;
    map.parts.back() = {n, n};
    text.back() = false;
  }
  // The ends of a result cut inside a character, where they are not garbled.
  if (text.front()) map.head = map.parts.front().begin;
  if (text.back()) map.tail = n - map.parts.back().end;

  for (std::size_t b = 0; b + 1 < blocks; ++b) {
    const bool both_whole = (b + 2) * kBlockSize <= n;
    if (both_whole && text[b] && text[b + 1]) {
      map.readable = Readable::kDamaged;
      return map;
    }
  }
  map.parts.clear();
  map.garbled.clear();
  map.head = map.tail = 0;
  return map;
}

}  // namespace getmnem

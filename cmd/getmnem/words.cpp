/*
 * Splits text at separators into views of its words.
 */
#include "cmd/getmnem/words.h"

namespace getmnem {

std::vector<std::string_view> SplitWords(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t start = 0;
  for (std::size_t at = 0; at <= text.size();) {
    // The end counts as a one-byte separator so the last word is flushed; adjacent separators give
    // no empty word.
    const std::size_t space = at < text.size() ? SeparatorAt(text, at) : 1;
    if (space == 0) {
      ++at;
      continue;
    }
    if (at > start) words.push_back(text.substr(start, at - start));
    at += space;
    start = at;
  }
  return words;
}

}  // namespace getmnem

#include "cmd/getmnem/io/words.h"

namespace getmnem {

std::vector<std::string_view> SplitWords(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t start = 0;
  for (std::size_t at = 0; at <= text.size();) {
    const std::size_t space = at < text.size() ? SeparatorAt(text, at) : 1;
    if (space == 0) {
      ++at;
      continue;
    }
    // A byte-order mark before a word is no part of it, and alone is no
    // word, as the phrase verdict reads them.
    std::string_view word = text.substr(start, at - start);
    if (word.starts_with(kByteOrderMark)) word.remove_prefix(kByteOrderMark.size());
    if (!word.empty()) words.push_back(word);
    at += space;
    start = at;
  }
  return words;
}

}  // namespace getmnem

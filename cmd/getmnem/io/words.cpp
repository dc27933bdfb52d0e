#include "cmd/getmnem/io/words.h"

namespace getmnem {

std::vector<std::string_view> SplitWords(std::string_view text) {
  std::vector<std::string_view> words;
  ForEachPiece(text, [&](std::string_view word) {
    // A byte-order mark before a word is no part of it, and alone is no
    // word, as the phrase verdict reads them.
    if (word.starts_with(kByteOrderMark)) word.remove_prefix(kByteOrderMark.size());
    if (!word.empty()) words.push_back(word);
    return true;
  });
  return words;
}

}  // namespace getmnem

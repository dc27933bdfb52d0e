// What separates the words of a phrase, for every place that splits one:
// the phrase verdict counts the words it gives, and the grid numbers the
// same words, whatever blank joins them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace getmnem {

// Space, tab, CR and LF: one test of a bit for the bytes up to a space.
constexpr bool IsBlankByte(unsigned char c) noexcept {
  constexpr std::uint64_t kBlanks = (1ULL << ' ') | (1ULL << '\t') | (1ULL << '\r') | (1ULL << '\n');
  return c <= ' ' && ((kBlanks >> c) & 1U) != 0;
}

// The length of a space at `at` whose NFKD form is U+0020 (U+00A0, U+2000
// to U+200A, U+202F, U+205F, U+3000), or 0.
constexpr std::size_t CompatibilitySpaceAt(std::string_view s, std::size_t at) noexcept {
  if (static_cast<unsigned char>(s[at]) < 0xC2) return 0;  // ASCII, as most words are
  const auto b = [&](std::size_t k) { return at + k < s.size() ? static_cast<unsigned char>(s[at + k]) : 0U; };
  if (b(0) == 0xC2 && b(1) == 0xA0) return 2;
  if (b(0) == 0xE2 && b(1) == 0x80 && ((b(2) >= 0x80 && b(2) <= 0x8A) || b(2) == 0xAF)) return 3;
  if (b(0) == 0xE2 && b(1) == 0x81 && b(2) == 0x9F) return 3;
  if (b(0) == 0xE3 && b(1) == 0x80 && b(2) == 0x80) return 3;
  return 0;
}

// The length of the separator at `at`: a blank byte or a compatibility
// space; 0 for none.
constexpr std::size_t SeparatorAt(std::string_view s, std::size_t at) noexcept {
  return IsBlankByte(static_cast<unsigned char>(s[at])) ? 1 : CompatibilitySpaceAt(s, at);
}

inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Calls `piece` with each run of `text` between separators, as written,
// until it returns false: the one splitting of words that the grid and the
// phrase verdict share (each then reads a piece its own way).
template <typename F>
void ForEachPiece(std::string_view text, F&& piece) {
  std::size_t start = 0;
  for (std::size_t at = 0; at <= text.size();) {
    const std::size_t space = at < text.size() ? SeparatorAt(text, at) : 1;
    if (space == 0) {
      ++at;
      continue;
    }
    if (at > start && !piece(text.substr(start, at - start))) return;
    at += space;
    start = at;
  }
}

// The words of `text`: what lies between runs of separators, as written
// (no normalisation), less a byte-order mark before one.
std::vector<std::string_view> SplitWords(std::string_view text);

}  // namespace getmnem

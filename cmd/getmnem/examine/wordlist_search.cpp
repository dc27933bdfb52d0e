#include <cstdint>
#include <optional>
#include <string_view>

#include "cmd/getmnem/examine/wordlists.h"

namespace getmnem::wordlists {
namespace {

constexpr std::uint64_t kFNVPrime = 0x100000001b3U;

// Whether the filter may hold the word of `hash` in the list at `index`.
bool MayHold(std::size_t index, std::uint64_t hash) noexcept {
  const std::uint64_t h = (hash ^ index) * kFNVPrime;
  const std::uint64_t h1 = h & 0xFFFFFFFFU;
  const std::uint64_t h2 = (h >> 32U) | 1U;
  for (std::uint64_t i = 0; i < kMaybeProbes; ++i) {
    const std::uint64_t bit = (h1 + i * h2) % kMaybeBits;
    if ((kMaybe[bit / 8] & (1U << (bit % 8))) == 0) return false;
  }
  return true;
}

}  // namespace

std::uint64_t EnglishKey(std::string_view word) noexcept {
  if (word.empty() || word.size() > kEnglishLongest || word.find('\0') != std::string_view::npos) return 0;
  return LittleEndian(word);
}

std::uint64_t Hash(std::string_view word) noexcept {
  std::uint64_t h = 0xcbf29ce484222325U;
  for (const char c : word) h = (h ^ static_cast<unsigned char>(c)) * kFNVPrime;
  return h;
}

std::optional<std::uint16_t> Find(const List& list, std::string_view word, std::uint64_t hash) noexcept {
  if (word.empty()) return std::nullopt;
  const auto index = static_cast<std::size_t>(&list - kAll.data());
  if (index == kEnglish) return FindEnglish(EnglishKey(word));
  // No word of the list begins with that byte (an ASCII word in a CJK
  // list), else the filter may already know it is none of the list's.
  const auto first = static_cast<unsigned char>(word.front());
  std::size_t low = list.by_first_byte[first];
  std::size_t high = list.by_first_byte[first + 1U];
  if (low == high || (index < kLists && !MayHold(index, hash))) return std::nullopt;
  while (low < high) {
    const std::size_t mid = low + ((high - low) / 2);
    const std::string_view candidate = SortedWord(list, mid);
    // Byte order, as the generator sorted them: string_view compares chars
    // through char_traits, which compares as unsigned char.
    const int order = candidate.compare(word);
    if (order == 0) return PlaceOf(list, mid);
    if (order < 0) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  return std::nullopt;
}

}  // namespace getmnem::wordlists

// The BIP-39 wordlists a mnemonic phrase is looked up in, in NFKD.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

namespace getmnem::wordlists {

inline constexpr std::size_t kLists = 10;
inline constexpr std::size_t kWords = 2048;
// The most characters (code points, in NFKD) any word of any list has.
inline constexpr std::size_t kLongestWord = 11;

// One list: its words in byte order, one after another in `bytes`; word k
// of that order spans starts[k] to starts[k + 1] and has the place
// places[k] in the list (k itself when `places` is null: the list is in
// byte order). The words whose first byte is b are those from
// by_first_byte[b] to by_first_byte[b + 1].
struct List {
  std::string_view name;  // as messages name it: "English", "simplified Chinese"
  const char* bytes;
  const std::uint16_t* starts;
  const std::uint16_t* places;
  const std::uint16_t* by_first_byte;
};

// Word k of `list` in byte order, and its place in the list.
inline std::string_view SortedWord(const List& list, std::size_t k) noexcept {
  return {list.bytes + list.starts[k], static_cast<std::size_t>(list.starts[k + 1] - list.starts[k])};
}
inline std::uint16_t PlaceOf(const List& list, std::size_t k) noexcept {
  return list.places != nullptr ? list.places[k] : static_cast<std::uint16_t>(k);
}

// English, Japanese, Korean, Spanish, simplified Chinese, traditional
// Chinese, French, Italian, Czech, Portuguese: the ten BIP-39 lists.
extern const std::array<List, kLists> kAll;
inline constexpr std::size_t kEnglish = 0;

// A Bloom filter over (list, word) for every list but the first: a word it
// does not hold is in none of them, and that list's own pages need not be
// read. FNV-1a of the word and then the list's index byte gives two halves
// h1 and h2 (odd); probe i tests bit (h1 + i * h2) mod kMaybeBits. So the
// word is hashed once (Hash) for every list it is looked up in.
inline constexpr std::size_t kMaybeBits = std::size_t{16384} * 8;
inline constexpr std::size_t kMaybeProbes = 6;
extern const std::uint8_t* const kMaybe;

// The first list by key too, since every look-up tries it. An English word
// has at most kEnglishLongest bytes, all ASCII letters; its key is those
// bytes read as a little-endian number, zeros past the word. The key times
// kEnglishMultiplier picks, in its top kEnglishSlotBits bits, a slot of
// kEnglishSlots, then the ones after it until an empty one (0); a full slot
// holds 1 + the index of a word in byte order, whose key is
// kEnglishKeys[index].
inline constexpr std::size_t kEnglishLongest = 8;
inline constexpr unsigned kEnglishSlotBits = 12;
inline constexpr std::uint64_t kEnglishMultiplier = 0x9E3779B97F4A7C15U;
extern const std::uint16_t* const kEnglishSlots;
extern const std::uint64_t* const kEnglishKeys;

// The first eight bytes of `bytes` (fewer when it is shorter) read as a
// little-endian number, zeros past its end: an English word's key, and
// what the phrase check reads of a text eight bytes at a time.
inline std::uint64_t LittleEndian(std::string_view bytes) noexcept {
  std::array<unsigned char, 8> eight{};
  std::memcpy(eight.data(), bytes.data(), std::min(bytes.size(), eight.size()));
  const auto value = std::bit_cast<std::uint64_t>(eight);
  if constexpr (std::endian::native == std::endian::big) return std::byteswap(value);
  return value;
}

// The key of `word`, or 0 (which no English word has) when it is empty,
// longer than any English word or holds a zero byte.
std::uint64_t EnglishKey(std::string_view word) noexcept;

// The place of the English word whose key is `key`, if there is one.
inline std::optional<std::uint16_t> FindEnglish(std::uint64_t key) noexcept {
  if (key == 0) return std::nullopt;
  constexpr std::uint64_t kSlotMask = (std::uint64_t{1} << kEnglishSlotBits) - 1U;
  for (std::uint64_t at = (key * kEnglishMultiplier) >> (64U - kEnglishSlotBits);; at = (at + 1U) & kSlotMask) {
    const std::uint16_t slot = kEnglishSlots[at];
    if (slot == 0) return std::nullopt;
    // English is in byte order: a word's index there is its place.
    if (kEnglishKeys[slot - 1U] == key) return static_cast<std::uint16_t>(slot - 1U);
  }
}

// FNV-1a of `word`: what Find needs of it for every list but the first.
std::uint64_t Hash(std::string_view word) noexcept;

// The place (0 to 2047) of `word`, whose Hash is `hash`, in `list`, if it
// is one of its words: by key in the first list, else, past the filter, a
// binary search among the words of its first byte.
std::optional<std::uint16_t> Find(const List& list, std::string_view word, std::uint64_t hash) noexcept;
inline std::optional<std::uint16_t> Find(const List& list, std::string_view word) noexcept {
  return Find(list, word, Hash(word));
}

}  // namespace getmnem::wordlists

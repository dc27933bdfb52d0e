#include "cmd/getmnem/examine/phrase.h"

#include <nettle/hmac.h>
#include <nettle/sha2.h>
#include <uninorm.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "cmd/getmnem/examine/wordlists.h"
#include "cmd/getmnem/io/words.h"
#include "utils/secret.h"

namespace getmnem {
namespace {

using wordlists::kAll;
using wordlists::kLists;
using Mask = std::uint16_t;  // one bit per list
static_assert(kLists <= 16);

constexpr Mask kAllLists = (1U << kLists) - 1U;
constexpr std::size_t kLongestPhrase = 24;
// Room for the NFKD form of any word that can be a list word, and more.
constexpr std::size_t kWordRoom = 128;

constexpr std::size_t kShortestPhrase = 12;
// From this many words on, one or two that no list holds may stand
// anywhere; below it, only the last, as the start of a word.
constexpr std::size_t kFewestWithMisses = 4;
// A text of a phrase's length or more is still one of its list's when it
// misses this many words at most (mistyped, or garbled by damage).
constexpr std::size_t kMostMisses = 2;

constexpr bool IsPhraseLength(std::size_t n) {
  return n >= kShortestPhrase && n <= kLongestPhrase && n % 3 == 0;
}

unsigned char ByteAt(std::string_view s, std::size_t at) { return static_cast<unsigned char>(s[at]); }

std::size_t Characters(std::string_view s) {
  std::size_t n = 0;
  for (const char c : s) n += (static_cast<unsigned char>(c) & 0xC0U) != 0x80U ? 1 : 0;
  return n;
}

// A word that no list among the ones still possible holds: where it
// stands, and which lists hold it at all.
struct Miss {
  std::size_t at;  // a text may hold far more words than a phrase
  Mask anywhere;
};

// Everything the judgement copies of a phrase, in one Secret: the places of
// its words, a word's NFKD form, the entropy and the checksum's hash state.
struct Work {
  std::array<std::array<std::uint16_t, kLists>, kLongestPhrase> places;
  std::array<std::uint16_t, kLists> scratch;
  std::array<std::uint8_t, kWordRoom> room;  // libunistring's result buffer
  std::array<std::uint8_t, kLongestPhrase * 11 / 8> bits;
  std::array<std::uint8_t, SHA256_DIGEST_SIZE> digest;
  sha256_ctx sha;
};

// The Electrum test's own, in a Secret of its own: most texts never need
// it, and its state is the largest.
struct ElectrumState {
  hmac_sha512_ctx hmac;
  std::array<std::uint8_t, 2> head;
};

// Calls `word` with each word of `text` in NFKD until it returns false;
// the NFKD form is made in `room`.
// A word whose piece began with a byte-order mark sets `*marked` (when
// given) before `word` gets it.
template <typename F>
void ForEachWord(std::string_view text, std::array<std::uint8_t, kWordRoom>& room, F&& word, bool* marked = nullptr) {
  bool go_on = true;
  // One piece between separators: as it is when ASCII or too long to be a
  // list word (NFKD never shortens a word in characters), else in NFKD.
  const auto piece = [&](std::string_view raw, bool ascii) {
    // A byte-order mark before a word (a list file's first word keeps
    // one) is no part of it.
    if (!ascii && raw.starts_with(kByteOrderMark)) {
      raw.remove_prefix(kByteOrderMark.size());
      if (marked != nullptr) *marked = true;
    }
    if (raw.empty() || !go_on) return;
    if (ascii || Characters(raw) > wordlists::kLongestWord) {
      go_on = word(raw);
      return;
    }
    std::size_t length = room.size();
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): libunistring works on uint8_t
    const auto* in = reinterpret_cast<const std::uint8_t*>(raw.data());
    std::uint8_t* out = u8_normalize(UNINORM_NFKD, in, raw.size(), room.data(), &length);
    if (out != room.data()) {
      // Longer than any list word, or not UTF-8: no list holds it.
      if (out != nullptr) {
        explicit_bzero(out, length);
        std::free(out);  // NOLINT(cppcoreguidelines-no-malloc): libunistring's own buffer
      }
      go_on = word(raw);
      return;
    }
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): back to chars
    const std::string_view normal(reinterpret_cast<const char*>(room.data()), length);
    // One word, as the grid shows it, even where a compatibility character
    // decomposed to a space and a mark: no list word holds a space, so it
    // is a word no list holds.
    go_on = word(normal);
  };
  ForEachPiece(text, [&](std::string_view raw) {
    unsigned seen = 0;  // the piece's bytes ORed together: below 0x80 when it is ASCII
    for (const char c : raw) seen |= static_cast<unsigned char>(c);
    piece(raw, seen < 0x80);
    return go_on;
  });
}

// The lists among `lists` that hold `word`, with its place in each.
Mask LookUp(std::string_view word, Mask lists, std::array<std::uint16_t, kLists>& places) {
  Mask found = 0;
  const std::uint64_t hash = wordlists::Hash(word);
  for (std::size_t l = 0; l < kLists; ++l) {
    if ((lists & (1U << l)) == 0) continue;
    if (const auto place = wordlists::Find(kAll[l], word, hash)) {
      found = static_cast<Mask>(found | (1U << l));
      places[l] = *place;
    }
  }
  return found;
}

// Whether the 11-bit places of `n` words (a phrase's length) end in the
// checksum of the entropy before it: the first n / 3 bits of its SHA-256.
bool ChecksumMatches(Work& work, std::size_t n, std::size_t list) {
  const auto& places = work.places;
  auto& bits = work.bits;
  auto& digest = work.digest;
  auto& sha = work.sha;
  // The 11-bit places one after another, most significant bit first: each
  // byte is written once it is whole, the last one padded with zeros. Bits
  // shifted out of `pending` are written already.
  std::uint64_t pending = 0;  // the bits not yet written are its low `count`
  unsigned count = 0;
  std::size_t out = 0;
  for (std::size_t i = 0; i < n; ++i) {
    pending = (pending << 11U) | places[i][list];
    count += 11;  // 11 to 18 bits: one whole byte, or two
    if (count >= 16) {
      count -= 8;
      bits[out++] = static_cast<std::uint8_t>(pending >> count);
    }
    count -= 8;
    bits[out++] = static_cast<std::uint8_t>(pending >> count);
  }
  if (count > 0) bits[out] = static_cast<std::uint8_t>(pending << (8 - count));
  const std::size_t checksum_bits = n / 3;
  const std::size_t entropy_bytes = n * 4 / 3;
  sha256_init(&sha);
  sha256_update(&sha, entropy_bytes, bits.data());
  sha256_digest(&sha, 1, digest.data());  // only its first byte holds checksum bits
  const unsigned shift = 8U - static_cast<unsigned>(checksum_bits);
  const unsigned expected = static_cast<unsigned>(digest[0]) >> shift;
  const unsigned stored = static_cast<unsigned>(bits[entropy_bytes]) >> shift;
  return expected == stored;
}

// Electrum's seed version: HMAC-SHA512 keyed "Seed version" over the words
// joined by single spaces begins with hex 01, 100, 101 or 102.
bool IsElectrumVersion(std::array<std::uint8_t, 2> head) {
  const unsigned high = head[1] >> 4U;
  return head[0] == 0x01 || (head[0] == 0x10 && high <= 2);
}

std::string Where(Mask in, std::size_t list) {
  return in == 0 ? std::string("is in no list") : "is not in the " + std::string(kAll.at(list).name) + " list";
}

// Whether the words of `text` carry Electrum's seed version.
bool IsElectrumSeed(Work& work, std::string_view text) {
  constexpr std::string_view kElectrumKey = "Seed version";
  utils::SecretObject<ElectrumState> state;
  auto& hmac = state->hmac;
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): Nettle takes uint8_t
  hmac_sha512_set_key(&hmac, kElectrumKey.size(), reinterpret_cast<const std::uint8_t*>(kElectrumKey.data()));
  bool first = true;
  ForEachWord(text, work.room, [&](std::string_view word) {
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): Nettle takes uint8_t
    if (!first) hmac_sha512_update(&hmac, 1, reinterpret_cast<const std::uint8_t*>(" "));
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): Nettle takes uint8_t
    hmac_sha512_update(&hmac, word.size(), reinterpret_cast<const std::uint8_t*>(word.data()));
    first = false;
    return true;
  });
  hmac_sha512_digest(&hmac, state->head.size(), state->head.data());
  return IsElectrumVersion(state->head);
}

// Most phrases are English, and English words are ASCII: the words of
// `text` looked up in the English list alone, before any other list and
// any normalisation. Gives the number of words when they are all English
// words and make a whole phrase, the verdict the whole judgement gives
// too (English misses none and comes first). Sets `checksum_failed` when
// they are all English words of a phrase's length but the checksum does
// not match, so that it is not worked out twice.
std::optional<std::size_t> WholeEnglishWords(Work& work, std::string_view text, bool& checksum_failed) {
  constexpr std::uint64_t kOnes = 0x0101010101010101U;
  constexpr std::uint64_t kHigh = kOnes * 0x80U;
  std::size_t n = 0;
  std::size_t at = 0;
  while (at < text.size() && IsBlankByte(ByteAt(text, at))) ++at;
  while (at < text.size()) {
    // The word's first eight bytes at once: its letters end at the first
    // byte below 0x21 (a separator, a control character, or the zeros past
    // the text) or from 0x80. The first such byte is found exactly: only a
    // byte below 0x21 borrows, and it is found before what it borrows from.
    const std::uint64_t bytes = wordlists::LittleEndian(text.substr(at));
    const std::uint64_t stops = ((bytes - (kOnes * 0x21U)) & ~bytes & kHigh) | (bytes & kHigh);
    const std::size_t length = stops == 0 ? wordlists::kEnglishLongest : std::countr_zero(stops) / 8U;
    const std::size_t end = at + length;
    // No English word: a word that begins or goes on with a byte of no
    // English letter, or is longer than any English word.
    if (length == 0 || (end < text.size() && !IsBlankByte(ByteAt(text, end))) || n == kLongestPhrase) {
      return std::nullopt;
    }
    const std::uint64_t key = length == 8 ? bytes : bytes & ((std::uint64_t{1} << (8U * length)) - 1U);
    const auto place = wordlists::FindEnglish(key);
    if (!place) return std::nullopt;
    work.places[n++][wordlists::kEnglish] = *place;
    at = end;
    while (at < text.size() && IsBlankByte(ByteAt(text, at))) ++at;
  }
  if (!IsPhraseLength(n)) return std::nullopt;
  if (!ChecksumMatches(work, n, wordlists::kEnglish)) {
    checksum_failed = true;
    return std::nullopt;
  }
  return n;
}

// A tab, CR or LF between the words, where a list joins them with spaces
// (blanks around the text are no part of it).
std::string SeparatorNote(std::string_view text) {
  constexpr std::string_view kBlanks = " \t\r\n";
  const std::size_t begin = std::min(text.find_first_not_of(kBlanks), text.size());
  const std::size_t end = text.find_last_not_of(kBlanks);
  if (end == std::string_view::npos) return {};
  if (text.substr(begin, end + 1 - begin).find_first_of("\t\r\n") == std::string_view::npos) return {};
  return "its words are separated by tabs or line breaks, where the list has spaces";
}

}  // namespace

PhraseVerdict JudgePhrase(std::string_view text, std::string_view garbled) {
  utils::SecretObject<Work> work;
  bool english_checksum_failed = false;
  if (garbled.empty()) {
    if (const auto words = WholeEnglishWords(*work, text, english_checksum_failed)) {
      return {PhraseKind::kBIP39, *words, kAll[wordlists::kEnglish].name, {}, SeparatorNote(text)};
    }
  }
  auto& places = work->places;

  // Per list, its misses: words it does not hold. A list with more than
  // kMostMisses is out; the first ones are kept to be named.
  std::array<std::uint8_t, kLists> misses{};
  std::array<std::array<Miss, kMostMisses>, kLists> missed{};
  Mask alive = kAllLists;  // the lists with kMostMisses or fewer
  std::size_t n = 0;
  std::optional<std::size_t> first_garbled;
  bool marked = false;
  std::vector<std::size_t> marks;  // the words a byte-order mark stood before
  Mask begins = 0;                 // the lists a word of which the last word begins, while it is one of the first three
  ForEachWord(text, work->room, [&](std::string_view word) {
    const Mask lists = alive;
    if (lists == 0) return false;  // no list holds nearly all of them: no phrase
    if (marked) {
      if (marks.size() < 3) marks.push_back(n);
      marked = false;
    }
    if (!garbled.empty() && word.find(garbled) != std::string_view::npos) {
      if (!first_garbled) first_garbled = n;  // not looked up: it may be any word, or several
      ++n;
      return true;
    }
    auto& at = n < kLongestPhrase ? places.at(n) : work->scratch;
    const Mask found = LookUp(word, lists, at);
    begins = 0;
    if (const Mask lost = static_cast<Mask>(lists & ~found); lost != 0) {
      if (n < kFewestWithMisses - 1) {
        for (std::size_t l = 0; l < kLists; ++l) {
          if ((lost & (1U << l)) != 0 && BeginsAWord(l, word)) begins = static_cast<Mask>(begins | (1U << l));
        }
      }
      const Mask anywhere = static_cast<Mask>(found | LookUp(word, static_cast<Mask>(~lists), work->scratch));
      for (std::size_t l = 0; l < kLists; ++l) {
        if ((lost & (1U << l)) == 0) continue;
        if (misses.at(l) < kMostMisses) missed.at(l).at(misses.at(l)) = {n, anywhere};
        if (++misses.at(l) > kMostMisses) alive = static_cast<Mask>(alive & ~(1U << l));
      }
    }
    ++n;
    return true;
  }, &marked);

  PhraseVerdict verdict;
  // cppcheck-suppress knownConditionTrueFalse ; the words are counted by the lambda above
  if (n == 0) return verdict;
  // The list that misses fewest words (the first of equals). With fewer
  // than four words, only the last may miss, as the start of one of its
  // words: a text cut there.
  std::size_t list = kLists;
  for (std::size_t l = 0; l < kLists; ++l) {
    if (misses.at(l) > kMostMisses || (list < kLists && misses.at(l) >= misses.at(list))) continue;
    const auto& m = missed.at(l);
    const bool cut_last = misses.at(l) == 0 ||
                          (misses.at(l) == 1 && m[0].at == n - 1 && (begins & (1U << l)) != 0);
    // From four words on, the misses may stand anywhere, while the list
    // holds at least twice as many of the words.
    const bool few_misses = n >= kFewestWithMisses && std::size_t{misses.at(l)} * 3 <= n;
    if (few_misses || cut_last) list = l;
  }
  if (list == kLists) return verdict;
  std::string note = SeparatorNote(text);
  for (const std::size_t mark : marks) {
    note += std::string(note.empty() ? "" : "; ") + "word " + std::to_string(mark + 1) +
            " has a byte-order mark (U+FEFF) before it, which was left out";
  }

  if (misses.at(list) == 0 && !first_garbled) {
    if (IsPhraseLength(n)) {
      for (std::size_t l = 0; l < kLists; ++l) {
        const bool known_wrong = l == wordlists::kEnglish && english_checksum_failed;
        if (misses.at(l) == 0 && !known_wrong && ChecksumMatches(*work, n, l)) {
          return {PhraseKind::kBIP39, n, kAll.at(l).name, {}, note};
        }
      }
    }
    // Electrum's seeds are English words with no BIP-39 checksum.
    if (n >= kShortestPhrase && misses.at(wordlists::kEnglish) == 0 && IsElectrumSeed(*work, text)) {
      return {PhraseKind::kElectrum, n, kAll[wordlists::kEnglish].name, {}, note};
    }
  }

  std::string problem;
  const auto add = [&problem](const std::string& reason) {
    if (!problem.empty()) problem += "; ";
    problem += reason;
  };
  bool after_garbled = false;
  for (std::size_t k = 0; k < misses.at(list); ++k) {
    const Miss& m = missed.at(list).at(k);
    const std::string where = Where(m.anywhere, list);
    if (first_garbled && m.at > *first_garbled) {
      after_garbled = true;
    } else if (m.at == 0) {
      add("word 1 " + where + "; the text may have lost its beginning");
    } else if (m.at == n - 1) {
      add("word " + std::to_string(n) + " " + where + "; the text may be cut there");
    } else {
      add("word " + std::to_string(m.at + 1) + " " + where + "; it is mistyped or damaged");
    }
  }
  if (first_garbled) {
    add("word " + std::to_string(*first_garbled + 1) +
        " is garbled, and the words after it cannot be numbered (the garbled part may have held any number)");
    if (after_garbled) add("a word after the garbled part is in no list");
  } else if (!IsPhraseLength(n)) {
    add(std::to_string(n) + " words, where a phrase has 12, 15, 18, 21 or 24; the text may be cut");
  } else if (misses.at(list) == 0) {
    add("its checksum does not match; the phrase or the text is damaged");
  }
  return {PhraseKind::kNotWhole, n, kAll.at(list).name, std::move(problem), note};
}

bool WordsOfOneList(std::string_view part, bool starts_whole, bool ends_whole) {
  // The words the ends do not cut: after the first separator, before the
  // last, unless an end is the result's own.
  std::size_t begin = 0;
  std::size_t end = part.size();
  if (!starts_whole) {
    while (begin < part.size() && SeparatorAt(part, begin) == 0) ++begin;
  }
  if (!ends_whole) {
    while (end > begin && !IsBlankByte(ByteAt(part, end - 1)) && (end < 3 || CompatibilitySpaceAt(part, end - 3) != 3)) {
      --end;
    }
  }
  if (begin >= end) return false;
  utils::SecretObject<Work> work;
  Mask lists = kAllLists;
  std::size_t words = 0;
  ForEachWord(part.substr(begin, end - begin), work->room, [&](std::string_view word) {
    lists = static_cast<Mask>(lists & LookUp(word, lists, work->scratch));
    ++words;
    return lists != 0;
  });
  return lists != 0 && words >= 2;
}

bool BeginsAWord(std::size_t list, std::string_view prefix) {
  if (prefix.empty() || list >= kLists) return false;
  const wordlists::List& words = kAll.at(list);
  const auto first = static_cast<unsigned char>(prefix.front());
  std::size_t low = words.by_first_byte[first];
  std::size_t high = words.by_first_byte[first + 1U];
  while (low < high) {  // the first word not before `prefix`, in byte order
    const std::size_t mid = low + ((high - low) / 2);
    if (wordlists::SortedWord(words, mid) < prefix) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  return low < words.by_first_byte[first + 1U] && wordlists::SortedWord(words, low).starts_with(prefix);
}

}  // namespace getmnem

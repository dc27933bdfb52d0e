#include "utils/base64_utils.h"

#include <array>
#include <bit>
#include <cstdint>
#include <optional>

#include "utils/cpu.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace utils {
namespace {

// Values below 64 are sextets; the rest classify the character.
constexpr std::uint8_t kPad = 0x40;      // '='
constexpr std::uint8_t kSkip = 0x80;     // '\n' or '\r'
constexpr std::uint8_t kInvalid = 0xFF;  // anything else
constexpr std::uint8_t kNotSextet = 0xC0;

constexpr std::array<std::uint8_t, 256> MakeTable() {
  std::array<std::uint8_t, 256> table{};
  table.fill(kInvalid);
  constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  for (std::size_t i = 0; i < kAlphabet.size(); ++i) {
    table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::uint8_t>(i);
  }
  table['='] = kPad;
  table['\n'] = kSkip;
  table['\r'] = kSkip;
  return table;
}

constexpr std::array<std::uint8_t, 256> kTable = MakeTable();

std::uint8_t Classify(char c) noexcept { return kTable[static_cast<unsigned char>(c)]; }

// The bytes a final group of `got` (2 or 3) characters gives unpadded.
constexpr int UnpaddedBytes(std::size_t got) noexcept { return static_cast<int>(got) - 1; }


#if defined(__x86_64__)

// 32 characters of the alphabet decoded to 24 bytes at `out`, which has
// room for 32; or, when any of them is not of the alphabet, the place of
// the first such among them, nothing decoded. (Bytes from 0x80 read as
// negative and fall outside every range.)
__attribute__((target("avx2"), always_inline)) inline std::optional<unsigned> Decode32(const char* in,
                                                                                      char* out) noexcept {
  // NOLINTBEGIN(cppcoreguidelines-pro-type-reinterpret-cast): the intrinsics' own types
  const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
  const __m256i upper = _mm256_and_si256(_mm256_cmpgt_epi8(c, _mm256_set1_epi8('A' - 1)),
                                         _mm256_cmpgt_epi8(_mm256_set1_epi8('Z' + 1), c));
  const __m256i lower = _mm256_and_si256(_mm256_cmpgt_epi8(c, _mm256_set1_epi8('a' - 1)),
                                         _mm256_cmpgt_epi8(_mm256_set1_epi8('z' + 1), c));
  const __m256i digit = _mm256_and_si256(_mm256_cmpgt_epi8(c, _mm256_set1_epi8('0' - 1)),
                                         _mm256_cmpgt_epi8(_mm256_set1_epi8('9' + 1), c));
  const __m256i dash = _mm256_cmpeq_epi8(c, _mm256_set1_epi8('-'));
  const __m256i underscore = _mm256_cmpeq_epi8(c, _mm256_set1_epi8('_'));
  const __m256i valid = _mm256_or_si256(_mm256_or_si256(upper, lower), _mm256_or_si256(_mm256_or_si256(digit, dash), underscore));
  const auto mask = static_cast<std::uint32_t>(_mm256_movemask_epi8(valid));
  if (mask != 0xFFFFFFFFU) return static_cast<unsigned>(std::countr_one(mask));
  // What each class adds to its character to make its sextet.
  const __m256i offset = _mm256_or_si256(
      _mm256_or_si256(_mm256_and_si256(upper, _mm256_set1_epi8(-'A')), _mm256_and_si256(lower, _mm256_set1_epi8(26 - 'a'))),
      _mm256_or_si256(_mm256_or_si256(_mm256_and_si256(digit, _mm256_set1_epi8(52 - '0')),
                                      _mm256_and_si256(dash, _mm256_set1_epi8(62 - '-'))),
                      _mm256_and_si256(underscore, _mm256_set1_epi8(63 - '_'))));
  const __m256i sextets = _mm256_add_epi8(c, offset);
  // Pairs of sextets to 12 bits, pairs of those to 24, in each 32-bit lane.
  const __m256i pairs = _mm256_maddubs_epi16(sextets, _mm256_set1_epi32(0x01400140));
  const __m256i groups = _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00011000));
  // The three bytes of each lane, most significant first, packed to the
  // front of each half, then the halves' 12 bytes together.
  const __m256i packed = _mm256_shuffle_epi8(
      groups, _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1,
                               2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1));
  const __m256i bytes = _mm256_permutevar8x32_epi32(packed, _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), bytes);
  // NOLINTEND(cppcoreguidelines-pro-type-reinterpret-cast)
  return std::nullopt;
}

// Up to `blocks` runs of 32 characters from `in` decoded to `out` (with
// room for 24 bytes a run and 8 more), while each is all of the alphabet;
// how many were. Where one is not, `outside` is the place in it of the
// first character outside the alphabet.
__attribute__((target("avx2"))) std::size_t DecodeRuns(const char* in, char* out, std::size_t blocks,
                                                        unsigned& outside) noexcept {
  for (std::size_t done = 0; done < blocks; ++done) {
    if (const auto stop = Decode32(in + (32 * done), out + (24 * done))) {
      outside = *stop;
      return done;
    }
  }
  return blocks;
}

#endif

// The decoder behind both entry points. With kWrite it writes the bytes to
// `out`; either way it says what it made of the text.
template <bool kWrite>
Base64URLScan Decode(std::string_view text, char* out, Padding padding) noexcept {
  Base64URLScan scan;
  const std::size_t n = text.size();
  std::size_t in = 0;
  std::size_t written = 0;
  std::size_t fault = std::string_view::npos;
  // What was dropped from the failed group on, once decoding stops.
  const auto stop = [&](std::size_t group) {
    scan.decoded = written;
    if (fault == std::string_view::npos) return scan;
    scan.fault = fault;
    for (const char c : text.substr(group)) {
      if (Classify(c) < 64) {
        scan.drops_data = true;
        break;
      }
    }
    return scan;
  };
#if defined(__x86_64__)
  const bool wide = kWrite && Vectors().avx2;
  std::size_t narrow_until = 0;  // no 32 at once before this: a character outside the alphabet
#endif
  for (;;) {
    // Fast path: four alphabet characters in a row, the common case; 32 at
    // once where the CPU can and the output has room for a whole store
    // (44 characters left decode to 33 bytes or more).
    while (n - in >= 4) {
#if defined(__x86_64__)
      if (wide && in >= narrow_until && n - in >= 44) {
        const std::size_t blocks = ((n - in - 44) / 32) + 1;  // each with 44 characters or more from its start
        unsigned outside = 0;
        const std::size_t done = DecodeRuns(text.data() + in, out + written, blocks, outside);
        written += 24 * done;
        in += 32 * done;
        if (done < blocks) narrow_until = in + outside + 1;
        continue;
      }
#endif
      const std::array<std::uint8_t, 4> s = {Classify(text[in]), Classify(text[in + 1]),
                                             Classify(text[in + 2]), Classify(text[in + 3])};
      if (((s[0] | s[1] | s[2] | s[3]) & kNotSextet) != 0) break;
      if constexpr (kWrite) DecodeBase64URLGroup(s, 3, out + written);
      written += 3;
      in += 4;
    }

    // Slow path: gather the next four characters that are not line breaks.
    std::array<std::uint8_t, 4> s{};
    std::array<std::size_t, 4> at{};
    std::size_t got = 0;
    const std::size_t group = in;
    while (got < s.size() && in < n) {
      const std::uint8_t v = Classify(text[in]);
      if (v != kSkip) {
        at.at(got) = in;
        s.at(got++) = v;
      }
      ++in;
    }
    if (got < s.size()) {  // the text ended, inside a group unless got is 0
      scan.end = n;
      if (got == 0) return stop(group);
      // A character outside the alphabet is to blame; a group of good ones
      // that the end cuts short is a cut.
      fault = at[0];
      scan.ends_inside_group = true;
      for (std::size_t i = 0; i < got; ++i) {
        if (s.at(i) >= 64 && s.at(i) != kPad) {
          fault = at.at(i);
          scan.ends_inside_group = false;
          break;
        }
      }
      // Unpadded, two or three characters of the alphabet give their bytes.
      if (padding == Padding::kOptional && scan.ends_inside_group && got >= 2 && s[0] < 64 && s[1] < 64 &&
          (got == 2 || s[2] < 64)) {
        if (got == 2) s[2] = 0;
        s[3] = 0;
        if constexpr (kWrite) DecodeBase64URLGroup(s, UnpaddedBytes(got), out + written);
        written += static_cast<std::size_t>(UnpaddedBytes(got));
        fault = std::string_view::npos;
        scan.ends_inside_group = false;
        scan.unpadded = true;
        return stop(group);
      }
      scan.fault_starts_group = fault == at[0];
      return stop(group);
    }

    const bool first_two = s[0] < 64 && s[1] < 64;
    if (first_two && s[2] < 64 && s[3] < 64) {
      if constexpr (kWrite) DecodeBase64URLGroup(s, 3, out + written);
      written += 3;
      continue;
    }
    if (first_two && s[2] == kPad && s[3] == kPad) {
      s[2] = s[3] = 0;
      if constexpr (kWrite) DecodeBase64URLGroup(s, 1, out + written);
      scan.end = in;
      written += 1;
      return stop(group);
    }
    if (first_two && s[2] < 64 && s[3] == kPad) {
      s[3] = 0;
      if constexpr (kWrite) DecodeBase64URLGroup(s, 2, out + written);
      scan.end = in;
      written += 2;
      return stop(group);
    }
    // A group that cannot be decoded whole: the first of its characters
    // that is not a sextet is the one to blame (outside the alphabet, or
    // an '=' out of place).
    for (std::size_t i = 0; i < s.size(); ++i) {
      if (s.at(i) >= 64) {
        fault = at.at(i);
        break;
      }
    }
    scan.fault_starts_group = fault == at[0];
    scan.end = group;
    return stop(group);
  }
}

}  // namespace

Base64URLScan DecodeBase64URLPrefix(std::string_view text, char* out, Padding padding) noexcept {
  return Decode<true>(text, out, padding);
}

Base64URLScan ScanBase64URL(std::string_view text, Padding padding) noexcept {
  return Decode<false>(text, nullptr, padding);
}

void DecodeBase64URLGroup(const std::array<std::uint8_t, 4>& sextets, int count, char* out) noexcept {
  const std::uint32_t bits = (std::uint32_t{sextets[0]} << 18U) | (std::uint32_t{sextets[1]} << 12U) |
                             (std::uint32_t{sextets[2]} << 6U) | std::uint32_t{sextets[3]};
  out[0] = static_cast<char>(bits >> 16U);
  if (count > 1) out[1] = static_cast<char>((bits >> 8U) & 0xFFU);
  if (count > 2) out[2] = static_cast<char>(bits & 0xFFU);
}

std::optional<unsigned> Base64URLValue(char c) noexcept {
  const std::uint8_t v = Classify(c);
  if (v >= 64) return std::nullopt;
  return v;
}

std::size_t Base64URLGroupStart(std::string_view text, std::size_t group) noexcept {
  std::size_t characters = 0;  // of the alphabet and padding, before `at`
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (Classify(text[at]) == kSkip) continue;
    if (characters == group * 4) return at;
    ++characters;
  }
  return text.size();
}

}  // namespace utils

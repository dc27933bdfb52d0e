#include "cmd/getmnem/search/pass_slips.h"

#include <unicase.h>
#include <unictype.h>
#include <uninorm.h>
#include <unistr.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "cmd/getmnem/io/words.h"
#include "utils/email_utils.h"
#include "utils/scrub.h"

namespace getmnem {
namespace {

constexpr std::string_view kBlanks = " \t\r\n";

// "1st", "2nd", "3rd", "4th", "11th", "12th", "13th", "21st".
std::string Ordinal(std::size_t n) {
  const std::size_t tens = n % 100;
  const std::size_t ones = n % 10;
  const char* suffix = "th";
  if (tens < 11 || tens > 13) {
    if (ones == 1) suffix = "st";
    if (ones == 2) suffix = "nd";
    if (ones == 3) suffix = "rd";
  }
  return std::to_string(n) + suffix;
}

std::string Opens(std::string_view how) { return "a pass phrase " + std::string(how) + " opens the record"; }

// The start of each character of `text` (a byte that is no UTF-8 counts
// as one), and its end last.
std::vector<std::size_t> CharacterStarts(std::string_view text) {
  std::vector<std::size_t> starts;
  for (std::size_t at = 0; at < text.size();) {
    starts.push_back(at);
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): libunistring works on uint8_t
    const int length = u8_mblen(reinterpret_cast<const std::uint8_t*>(text.data() + at), text.size() - at);
    at += length > 0 ? static_cast<std::size_t>(length) : 1;
  }
  starts.push_back(text.size());
  return starts;
}

// `text` in `form` into `out`, which is left empty when it cannot be made
// (no UTF-8) or is longer than its room.
void Normalized(uninorm_t form, std::string_view text, utils::Secret& out) {
  out.resize(out.capacity());
  std::size_t length = out.size();
  // NOLINTBEGIN(cppcoreguidelines-pro-type-reinterpret-cast): libunistring works on uint8_t
  const auto* in = reinterpret_cast<const std::uint8_t*>(text.data());
  auto* room = reinterpret_cast<std::uint8_t*>(out.data());
  // NOLINTEND(cppcoreguidelines-pro-type-reinterpret-cast)
  // libunistring would put U+FFFD for what is no UTF-8: that is no form of
  // the pass phrase.
  if (u8_check(in, text.size()) != nullptr) {
    out.resize(0);
    return;
  }
  std::uint8_t* made = u8_normalize(form, in, text.size(), room, &length);
  if (made != room) {
    if (made != nullptr) {
      explicit_bzero(made, length);
      std::free(made);  // NOLINT(cppcoreguidelines-no-malloc): libunistring's own buffer
    }
    out.resize(0);
    return;
  }
  out.resize(length);
}

// `text` with the case of every letter turned, as caps lock types it (é
// as É too), into `out`; a byte that is no UTF-8 is kept.
void CapsLock(std::string_view text, utils::Secret& out) {
  out.resize(0);
  for (std::size_t at = 0; at < text.size();) {
    ucs4_t c = 0;
    // NOLINTBEGIN(cppcoreguidelines-pro-type-reinterpret-cast): libunistring works on uint8_t
    const int length = u8_mbtouc(&c, reinterpret_cast<const std::uint8_t*>(text.data() + at), text.size() - at);
    ucs4_t turned = c;
    if (uc_is_lower(c)) {
      turned = uc_toupper(c);
    } else if (uc_is_upper(c)) {
      turned = uc_tolower(c);
    }
    std::array<std::uint8_t, 6> bytes{};
    const int written = turned == c ? -1 : u8_uctomb(bytes.data(), turned, static_cast<int>(bytes.size()));
    if (written > 0) {
      out.append(std::string_view(reinterpret_cast<const char*>(bytes.data()), static_cast<std::size_t>(written)));
    } else {
      out.append(text.substr(at, static_cast<std::size_t>(length)));
    }
    // NOLINTEND(cppcoreguidelines-pro-type-reinterpret-cast)
    explicit_bzero(bytes.data(), bytes.size());
    at += static_cast<std::size_t>(length);
  }
}

}  // namespace

std::string Said(const PassVariant& variant, PassSource source) {
  using Kind = PassVariant::Kind;
  switch (variant.kind) {
    case Kind::kByteOrderMark:
      return Opens(source == PassSource::kFile ? "without the byte-order mark the pass file starts with"
                                               : "without the byte-order mark it starts with");
    case Kind::kBlanks:
      return Opens("without the blanks at its ends");
    case Kind::kCapsLock:
      return Opens("with caps lock");
    case Kind::kNFC:
      return Opens("in Unicode's composed form (NFC)");
    case Kind::kNFD:
      return Opens("in Unicode's decomposed form (NFD)");
    case Kind::kDelete:
      return Opens("without its " + Ordinal(variant.at + 1) + " character");
    case Kind::kInsert:
      return Opens(variant.at == 0 ? std::string("with one character more before the 1st")
                                   : "with one character more after the " + Ordinal(variant.at));
    case Kind::kReplace:
      return Opens("with its " + Ordinal(variant.at + 1) + " character changed");
    case Kind::kSwap:
      break;
  }
  return Opens("with characters " + std::to_string(variant.at + 1) + " and " + std::to_string(variant.at + 2) +
               " swapped");
}

void ForEachPassVariant(std::string_view pass_phrase, const PassVariantVisit& visit) {
  using Kind = PassVariant::Kind;
  // Every variant is made in one Secret; the few whole-phrase ones are
  // kept (in Secrets) so that an edit that gives one of them again is
  // not tried twice.
  utils::Secret variant((4 * pass_phrase.size()) + 16);
  std::vector<utils::Secret> tried;
  const auto offer = [&](Kind kind, std::size_t at = 0) {
    if (variant.view() == pass_phrase) return true;
    for (const utils::Secret& earlier : tried) {
      if (earlier.view() == variant.view()) return true;
    }
    return visit(PassVariant{kind, at}, variant.view());
  };
  const auto keep = [&] {
    if (variant.empty()) return;
    utils::Secret copy(variant.size());
    copy.append(variant.view());
    tried.push_back(std::move(copy));
  };
  const auto set = [&](std::string_view text) {
    variant.resize(0);
    variant.append(text);
  };

  if (pass_phrase.starts_with(kByteOrderMark)) {
    set(pass_phrase.substr(kByteOrderMark.size()));
    if (!offer(Kind::kByteOrderMark)) return;
    keep();
  }
  if (const std::size_t first = pass_phrase.find_first_not_of(kBlanks); first != std::string_view::npos) {
    const std::size_t last = pass_phrase.find_last_not_of(kBlanks);
    set(pass_phrase.substr(first, last + 1 - first));
    if (!offer(Kind::kBlanks)) return;
    keep();
  }
  CapsLock(pass_phrase, variant);
  if (!offer(Kind::kCapsLock)) return;
  keep();
  Normalized(UNINORM_NFC, pass_phrase, variant);
  if (!variant.empty() && !offer(Kind::kNFC)) return;
  keep();
  Normalized(UNINORM_NFD, pass_phrase, variant);
  if (!variant.empty() && !offer(Kind::kNFD)) return;
  keep();

  const std::vector<std::size_t> starts = CharacterStarts(pass_phrase);
  const std::size_t n = starts.size() - 1;
  const auto character = [&](std::size_t i) { return pass_phrase.substr(starts[i], starts[i + 1] - starts[i]); };
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0 && character(i - 1) == character(i)) continue;  // the same text as deleting the one before
    set(pass_phrase.substr(0, starts[i]));
    variant.append(pass_phrase.substr(starts[i + 1]));
    if (!offer(Kind::kDelete, i)) return;
  }
  for (std::size_t i = 0; i <= n; ++i) {
    set(pass_phrase.substr(0, starts[i]));
    variant.push_back(' ');
    variant.append(pass_phrase.substr(starts[i]));
    for (char c = ' '; c <= '~'; ++c) {
      if (i > 0 && character(i - 1) == std::string_view(&c, 1)) continue;  // before the same one instead
      variant[starts[i]] = c;
      if (!offer(Kind::kInsert, i)) return;
    }
  }
  for (std::size_t i = 0; i < n; ++i) {
    set(pass_phrase.substr(0, starts[i]));
    variant.push_back(' ');
    variant.append(pass_phrase.substr(starts[i + 1]));
    for (char c = ' '; c <= '~'; ++c) {
      if (character(i) == std::string_view(&c, 1)) continue;
      variant[starts[i]] = c;
      if (!offer(Kind::kReplace, i)) return;
    }
  }
  for (std::size_t i = 0; i + 1 < n; ++i) {
    if (character(i) == character(i + 1)) continue;
    set(pass_phrase.substr(0, starts[i]));
    variant.append(character(i + 1));
    variant.append(character(i));
    variant.append(pass_phrase.substr(starts[i + 2]));
    if (!offer(Kind::kSwap, i)) return;
  }
}

std::optional<PassSlip> FindPassSlip(const Decoded& record, utils::Secret pass_phrase, PassSource source) {
  if (record.TooShort() || record.decoded.bytes.size() < utils::kMnemonicIVSize + kPassSlipLeast) return std::nullopt;
  const std::string_view bytes = record.decoded.bytes.view();
  const std::size_t length = bytes.size() - utils::kMnemonicIVSize;
  const std::size_t blocks = (length + kBlockSize - 1) / kBlockSize;
  // One digest, one key schedule and one plaintext, made again in the same
  // memory for each variant: most are refused by their blocks alone.
  utils::MD5Hex md5;
  utils::BlockCipher cipher;
  utils::Secret plain(blocks * kBlockSize);
  plain.resize(blocks * kBlockSize);
  std::optional<PassSlip> found;
  const auto opens = [&](std::span<const std::byte> key) {
    cipher.SetKey(key);
    cipher.DecryptBlocks(record.decoded.bytes.data(), bytes.size(), 0, blocks, plain.data());
    const std::string_view result = plain.view().substr(0, length);
    // All of it text, or two neighbouring whole blocks that may be mended.
    bool all = true;
    bool pair = false;
    bool before = false;
    for (std::size_t k = 0; k < blocks; ++k) {
      const bool reads = ReadsAsText(result.substr(k * kBlockSize, kBlockSize));
      const bool whole = (k + 1) * kBlockSize <= length;
      pair = pair || (reads && before && whole);
      before = reads && whole;
      all = all && reads;
    }
    if (!all && !pair) return false;
    const BlockMap map = MapBlocks(result);
    if (map.readable == Readable::kText) return true;
    if (map.readable != Readable::kDamaged) return false;
    // Two neighbouring blocks of text: this key is right only if a mend
    // makes the whole a phrase.
    const Judged judged = Judge(result, record.text, record.decoded.scan, record.offset);
    return SearchRecordMend(SearchedCharacters(record.text), cipher, judged).found == 1;
  };
  ForEachPassVariant(pass_phrase.view(), [&](const PassVariant& kind, std::string_view variant) {
    const std::span<const std::byte> key = md5.Of(variant);
    if (!opens(key)) return true;
    utils::Secret kept(key.size());
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the digest's characters
    kept.append(std::string_view(reinterpret_cast<const char*>(key.data()), key.size()));
    found = PassSlip{Said(kind, source), std::move(kept)};
    return false;
  });
  { const utils::Secret gone = std::move(pass_phrase); }
  utils::ForgetSpilledSecrets();
  return found;
}

}  // namespace getmnem

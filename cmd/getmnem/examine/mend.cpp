#include "cmd/getmnem/examine/mend.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "cmd/getmnem/io/output.h"
#include "cmd/getmnem/io/text.h"
#include "utils/base64_utils.h"

namespace getmnem {
namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
constexpr std::size_t kIV = utils::kMnemonicIVSize;
constexpr std::size_t kBlock = kBlockSize;

// The bytes that `n` characters of the alphabet decode to, unpadded: three
// a group of four, one for a final two, two for a final three, none for a
// final lone one (a cut).
constexpr std::size_t BytesOf(std::size_t n) noexcept { return (n / 4 * 3) + (n % 4 == 0 ? 0 : (n % 4) - 1); }

std::uint8_t SextetOf(char c) noexcept {
  const auto value = utils::Base64URLValue(c);
  return value ? static_cast<std::uint8_t>(*value) : 0;
}

// Writes the bytes of group `g` of the `n` sextets that `sextet` gives to
// `out` + 3g, those below `bytes` only.
template <typename Sextet>
void DecodeGroup(const Sextet& sextet, std::size_t n, std::size_t g, char* out, std::size_t bytes) {
  if (3 * g >= bytes) return;
  std::array<std::uint8_t, 4> sextets{};
  for (std::size_t k = 0; k < 4; ++k) {
    const std::size_t i = (4 * g) + k;
    sextets.at(k) = i < n ? sextet(i) : std::uint8_t{0};
  }
  utils::DecodeBase64URLGroup(sextets, static_cast<int>(std::min<std::size_t>(3, bytes - (3 * g))), out + (3 * g));
}

// The sextet at `i` of the text that `edit` makes of `v`.
std::uint8_t EditedSextet(const std::vector<std::uint8_t>& v, const Edit& edit, std::uint8_t with, std::size_t i) {
  switch (edit.kind) {
    case Edit::Kind::kChange:
      return i == edit.at ? with : v[i];
    case Edit::Kind::kSwap:
      if (i == edit.at) return v[i + 1];
      return i == edit.at + 1 ? v[i - 1] : v[i];
    case Edit::Kind::kDelete:
      return i < edit.at ? v[i] : v[i + 1];
    case Edit::Kind::kInsert:
      break;
  }
  if (i < edit.at) return v[i];
  return i == edit.at ? with : v[i - 1];
}

// A text's decoded bytes (IV, then ciphertext) and their plaintext under
// the key, and which blocks of it read as text.
struct Decrypted {
  utils::Secret bytes;
  utils::Secret plain;
  std::size_t blocks = 0;
  std::size_t first_bad = 0;     // the first block that is not text, or `blocks`
  std::size_t last_bad_end = 0;  // one past the last that is not text, or 0
  std::vector<bool> reads;       // per block, whether it reads as text
};


// memcpy, but for nothing at all from a Secret that holds nothing (whose
// data is null).
void Copy(char* to, const char* from, std::size_t n) noexcept {
  if (n > 0) std::memcpy(to, from, n);
}

std::size_t BlocksOf(std::size_t length) noexcept { return length > kIV ? (length - kIV + kBlock - 1) / kBlock : 0; }

bool BlockReads(std::string_view plain, std::size_t k) {
  return ReadsAsText(plain.substr(k * kBlock, kBlock));
}

void Decrypt(const utils::BlockCipher& cipher, Decrypted& d) {
  const std::size_t length = d.bytes.size();
  d.blocks = BlocksOf(length);
  d.plain = utils::Secret(d.blocks * kBlock);
  d.plain.resize(d.blocks * kBlock);
  cipher.DecryptBlocks(d.bytes.data(), length, 0, d.blocks, d.plain.data());
  d.plain.resize(length > kIV ? length - kIV : 0);
  d.first_bad = d.blocks;
  d.last_bad_end = 0;
  d.reads.assign(d.blocks, true);
  for (std::size_t k = 0; k < d.blocks; ++k) {
    if (BlockReads(d.plain.view(), k)) continue;
    d.reads[k] = false;
    d.first_bad = std::min(d.first_bad, k);
    d.last_bad_end = k + 1;
  }
}

template <typename Sextet>
Decrypted Made(const utils::BlockCipher& cipher, const Sextet& sextet, std::size_t n) {
  Decrypted d;
  const std::size_t length = BytesOf(n);
  d.bytes = utils::Secret(length);
  d.bytes.resize(length);
  for (std::size_t g = 0; 3 * g < length; ++g) DecodeGroup(sextet, n, g, d.bytes.data(), length);
  Decrypt(cipher, d);
  return d;
}

class Searcher {
 public:
  Searcher(const Characters& characters, const utils::BlockCipher& cipher, const WholeTest& whole)
      : chars_(characters.chars), cipher_(cipher), whole_(whole) {
    const std::size_t n = chars_.size();
    v_.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
      v_.push_back(SextetOf(chars_[i]));
      if (!utils::Base64URLValue(chars_[i])) invalid_.push_back(i);
    }
    if (invalid_.size() > 1) return;  // one slip cannot mend two
    same_ = Made(cipher_, [&](std::size_t i) { return v_[i]; }, n);
    if (n > 0) shorter_ = Made(cipher_, [&](std::size_t i) { return v_[i + 1]; }, n - 1);
    longer_ = Made(cipher_, [&](std::size_t i) { return i == 0 ? std::uint8_t{0} : v_[i - 1]; }, n + 1);
    const std::size_t room = (BlocksOf(BytesOf(n + 1)) + 2) * kBlock;
    bytes_ = utils::Secret(room);
    bytes_.resize(room);
    plain_ = utils::Secret(room);
    plain_.resize(room);
  }

  [[nodiscard]] bool Hopeless() const noexcept { return invalid_.size() > 1; }

  // One slip anywhere.
  void SearchOne() {
    ForEachEdit(chars_, [&](const Edit& edit) {
      ++result_.tried;
      if (const auto plain = Try(edit)) Consider(*plain, {edit});
      return true;
    });
  }

  // One slip in each of two garbled runs, each found on its own (a change
  // or a swap that makes its run text and leaves the other alone), then
  // tried together.
  void SearchTwo(const ByteRange& first, const ByteRange& second) {
    if (!invalid_.empty()) return;
    std::array<std::vector<Edit>, 2> fixes;
    const std::array<ByteRange, 2> runs = {first, second};
    for (std::size_t r = 0; r < 2; ++r) {
      const auto [run_begin, run_end] = BlocksOfRun(runs.at(r));
      const auto [other_begin, other_end] = BlocksOfRun(runs.at(1 - r));
      ForEachEdit(chars_, [&](const Edit& edit) {
        if (edit.kind != Edit::Kind::kChange && edit.kind != Edit::Kind::kSwap) return true;
        ++result_.tried;
        const Span span = SpanOf(edit, same_.bytes.size());
        if (span.from < other_end && other_begin < span.to) return true;
        // Every block of the run reads once the edit's blocks are made
        // again: those it does not reach must read already.
        for (std::size_t k = run_begin; k < run_end; ++k) {
          if ((k < span.from || k >= span.to) && !same_.reads[k]) return true;
        }
        if (span.to <= run_begin || span.from >= run_end) return true;
        if (Recompute(edit, span, same_)) fixes.at(r).push_back(edit);
        return fixes.at(r).size() < kMostFixes;
      });
    }
    for (const Edit& a : fixes[0]) {
      for (const Edit& b : fixes[1]) {
        ++result_.tried;
        const std::string mended = Applied(Applied(chars_, a), b);
        Decrypted d = Made(cipher_, [&](std::size_t i) { return SextetOf(mended[i]); }, mended.size());
        if (d.first_bad == d.blocks) Consider(d.plain.view(), {a, b});
      }
    }
  }

  MendSearch Take() && { return std::move(result_); }

 private:
  // Each run's fixes are few (a block of random bytes reads as text about
  // once in 10^5); this bounds the pairs whatever the record holds.
  static constexpr std::size_t kMostFixes = 64;

  // Plaintext blocks [from, to) are the ones an edit's bytes reach.
  struct Span {
    std::size_t lo = 0;  // the edited bytes [lo, hi)
    std::size_t hi = 0;
    std::size_t from = 0;
    std::size_t to = 0;
  };

  // The text whose bytes the edited text's match after the edit.
  [[nodiscard]] const Decrypted& After(const Edit& edit) const noexcept {
    if (edit.kind == Edit::Kind::kDelete) return shorter_;
    if (edit.kind == Edit::Kind::kInsert) return longer_;
    return same_;
  }

  [[nodiscard]] std::size_t EditedSize(const Edit& edit) const noexcept {
    if (edit.kind == Edit::Kind::kDelete) return chars_.size() - 1;
    if (edit.kind == Edit::Kind::kInsert) return chars_.size() + 1;
    return chars_.size();
  }

  static std::pair<std::size_t, std::size_t> BlocksOfRun(const ByteRange& run) {
    return {run.begin / kBlock, (run.end + kBlock - 1) / kBlock};
  }

  // Bytes [lo, hi) of the edited text differ from those of the text it is
  // compared with; block k reads bytes [16k, 16k + 32).
  static Span SpanOf(const Edit& edit, std::size_t length) {
    Span span;
    const std::size_t last = edit.kind == Edit::Kind::kSwap ? edit.at + 1 : edit.at;
    span.lo = std::min(length, 3 * (edit.at / 4));
    span.hi = std::min(length, 3 * ((last / 4) + 1));
    const std::size_t blocks = BlocksOf(length);
    span.from = std::min(blocks, span.lo >= 2 * kBlock ? ((span.lo - (2 * kBlock)) / kBlock) + 1 : 0);
    span.to = std::clamp((span.hi + kBlock - 1) / kBlock, span.from, blocks);
    return span;
  }

  // The edited text's bytes into bytes_ (before the edit as same_'s, after
  // it as `after`'s), and its blocks [from, to) into plain_: whether they
  // all read as text.
  bool Recompute(const Edit& edit, const Span& span, const Decrypted& after) {
    const std::size_t length = after.bytes.size();
    Copy(bytes_.data(), same_.bytes.data(), span.lo);
    const std::size_t n = EditedSize(edit);
    const std::uint8_t with = SextetOf(edit.with);
    const auto sextet = [&](std::size_t i) { return EditedSextet(v_, edit, with, i); };
    for (std::size_t g = span.lo / 3; 3 * g < span.hi; ++g) DecodeGroup(sextet, n, g, bytes_.data(), length);
    Copy(bytes_.data() + span.hi, after.bytes.data() + span.hi, length - span.hi);
    cipher_.DecryptBlocks(bytes_.data(), length, span.from, span.to, plain_.data());
    for (std::size_t k = span.from; k < span.to; ++k) {
      if (!BlockReads(std::string_view(plain_.data(), length - kIV), k)) return false;
    }
    return true;
  }

  // The result of `edit`, when every block of it reads as text.
  std::optional<std::string_view> Try(const Edit& edit) {
    // A character outside the alphabet must be the one mended.
    const bool in_place_or_out = edit.kind == Edit::Kind::kChange || edit.kind == Edit::Kind::kDelete;
    if (!invalid_.empty() && (!in_place_or_out || edit.at != invalid_[0])) return std::nullopt;
    const Decrypted& after = After(edit);
    const std::size_t length = after.bytes.size();
    const std::size_t n = EditedSize(edit);
    if (n % 4 == 1 || length <= kIV) return std::nullopt;  // a cut, or no mnemonic
    const Span span = SpanOf(edit, length);
    // The blocks it takes unchanged must be text: most tries end here.
    if (same_.first_bad < span.from || after.last_bad_end > span.to) return std::nullopt;
    if (!Recompute(edit, span, after)) return std::nullopt;
    Copy(plain_.data(), same_.plain.data(), span.from * kBlock);
    const std::size_t plain = length - kIV;
    if (span.to * kBlock < plain) {
      Copy(plain_.data() + (span.to * kBlock), after.plain.data() + (span.to * kBlock), plain - (span.to * kBlock));
    }
    return std::string_view(plain_.data(), plain);
  }

  void Consider(std::string_view plain, std::vector<Edit> edits) {
    std::string mended(chars_);
    for (const Edit& edit : edits) mended = Applied(mended, edit);
    if (!whole_(plain, mended)) return;
    for (const utils::Secret& seen : seen_) {
      if (seen == plain) return;  // several edits, the same mnemonic: one mend
    }
    utils::Secret copy(plain.size());
    copy.append(plain);
    seen_.push_back(std::move(copy));
    ++result_.found;
    if (result_.found == 1) {
      utils::Secret mnemonic(plain.size());
      mnemonic.append(plain);
      result_.mend = Mend{std::move(edits), std::move(mnemonic), std::move(mended)};
    } else {
      result_.mend.reset();
    }
  }

  std::string_view chars_;
  const utils::BlockCipher& cipher_;
  const WholeTest& whole_;
  std::vector<std::uint8_t> v_;
  std::vector<std::size_t> invalid_;
  Decrypted same_;
  Decrypted shorter_;  // less the first character: what follows a deletion
  Decrypted longer_;   // with one more first: what follows an insertion
  utils::Secret bytes_;
  utils::Secret plain_;
  std::vector<utils::Secret> seen_;
  MendSearch result_;
};

std::string Character(std::size_t at) { return "character " + std::to_string(at); }

std::string QuotedChar(char c) { return Quoted(std::string_view(&c, 1)); }

}  // namespace

void ForEachEdit(std::string_view chars, const std::function<bool(const Edit&)>& visit) {
  const std::size_t n = chars.size();
  for (std::size_t at = 0; at < n; ++at) {
    for (const char with : kAlphabet) {
      if (with != chars[at] && !visit({Edit::Kind::kChange, at, with})) return;
    }
  }
  for (std::size_t at = 0; at <= n; ++at) {
    for (const char with : kAlphabet) {
      // Before a run of `with`, never inside or after it: the same text.
      if ((at == 0 || chars[at - 1] != with) && !visit({Edit::Kind::kInsert, at, with})) return;
    }
  }
  for (std::size_t at = 0; at < n; ++at) {
    if ((at == 0 || chars[at - 1] != chars[at]) && !visit({Edit::Kind::kDelete, at, 0})) return;
  }
  for (std::size_t at = 0; at + 1 < n; ++at) {
    if (chars[at] != chars[at + 1] && !visit({Edit::Kind::kSwap, at, 0})) return;
  }
}

std::string Applied(std::string_view chars, const Edit& edit) {
  std::string out(chars);
  switch (edit.kind) {
    case Edit::Kind::kChange:
      out[edit.at] = edit.with;
      break;
    case Edit::Kind::kInsert:
      out.insert(out.begin() + static_cast<std::ptrdiff_t>(edit.at), edit.with);
      break;
    case Edit::Kind::kDelete:
      out.erase(edit.at, 1);
      break;
    case Edit::Kind::kSwap:
      std::swap(out[edit.at], out[edit.at + 1]);
      break;
  }
  return out;
}

Characters SearchedCharacters(std::string_view text) {
  Characters characters;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    if (c == '\n' || c == '\r') continue;
    if (c == '=') break;
    characters.chars.push_back(c);
    characters.at.push_back(at);
  }
  return characters;
}

MendSearch SearchMend(const Characters& characters, const utils::BlockCipher& cipher, const BlockMap& map,
                      const WholeTest& whole) {
  Searcher searcher(characters, cipher, whole);
  if (searcher.Hopeless()) return std::move(searcher).Take();
  searcher.SearchOne();
  if (map.readable == Readable::kDamaged && map.garbled.size() == 2) {
    MendSearch one = std::move(searcher).Take();
    if (one.found > 0) return one;
    Searcher pairs(characters, cipher, whole);
    pairs.SearchTwo(map.garbled[0], map.garbled[1]);
    MendSearch two = std::move(pairs).Take();
    two.tried += one.tried;
    return two;
  }
  return std::move(searcher).Take();
}

std::string DescribeEdits(const std::vector<Edit>& edits, const Characters& characters, std::size_t offset) {
  const auto place = [&](std::size_t at) { return offset + characters.at[at] + 1; };
  const bool one = edits.size() == 1;
  std::string said;
  for (const Edit& edit : edits) {
    if (!said.empty()) said += ", and ";
    switch (edit.kind) {
      case Edit::Kind::kChange:
        said += Character(place(edit.at)) + " is " + QuotedChar(characters.chars[edit.at]) + " in the record" +
                (one ? "; with " + QuotedChar(edit.with) + " there it opens whole"
                     : ", where " + QuotedChar(edit.with) + " belongs");
        break;
      case Edit::Kind::kInsert:
        said += edit.at == 0 ? "a character is missing before character " + std::to_string(place(0))
                             : "a character is missing after " + Character(place(edit.at - 1));
        said += ": " + QuotedChar(edit.with);
        if (one) said += "; with it there the record opens whole";
        break;
      case Edit::Kind::kDelete:
        said += Character(place(edit.at)) + " is one too many";
        if (one) said += "; without it the record opens whole";
        break;
      case Edit::Kind::kSwap:
        said += "characters " + std::to_string(place(edit.at)) + " and " + std::to_string(place(edit.at + 1)) +
                " are swapped";
        if (one) said += "; swapped back, the record opens whole";
        break;
    }
  }
  if (!one) said += "; with both mended the record opens whole";
  return said;
}

}  // namespace getmnem

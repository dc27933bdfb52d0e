// Fuzz target for DecryptString. Beyond "no crash", it checks properties
// that catch wrong answers:
//  - the result agrees with a plain, separate reading of the text format
//    (length of the plaintext, which error, and when);
//  - a CR or LF inserted anywhere changes nothing;
//  - anything appended after a padded group changes nothing;
//  - the text cut at a group boundary gives a prefix of the plaintext, or
//    "ciphertext too short";
//  - a plaintext encrypted here (Nettle's cfb_encrypt and the small encoder
//    below) decrypts back to itself.
//
// Input: one byte choosing the key length (16, 24, 32 or any length up to
// 63), the key, two bytes steering the variations, then the text.
#include <nettle/aes.h>
#include <nettle/cfb.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "utils/algorithm_utils.h"
#include "utils/base64_utils.h"

namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

struct Reading {
  std::string bytes;
  bool padded = false;               // decoding ended at a correctly padded group
  std::optional<std::size_t> fault;  // index in the text of the first character not used
  bool inside_group = false;         // the text ends inside a group of good characters
};

// The text format read the slow, obvious way: drop line breaks, then take
// groups of four until one is not a full or correctly padded group.
Reading ReadFormat(std::string_view text) {
  std::string chars;
  std::vector<std::size_t> where;  // index in the text of each character kept
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n' && text[i] != '\r') {
      chars += text[i];
      where.push_back(i);
    }
  }
  Reading r;
  auto value = [](char c) { return kAlphabet.find(c); };
  std::size_t i = 0;
  for (; i + 4 <= chars.size(); i += 4) {
    const std::string_view g = std::string_view(chars).substr(i, 4);
    const bool a = value(g[0]) != std::string_view::npos;
    const bool b = value(g[1]) != std::string_view::npos;
    const bool c = value(g[2]) != std::string_view::npos;
    const bool d = value(g[3]) != std::string_view::npos;
    if (!a || !b) {
      r.fault = where[i + (a ? 1 : 0)];
      return r;
    }
    const std::size_t v0 = value(g[0]);
    const std::size_t v1 = value(g[1]);
    const std::size_t v2 = c ? value(g[2]) : 0;
    const std::size_t v3 = d ? value(g[3]) : 0;
    const std::size_t bits = (v0 << 18U) | (v1 << 12U) | (v2 << 6U) | v3;
    if (c && d) {
      r.bytes += static_cast<char>(bits / 65536);
      r.bytes += static_cast<char>(bits / 256 % 256);
      r.bytes += static_cast<char>(bits % 256);
    } else if (g[2] == '=' && g[3] == '=') {
      r.bytes += static_cast<char>(bits / 65536);
      r.padded = true;
      break;
    } else if (c && g[3] == '=') {
      r.bytes += static_cast<char>(bits / 65536);
      r.bytes += static_cast<char>(bits / 256 % 256);
      r.padded = true;
      break;
    } else {
      // The first character of the group outside the alphabet ('=' too).
      for (std::size_t k = 0; k < 4; ++k) {
        if (value(g[k]) == std::string_view::npos) {
          r.fault = where[i + k];
          break;
        }
      }
      return r;
    }
  }
  if (!r.padded && i < chars.size()) {
    // The text ends inside a group: a character of it outside the alphabet
    // and padding is to blame, else the group is cut short.
    r.fault = where[i];
    r.inside_group = true;
    for (std::size_t k = i; k < chars.size(); ++k) {
      if (value(chars[k]) == std::string_view::npos && chars[k] != '=') {
        r.fault = where[k];
        r.inside_group = false;
        break;
      }
    }
  }
  return r;
}

// Padded URL-safe base64, written separately from anything under test.
std::string Encode(std::string_view bytes) {
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
    std::uint32_t v = 0;
    for (std::size_t j = 0; j < 3; ++j) {
      v = v << 8U | (j < n ? static_cast<std::uint8_t>(bytes[i + j]) : 0U);
    }
    for (std::size_t j = 0; j < 4; ++j) {
      out += j <= n ? kAlphabet[(v >> (18 - 6 * j)) & 63U] : '=';
    }
  }
  return out;
}

template <typename Ctx, void (*SetKey)(Ctx*, const std::uint8_t*),
          void (*Encrypt)(const Ctx*, std::size_t, std::uint8_t*, const std::uint8_t*)>
std::string CFBEncrypt(std::span<const std::byte> key, std::array<std::uint8_t, 16> iv,
                       std::string_view plaintext) {
  Ctx ctx{};
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): Nettle takes uint8_t
  SetKey(&ctx, reinterpret_cast<const std::uint8_t*>(key.data()));
  std::string out(plaintext);
  auto* data = reinterpret_cast<std::uint8_t*>(out.data());  // NOLINT(cppcoreguidelines-pro-type-reinterpret-cast)
  cfb_encrypt(
      &ctx,
      [](const void* c, std::size_t length, std::uint8_t* dst, const std::uint8_t* src) {
        Encrypt(static_cast<const Ctx*>(c), length, dst, src);
      },
      16, iv.data(), out.size(), data, data);
  return out;
}

// IV || ciphertext of `plaintext`, as a text.
std::string Seal(std::span<const std::byte> key, const std::array<std::uint8_t, 16>& iv,
                 std::string_view plaintext) {
  std::string sealed(iv.begin(), iv.end());
  switch (key.size()) {
    case 16:
      sealed += CFBEncrypt<aes128_ctx, aes128_set_encrypt_key, aes128_encrypt>(key, iv, plaintext);
      break;
    case 24:
      sealed += CFBEncrypt<aes192_ctx, aes192_set_encrypt_key, aes192_encrypt>(key, iv, plaintext);
      break;
    default:
      sealed += CFBEncrypt<aes256_ctx, aes256_set_encrypt_key, aes256_encrypt>(key, iv, plaintext);
      break;
  }
  return Encode(sealed);
}

using Result = std::expected<utils::Secret, std::string>;

bool Same(const Result& a, const Result& b) {
  if (a.has_value() != b.has_value()) return false;
  return a ? a->view() == b->view() : a.error() == b.error();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): fuzzer bytes as text
  std::string_view input(reinterpret_cast<const char*>(data), size);
  if (input.size() < 3) return 0;

  const auto select = static_cast<std::uint8_t>(input[0]);
  constexpr std::array<std::size_t, 3> kGoodSizes = {16, 24, 32};
  const std::size_t key_size = (select & 3U) < 3 ? kGoodSizes.at(select & 3U) : (select >> 2U);
  const auto steer_a = static_cast<std::uint8_t>(input[1]);
  const auto steer_b = static_cast<std::uint8_t>(input[2]);
  input.remove_prefix(3);

  std::vector<std::byte> key(key_size);
  for (std::size_t i = 0; i < key_size && i < input.size(); ++i) key[i] = static_cast<std::byte>(input[i]);
  input.remove_prefix(std::min(key_size, input.size()));
  const std::string_view text = input;
  const bool good_key = key_size == 16 || key_size == 24 || key_size == 32;

  const Result result = utils::DecryptString(key, text);
  const Reading reading = ReadFormat(text);
  const utils::Base64URLScan scan = utils::ScanBase64URL(text);
  FUZZ_CHECK(scan.fault == reading.fault);
  FUZZ_CHECK(scan.ends_inside_group == reading.inside_group);
  FUZZ_CHECK(scan.decoded == reading.bytes.size());

  if (!good_key) {
    FUZZ_CHECK(!result && result.error().find(std::to_string(key_size)) != std::string::npos);
  } else if (reading.bytes.size() < 16) {
    FUZZ_CHECK(!result && result.error() == "ciphertext too short");
  } else {
    FUZZ_CHECK(result.has_value() && result->size() == reading.bytes.size() - 16);
  }

  // A line break anywhere changes nothing.
  const std::size_t at = steer_a % (text.size() + 1);
  std::string broken;
  broken.reserve(text.size() + 1);
  broken.append(text.substr(0, at));
  broken.push_back((steer_b & 1U) != 0 ? '\r' : '\n');
  broken.append(text.substr(at));
  FUZZ_CHECK(Same(utils::DecryptString(key, broken), result));

  // Nothing after a padded group is read.
  if (reading.padded) {
    const std::string_view tail = text.substr(steer_b % (text.size() + 1));
    std::string extended;
    extended.reserve(text.size() + tail.size() + 4);
    extended.append(text);
    extended.append(tail);
    extended.append("AAAA");
    FUZZ_CHECK(Same(utils::DecryptString(key, extended), result));
  }

  if (!good_key) return 0;

  // Cut at a group boundary: a prefix of the plaintext, or too short.
  std::string chars;
  for (const char c : text) {
    if (c != '\n' && c != '\r') chars += c;
  }
  const std::size_t groups = chars.size() / 4;
  const std::size_t cut_groups = groups == 0 ? 0 : steer_a % (groups + 1);
  const Result cut = utils::DecryptString(key, std::string_view(chars).substr(0, cut_groups * 4));
  if (cut) {
    FUZZ_CHECK(result.has_value() && result->view().starts_with(cut->view()));
  } else {
    FUZZ_CHECK(cut.error() == "ciphertext too short");
  }

  // What is encrypted here decrypts back to itself.
  std::array<std::uint8_t, 16> iv{};
  for (std::size_t i = 0; i < iv.size(); ++i) iv.at(i) = static_cast<std::uint8_t>(steer_a + (i * steer_b));
  const Result round_trip = utils::DecryptString(key, Seal(key, iv, text));
  FUZZ_CHECK(round_trip.has_value() && *round_trip == text);
  return 0;
}

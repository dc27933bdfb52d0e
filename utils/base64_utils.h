// Lenient decoding of padded URL-safe base64 (RFC 4648 section 5).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace utils {

// The most bytes DecodeBase64URLPrefix can write for `text_length` characters
// (a final unpadded group of two or three gives one or two).
constexpr std::size_t Base64URLDecodedBound(std::size_t text_length) noexcept {
  return (text_length + 3) / 4 * 3;
}

// Whether a final group may leave its padding off. The stored format pads,
// and the two-argument form reads it so; RFC 4648 lets a writer leave the
// padding off, and every other form reads such a text whole.
enum class Padding : unsigned char {
  kRequired,  // a final group of two or three characters is a cut
  kOptional,  // it gives its one or two bytes; a lone final character is a cut
};

// The value (0 to 63) of a character of the alphabet, or none.
std::optional<unsigned> Base64URLValue(char c) noexcept;

// The first `count` (1 to 3) bytes of a group of four sextets (values 0 to
// 63), written to `out`: what the decoder writes for each group, for a
// caller that decodes groups of its own making (a search over edits of a
// text).
void DecodeBase64URLGroup(const std::array<std::uint8_t, 4>& sextets, int count, char* out) noexcept;

// What the decoder makes of a text.
struct Base64URLScan {
  std::size_t decoded = 0;  // how many bytes it decodes to
  // The index of the first character it could not use (one outside the
  // alphabet, an '=' out of place, or the first character of a group the
  // text ends inside), or none when every group decoded. What follows a
  // padded group is ignored by the format, and is no fault.
  std::optional<std::size_t> fault;
  // Whether what was dropped from the start of the failed group on holds
  // any character of the alphabet: the data that was lost. False for junk
  // (spaces, NULs, punctuation) after a complete text.
  bool drops_data = false;
  // Whether the text ends inside a group of four that holds nothing but
  // alphabet characters and padding: it looks cut there.
  bool ends_inside_group = false;
  // Where reading stopped: past a padded final group, anything from here
  // on is ignored by the format.
  std::size_t end = 0;
  // Whether `fault` is the first character of its group: the text before
  // it was whole groups, as an unpadded text followed by a remark is.
  bool fault_starts_group = false;
  // Padding::kOptional: the final group had two or three characters and no
  // padding, and gave its bytes.
  bool unpadded = false;
};

// Decodes the longest well-formed prefix of `text` into `out`, which must
// hold Base64URLDecodedBound(text.size()) bytes, and says what it made of
// the text (`decoded`: the bytes it wrote). It never fails; malformed input
// only shortens the result:
//  - Characters go in groups of four ('A'-'Z', 'a'-'z', '0'-'9', '-', '_'),
//    each giving three bytes. Line feeds and carriage returns are skipped
//    wherever they stand, inside a group too.
//  - A final group "xx==" gives one byte and "xxx=" two; bits past those
//    bytes are ignored, whatever they hold. Nothing after such a group is
//    read.
//  - The first group that cannot be decoded whole (a character outside the
//    alphabet, '=' out of place, or the text ends inside it) ends decoding:
//    it and everything after it are dropped, the bytes before it stand.
//  - With Padding::kOptional, a final group of two or three characters
//    without padding gives its one or two bytes, as if padded.
// One pass, linear in the text, no allocation.
Base64URLScan DecodeBase64URLPrefix(std::string_view text, char* out, Padding padding = Padding::kRequired) noexcept;

// The same, found without writing a byte.
Base64URLScan ScanBase64URL(std::string_view text, Padding padding = Padding::kRequired) noexcept;

// The index in `text` of the first character of its group number `group`
// (0 for the first four characters), line breaks skipped as the decoder
// skips them; the size of `text` when it has no such group. Group g
// decodes to bytes 3g to 3g + 2.
std::size_t Base64URLGroupStart(std::string_view text, std::size_t group) noexcept;

}  // namespace utils

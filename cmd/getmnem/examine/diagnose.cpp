/*
 * Turns a base64url scan of an encrypted text into one warning for the operator, or none.
 * WithoutMargin trims a copy's blank margin and reports how much was cut from the front. Diagnose
 * then adds that offset to the positions it names, so they count from what the operator gave.
 */
#include "cmd/getmnem/examine/diagnose.h"

#include <algorithm>

#include "cmd/getmnem/io/output.h"

namespace getmnem {
namespace {

constexpr std::string_view kBlanks = " \t\r\n";

bool AllBlank(std::string_view s) { return s.find_first_not_of(kBlanks) == std::string_view::npos; }

// `where` the text is complete, at its last character `last` (1-based).
std::string Ignored(std::string_view where, std::size_t last, std::size_t characters) {
  return "the encrypted text is complete at " + std::string(where) + " (character " + std::to_string(last) +
         "): the rest of the text (" + std::to_string(characters) + " characters) was ignored";
}

}  // namespace

std::string_view WithoutMargin(std::string_view text, std::size_t& offset) {
  // For all-blank text find_first_not_of gives npos; the min clamps it to the size, so everything
  // is removed and offset equals the length.
  offset = std::min(text.find_first_not_of(kBlanks), text.size());
  text.remove_prefix(offset);
  const std::size_t last = text.find_last_not_of(kBlanks);
  // An empty or all-blank remainder gives npos here, hence an empty view.
  return text.substr(0, last == std::string_view::npos ? 0 : last + 1);
}

std::optional<std::string> Diagnose(std::string_view text, const utils::Base64URLScan& scan, bool rest_ignored,
                                    std::size_t offset) {
  if (!scan.fault) {
    const std::string_view rest = text.substr(std::min(scan.end, text.size()));
    if (AllBlank(rest)) return std::nullopt;
    return Ignored("its padding", offset + scan.end, rest.size());
  }
  const std::size_t at = *scan.fault;
  // The 0-based fault index `at` is also the 1-based number of the last good character: a fault at
  // 40 means character 40 ended the text.
  if (rest_ignored) return Ignored("the end of a group", offset + at, text.size() - at);
  if (scan.ends_inside_group) {
    return "the encrypted text ends inside a group of four characters (from character " +
           std::to_string(offset + at + 1) + "): it looks cut there, and the mnemonic is cut short";
  }
  // Only blanks after a fault that drops no data is no fault at all.
  if (!scan.drops_data && AllBlank(text.substr(at))) return std::nullopt;
  const char blamed = text[at];
  std::string warning = "encrypted text malformed at character " + std::to_string(offset + at + 1) + " (" +
                        Quoted(std::string_view(&blamed, 1)) + ")" +
                        (scan.drops_data ? ": the mnemonic is cut short there" : ": the rest of the text was ignored");
  if (blamed == '+' || blamed == '/') {
    warning += "; the text seems to use the standard base64 alphabet, where stored texts use '-' and '_'";
  }
  return warning;
}

}  // namespace getmnem

/*
 * Scans an encrypted text as URL-safe base64 and turns where decoding stopped short into at most
 * one warning. Diagnose logs that warning, appends it to `notes` and returns the scan unchanged,
 * so the caller decodes from the same scan it was warned about.
 */
#include "cmd/getmnem/diagnose.h"

#include <algorithm>
#include <optional>
#include <string>

#include "cmd/getmnem/output.h"

namespace getmnem {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool AllBlank(std::string_view s) { return std::ranges::all_of(s, IsBlank); }

std::optional<std::string> TextWarning(std::string_view text, const utils::Base64URLScan& scan) {
  if (!scan.fault) {
    // The end is clamped to the text's size so that substr cannot throw; what lies past it is only
    // a fault when it holds more than blanks.
    const std::string_view rest = text.substr(std::min(scan.end, text.size()));
    if (AllBlank(rest)) return std::nullopt;
    return "the encrypted text is complete at its padding (character " + std::to_string(scan.end) +
           "): the rest of the text (" + std::to_string(rest.size()) + " characters) was ignored";
  }
  const std::size_t at = *scan.fault;
  // A text cut inside a group of four is warned about first, whatever character sits at the fault.
  if (scan.ends_inside_group) {
    return "the encrypted text ends inside a group of four characters (from character " + std::to_string(at + 1) +
           "): it looks cut there, and the mnemonic is cut short";
  }
  // A fault that loses no data and is followed only by blanks, such as a trailing line end, gives
  // no warning.
  if (!scan.drops_data && AllBlank(text.substr(at))) return std::nullopt;
  const char blamed = text[at];
  std::string warning = "encrypted text malformed at character " + std::to_string(at + 1) + " (" +
                        Quoted(std::string_view(&blamed, 1)) + ")" +
                        (scan.drops_data ? ": the mnemonic is cut short there" : ": the rest of the text was ignored");
  // '+' and '/' at the fault point to the standard base64 alphabet rather than to damage.
  if (blamed == '+' || blamed == '/') {
    warning += "; the text seems to use the standard base64 alphabet, where stored texts use '-' and '_'";
  }
  return warning;
}

}  // namespace

utils::Base64URLScan Diagnose(std::string_view text, Notes& notes) {
  const utils::Base64URLScan scan = utils::ScanBase64URL(text);
  if (auto warning = TextWarning(text, scan)) notes.push_back(LogWarning(*warning));
  return scan;
}

}  // namespace getmnem

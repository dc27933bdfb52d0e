#include "cmd/getmnem/export/export_line.h"

#include <vector>

#include "cmd/getmnem/examine/phrase.h"
#include "cmd/getmnem/io/text.h"
#include "utils/algorithm_utils.h"
#include "utils/base64_utils.h"

namespace getmnem {
namespace {

constexpr std::string_view kBlanks = " \t";

bool IsStrongSeparator(char c) { return c == '\t' || c == ',' || c == ';'; }

// The fields of `bytes` split at `separator` outside quotes, each as it
// stands in the line (quotes kept).
std::vector<std::string_view> Fields(std::string_view bytes, char separator) {
  std::vector<std::string_view> fields;
  bool quoted = false;
  std::size_t start = 0;
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    const char c = bytes[at];
    if (c == '"') quoted = !quoted;  // "" inside quotes toggles twice: still inside
    if (!quoted && c == separator) {
      fields.push_back(bytes.substr(start, at - start));
      start = at + 1;
    }
  }
  fields.push_back(bytes.substr(start));
  return fields;
}

// The separator of `bytes`: the first tab, comma or semicolon outside
// quotes; else a space, when there is one outside quotes; else none.
std::optional<char> SeparatorOf(std::string_view bytes) {
  bool quoted = false;
  bool space = false;
  for (const char c : bytes) {
    if (c == '"') quoted = !quoted;
    if (quoted) continue;
    if (IsStrongSeparator(c)) return c;
    space = space || c == ' ';
  }
  return space ? std::optional<char>(' ') : std::nullopt;
}

// `field` without the blanks around it and, when it is quoted, without its
// quotes, each "" inside read as one quote.
std::string Unquoted(std::string_view field) {
  const std::size_t from = field.find_first_not_of(kBlanks);
  if (from == std::string_view::npos) return {};
  field = field.substr(from, field.find_last_not_of(kBlanks) - from + 1);
  if (field.size() < 2 || field.front() != '"' || field.back() != '"') return std::string(field);
  std::string out;
  out.reserve(field.size() - 2);
  for (std::size_t at = 1; at + 1 < field.size(); ++at) {
    out.push_back(field[at]);
    if (field[at] == '"' && field[at + 1] == '"' && at + 2 < field.size()) ++at;
  }
  return out;
}

// Whether some piece of `bytes` between blanks and separators could hold a
// record: one that decodes to an IV or more.
bool HoldsAPossibleRecord(std::string_view bytes) {
  std::size_t start = 0;
  for (std::size_t at = 0; at <= bytes.size(); ++at) {
    const bool ends = at == bytes.size() || bytes[at] == ' ' || bytes[at] == '\t' || IsStrongSeparator(bytes[at]) ||
                      bytes[at] == '"';
    if (!ends) continue;
    if (at > start && utils::ScanBase64URL(bytes.substr(start, at - start)).decoded >= utils::kMnemonicIVSize) {
      return true;
    }
    start = at + 1;
  }
  return false;
}

// A mnemonic in the clear where a record should be: three words or more of
// a list, and nothing that could be a record.
bool IsPlainMnemonic(std::string_view bytes) {
  if (HoldsAPossibleRecord(bytes) || !IsText(bytes)) return false;
  return JudgePhrase(bytes).kind != PhraseKind::kNone;
}

bool IsLower(char c) { return c >= 'a' && c <= 'z'; }
bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// One word of a column's name: lower case ("record"), capitalised
// ("Mnemonic") or camelCase ("encryptedMnemonic"), digits only after a
// letter, never all capitals.
bool IsNameWord(std::string_view word) {
  if (word.empty() || !(IsLower(word.front()) || IsUpper(word.front()))) return false;
  bool lower = false;
  for (std::size_t k = 0; k < word.size(); ++k) {
    const char c = word[k];
    if (IsDigit(c)) continue;  // after a letter, as the first is one
    if (!IsLower(c) && !IsUpper(c)) return false;
    // Two capitals in a row make an acronym or all capitals, no name word.
    if (IsUpper(c) && k > 0 && IsUpper(word[k - 1])) return false;
    lower = lower || IsLower(c);
  }
  return lower;
}

}  // namespace

bool IsColumnName(std::string_view field) {
  if (field.empty()) return false;
  std::size_t start = 0;
  for (std::size_t at = 0; at <= field.size(); ++at) {
    const bool joint = at < field.size() && (field[at] == '_' || field[at] == '-' || field[at] == '.' || field[at] == ' ');
    if (at < field.size() && !joint) continue;
    if (!IsNameWord(field.substr(start, at - start))) return false;
    start = at + 1;
  }
  return true;
}

std::optional<Record> ParseLine(const Line& line, bool first) {
  if (line.too_long) return Record{line.number, {}, {}, true, first, false};
  const std::size_t last = line.bytes.find_last_not_of(kBlanks);
  if (last == std::string_view::npos) return std::nullopt;
  const std::string_view bytes = line.bytes.substr(0, last + 1);
  if (bytes.front() == '#') return std::nullopt;
  // Recognised on the whole line, before any field is split, so that no
  // word of it ends up in an id.
  if (IsPlainMnemonic(bytes)) return Record{line.number, {}, {}, false, first, true};
  const std::optional<char> separator = SeparatorOf(bytes.substr(bytes.find_first_not_of(kBlanks)));
  if (!separator) return Record{line.number, {}, Unquoted(bytes), false, first, false};
  const std::vector<std::string_view> fields = Fields(bytes, *separator);
  const std::string_view text = fields.back();
  // The id: every field before the text, as the line has them (one quoted
  // field alone is read without its quotes).
  const std::string_view before = bytes.substr(0, static_cast<std::size_t>(text.data() - bytes.data()) - 1);
  std::string id = fields.size() == 2 ? Unquoted(before) : std::string(before);
  return Record{line.number, std::move(id), Unquoted(text), false, first, false};
}

}  // namespace getmnem

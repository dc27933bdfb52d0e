/*
 * Turns one line of an export into a Record. ParseLine trims trailing blanks, skips empty and
 * comment lines, and splits the last field off as the text. The record only views the line's bytes
 * until Keep copies them.
 */
#include "cmd/getmnem/export_line.h"

namespace getmnem {
namespace {

bool IsSeparator(char c) { return c == '\t' || c == ',' || c == ' '; }

// Where the last byte of `bytes` that is not one of `skip` ends, or 0.
template <typename F>
std::size_t EndWithout(std::string_view bytes, F skip) {
  std::size_t end = bytes.size();
  while (end > 0 && skip(bytes[end - 1])) --end;
  return end;
}

// `field` without one pair of double quotes around it, as CSV writes them.
std::string_view Unquoted(std::string_view field) {
  if (field.size() >= 2 && field.front() == '"' && field.back() == '"') return field.substr(1, field.size() - 2);
  return field;
}

}  // namespace

Record Record::Keep() const {
  // Id and text go into one heap string and are then viewed again from it: id "ab" and text "xyz"
  // give "abxyz", where the id is the first 2 bytes.
  Record kept{line, {}, {}, too_long, first, std::make_unique<const std::string>(std::string(id) + std::string(text))};
  kept.id = std::string_view(*kept.owned).substr(0, id.size());
  kept.text = std::string_view(*kept.owned).substr(id.size());
  return kept;
}

std::optional<Record> ParseLine(const Line& line, bool first) {
  if (line.too_long) return Record{line.number, {}, {}, true, first, {}};
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  const std::string_view bytes = line.bytes.substr(0, EndWithout(line.bytes, blank));
  if (bytes.empty() || bytes.front() == '#') return std::nullopt;
  const std::size_t id_end = EndWithout(bytes, [](char c) { return !IsSeparator(c); });
  // With no separator at all, the whole line is the text and the id is empty.
  if (id_end == 0) return Record{line.number, {}, Unquoted(bytes), false, first, {}};
  // Separators before the text are dropped from the id: "a ,\tTEXT" gives id "a" and text "TEXT".
  const std::string_view id = bytes.substr(0, EndWithout(bytes.substr(0, id_end), IsSeparator));
  return Record{line.number, Unquoted(id), Unquoted(bytes.substr(id_end)), false, first, {}};
}

}  // namespace getmnem

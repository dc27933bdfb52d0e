#include "cmd/getmnem/terminal/terminal_reports.h"

#include <cstddef>

namespace getmnem {
namespace {

// Reads the decimal number at `at`, moving past it; none when there is
// none (or it is absurdly long).
std::optional<unsigned> Number(std::string_view input, std::size_t& at) noexcept {
  unsigned value = 0;
  const std::size_t start = at;
  while (at < input.size() && input[at] >= '0' && input[at] <= '9' && at - start < 6) {
    value = value * 10 + static_cast<unsigned>(input[at] - '0');
    ++at;
  }
  if (at == start) return std::nullopt;
  return value;
}

// The report that starts at `at` (just past ESC [), if it is one of ours;
// `at` is moved past it.
bool Report(std::string_view input, std::size_t& at, TerminalReports& reports) noexcept {
  std::size_t i = at;
  const bool private_mode = i < input.size() && input[i] == '?';
  if (private_mode) ++i;
  const auto first = Number(input, i);
  if (!first || i >= input.size() || input[i] != ';') return false;
  ++i;
  const auto second = Number(input, i);
  if (!second || i >= input.size()) return false;
  if (!private_mode && input[i] == 'R') {
    reports.cursor = CursorPosition{*first, *second};
    at = i + 1;
    return true;
  }
  if (private_mode && *first == 1049 && input.substr(i).starts_with("$y")) {
    reports.alternate_screen = *second == 1 || *second == 3;
    at = i + 2;
    return true;
  }
  return false;
}

}  // namespace

TerminalReports ParseReports(std::string_view input) noexcept {
  TerminalReports reports;
  for (std::size_t at = 0; at < input.size();) {
    if (input.substr(at).starts_with("\x1b[")) {
      std::size_t after = at + 2;
      if (Report(input, after, reports)) {
        at = after;
        continue;
      }
    }
    if (reports.typed_length < reports.typed_bytes.size()) reports.typed_bytes[reports.typed_length++] = input[at];
    ++at;
  }
  return reports;
}

}  // namespace getmnem

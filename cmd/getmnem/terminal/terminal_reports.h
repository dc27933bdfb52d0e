// What a terminal answers when asked where its cursor is (ESC [ 6 n) and
// whether a mode is set (ESC [ ? 1049 $ p): the answers come on its input,
// among whatever the operator typed meanwhile.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace getmnem {

struct CursorPosition {
  unsigned row = 0;
  unsigned column = 0;
  friend bool operator==(const CursorPosition&, const CursorPosition&) = default;
};

struct TerminalReports {
  std::optional<CursorPosition> cursor;  // the last cursor report (ESC [ row ; column R)
  // The report of mode 1049, the alternate screen (ESC [ ? 1049 ; Ps $ y):
  // true when set (Ps 1, or 3 permanently set), false when reset or not
  // recognised, none when the terminal gave none.
  std::optional<bool> alternate_screen;
  // What was typed outside any report, as it came (the first kTypedKept
  // bytes): keys pressed while the reports were awaited.
  static constexpr std::size_t kTypedKept = 64;
  std::array<char, kTypedKept> typed_bytes{};
  std::size_t typed_length = 0;
  [[nodiscard]] std::string_view Typed() const noexcept { return {typed_bytes.data(), typed_length}; }
};

// Reads the reports out of `input`.
TerminalReports ParseReports(std::string_view input) noexcept;

}  // namespace getmnem

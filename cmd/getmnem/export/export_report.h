// An export's report: a line a record on standard output, in input order;
// the tallies of its verdicts; a progress line on a terminal; and one
// summary on standard error.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "cmd/getmnem/examine/outcome.h"
#include "cmd/getmnem/export/export_line.h"

namespace getmnem {

// 1,234,567.
std::string Thousands(std::size_t n);

// An id as a report line gives it, so that it reads back: UTF-8 as it is
// where it is valid and printable; a backslash as \\, a tab, CR and LF as
// \t, \r and \n; every other control character (C1 too) and every byte
// that is no UTF-8 as \xHH, byte by byte.
void AppendId(std::string& out, std::string_view id);

// What a report line says of a record: the outcome of its examination, or
// one of the export's own kinds of line.
enum class LineKind : std::uint8_t {
  kTooLong,        // over the line limit: never examined
  kPlainMnemonic,  // a mnemonic in the clear: never examined, never kept
  kHeader,         // the names of the columns: no record
};
using ReportVerdict = std::variant<Outcome, LineKind>;

// The word a report line gives `verdict` ("whole", "too-long").
std::string_view WordOf(ReportVerdict verdict) noexcept;

class Report {
 public:
  Report();

  // One record's line, in input order: its line number, its id, the
  // verdict's word and what the check says of it.
  void Add(const Record& record, ReportVerdict verdict, std::string_view detail);

  // Hands the lines so far to standard output, once there is a record
  // among them (an export of a header alone is misuse, with no report);
  // false once a write failed.
  bool Flush();

  [[nodiscard]] std::size_t records() const noexcept { return records_; }

  // The summary line; returns the status.
  int Finish();

 private:
  // How many line numbers of each kind the summary names.
  static constexpr std::size_t kNamedLines = 5;

  // What the summary counts of one kind of verdict.
  struct Tally {
    ReportVerdict verdict;
    std::string_view one;   // as the summary names one record of it
    std::string_view many;  // and several
    int status;
    std::size_t count = 0;
    std::array<std::size_t, kNamedLines> lines{};
  };

  // One line on the terminal, redrawn in place, once the run has taken a
  // second.
  void Progress();

  std::string out_;
  std::size_t records_ = 0;
  std::size_t failed_ = 0;
  int error_ = 0;
  std::chrono::steady_clock::time_point started_;
  bool progress_;
  bool shown_ = false;
  std::size_t header_ = 0;  // the line taken for the column names, if any
  std::array<Tally, 10> tallies_;  // every verdict but kHeader, in the summary's order
};

}  // namespace getmnem

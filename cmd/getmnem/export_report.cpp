/*
 * Writes one tab-separated report line per record (line number, id, verdict word, detail) to
 * standard output, buffered in chunks, and tallies each verdict word with its first line numbers.
 * Add feeds the buffer and the tallies and, on a terminal, a progress line on standard error.
 * Finish flushes, erases that progress line and logs a summary; its exit status is the worst
 * status among the failing tallies.
 */
#include "cmd/getmnem/export_report.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstring>

#include "cmd/getmnem/outcome.h"
#include "cmd/getmnem/output.h"
#include "cmd/getmnem/status.h"

namespace getmnem {
namespace {

// What is kept before it is handed to standard output.
constexpr std::size_t kChunk = std::size_t{64} * 1024;

}  // namespace

std::string Thousands(std::size_t n) {
  const std::string digits = std::to_string(n);
  std::string grouped;
  for (std::size_t k = 0; k < digits.size(); ++k) {
    // A comma goes before each digit that has a multiple of three digits after it: 1234567 gives
    // 1,234,567.
    if (k > 0 && (digits.size() - k) % 3 == 0) grouped += ',';
    grouped += digits[k];
  }
  return grouped;
}

Report::Report()
    : started_(std::chrono::steady_clock::now()),
      progress_(isatty(STDERR_FILENO) == 1),
      tallies_{{{"whole", "", StatusOf(Outcome::kWhole, Policy::kCheckOnly)},
                {"opens", "", StatusOf(Outcome::kOpens, Policy::kCheckOnly)},
                {"cut", "cut", StatusOf(Outcome::kCut, Policy::kCheckOnly)},
                {"damaged", "damaged", StatusOf(Outcome::kDamaged, Policy::kCheckOnly)},
                {"not-whole", "not whole", StatusOf(Outcome::kNotWhole, Policy::kCheckOnly)},
                {"too-short", "too short", StatusOf(Outcome::kTooShort, Policy::kCheckOnly)},
                {"too-long", "too long", kExitFailure},
                {"does-not-open", "do not open", StatusOf(Outcome::kDoesNotOpen, Policy::kCheckOnly)}}} {}

void Report::Add(const Record& record, std::string_view word, std::string_view detail) {
  std::array<char, 24> number{};
  auto* const end = std::to_chars(number.data(), number.data() + number.size(), record.line).ptr;
  out_.append(number.data(), end).append(1, '\t');
  AppendPrintable(out_, record.id);
  out_.append(1, '\t').append(word).append(1, '\t').append(detail).append(1, '\n');
  // Header lines are written but count neither as records nor in any tally.
  if (word != "header") {
    ++records_;
    for (Tally& tally : tallies_) {
      if (tally.word != word) continue;
      // Only the first kNamedLines line numbers are kept for the summary, but the count goes on.
      if (tally.count < kNamedLines) tally.lines.at(tally.count) = record.line;
      ++tally.count;
      if (tally.status != kExitOK) ++failed_;
    }
  }
  if (out_.size() >= kChunk) Flush();
  if (progress_ && records_ % 1000 == 0) Progress();
}

bool Report::Flush() {
  // While no record has been counted, nothing is written and the buffer is kept. After a failed
  // write, error_ keeps that error and later output is dropped.
  if (records_ == 0) return true;
  if (!out_.empty() && error_ == 0) error_ = WriteAll(STDOUT_FILENO, out_);
  out_.clear();
  return error_ == 0;
}

int Report::Finish() {
  if (!Flush()) {
    LogError("writing the report", std::strerror(error_));
    return kExitFailure;
  }
  // Erases the progress line, if one was shown, before the summary.
  if (shown_) (void)WriteAll(STDERR_FILENO, "\r\x1b[K");
  int status = kExitOK;
  std::size_t open = 0;
  std::string kinds;
  for (const Tally& tally : tallies_) {
    // Tallies with an OK status only add to the number of records that open whole.
    if (tally.status == kExitOK) {
      open += tally.count;
      continue;
    }
    if (tally.count == 0) continue;
    status = Worse(status, tally.status);
    kinds += "; " + Thousands(tally.count) + " " + std::string(tally.said) + " (line" + (tally.count > 1 ? "s " : " ");
    for (std::size_t k = 0; k < std::min(tally.count, kNamedLines); ++k) {
      kinds += (k > 0 ? ", " : "") + std::to_string(tally.lines.at(k));
    }
    kinds += tally.count > kNamedLines ? ", ...)" : ")";
  }
  LogCheck(status == kExitOK, Thousands(open) + " of " + Thousands(records_) + " records open whole" + kinds);
  return status;
}

void Report::Progress() {
  // Progress appears only after a second has passed since the report began, so short runs leave
  // standard error alone.
  if (std::chrono::steady_clock::now() - started_ < std::chrono::seconds(1)) return;
  shown_ = true;
  (void)WriteAll(STDERR_FILENO, "\rchecked " + Thousands(records_) + " records, " + Thousands(failed_) + " failed");
}

}  // namespace getmnem

/*
 * Builds the report in out_ and hands it to standard output in 64 KiB pieces. Each Add writes one
 * line and counts its verdict in a tally, which keeps the first five line numbers. A header line
 * is written but counted only by its number. Finish flushes what is left, joins the tallies into
 * one summary on standard error and returns the worst status among the kinds seen. On a terminal,
 * a progress line is redrawn every thousand records once a second has passed, and Finish erases
 * it.
 */
#include "cmd/getmnem/export/export_report.h"

#include <unistd.h>
#include <unistr.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>

#include "cmd/getmnem/examine/outcome.h"
#include "cmd/getmnem/io/output.h"
#include "cmd/getmnem/io/status.h"

namespace getmnem {
namespace {

// What is kept before it is handed to standard output.
constexpr std::size_t kChunk = std::size_t{64} * 1024;

}  // namespace

std::string Thousands(std::size_t n) {
  const std::string digits = std::to_string(n);
  std::string grouped;
  for (std::size_t k = 0; k < digits.size(); ++k) {
    // For 1234567 there are seven digits, so commas go before index 1 and index 4, giving
    // "1,234,567".
    if (k > 0 && (digits.size() - k) % 3 == 0) grouped += ',';
    grouped += digits[k];
  }
  return grouped;
}

std::string_view WordOf(ReportVerdict verdict) noexcept {
  if (const auto* outcome = std::get_if<Outcome>(&verdict)) return WordOf(*outcome);
  // Found without std::get, which may throw.
  const LineKind* kind = std::get_if<LineKind>(&verdict);
  // `kind` is null only when the variant holds no value; that case reads as a header.
  switch (kind != nullptr ? *kind : LineKind::kHeader) {
    case LineKind::kTooLong:
      return "too-long";
    case LineKind::kPlainMnemonic:
      return "plain-mnemonic";
    case LineKind::kHeader:
      break;
  }
  return "header";
}

Report::Report()
    : started_(std::chrono::steady_clock::now()),
      progress_(isatty(STDERR_FILENO) == 1),
      tallies_{{{Outcome::kWhole, "", "", StatusOf(Outcome::kWhole, Policy::kCheckOnly)},
                {Outcome::kOpens, "opens to a text that is no phrase", "open to a text that is no phrase",
                 StatusOf(Outcome::kOpens, Policy::kCheckOnly)},
                {Outcome::kMended, "mended", "mended", StatusOf(Outcome::kMended, Policy::kCheckOnly)},
                {Outcome::kCut, "cut", "cut", StatusOf(Outcome::kCut, Policy::kCheckOnly)},
                {Outcome::kDamaged, "damaged", "damaged", StatusOf(Outcome::kDamaged, Policy::kCheckOnly)},
                {Outcome::kNotWhole, "not whole", "not whole", StatusOf(Outcome::kNotWhole, Policy::kCheckOnly)},
                {Outcome::kTooShort, "too short", "too short", StatusOf(Outcome::kTooShort, Policy::kCheckOnly)},
                {LineKind::kTooLong, "too long", "too long", kExitFailure},
                {LineKind::kPlainMnemonic, "plain mnemonic", "plain mnemonics", kExitFailure},
                {Outcome::kDoesNotOpen, "does not open", "do not open", StatusOf(Outcome::kDoesNotOpen, Policy::kCheckOnly)}}} {}

void AppendId(std::string& out, std::string_view id) {
  constexpr std::string_view kHex = "0123456789ABCDEF";
  // Each byte becomes four characters, high nibble first, so 0x1B gives "\x1B".
  const auto hex = [&](unsigned char b) { out.append("\\x").append(1, kHex[b >> 4U]).append(1, kHex[b & 15U]); };
  for (std::size_t at = 0; at < id.size();) {
    const auto byte = static_cast<unsigned char>(id[at]);
    if (byte == '\\') {
      out.append("\\\\");
    } else if (byte == '\t') {
      out.append("\\t");
    } else if (byte == '\r') {
      out.append("\\r");
    } else if (byte == '\n') {
      out.append("\\n");
    } else if (byte < 0x20 || byte == 0x7F) {
      hex(byte);
    } else if (byte < 0x80) {
      out.push_back(id[at]);
    } else {
      // A character of two bytes or more: as it is when it is valid and
      // no C1 control (U+0080 to U+009F), else byte by byte escaped.
      ucs4_t c = 0;
      // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): libunistring works on uint8_t
      const int length = u8_mbtoucr(&c, reinterpret_cast<const std::uint8_t*>(id.data() + at), id.size() - at);
      // Bytes that are not valid UTF-8 are escaped one at a time, and decoding starts again at the
      // next byte. A character of U+0080 to U+009F is a C1 control and is escaped in all of its
      // bytes: "\xC2\x9B" gives "\xC2\x9B" written as text.
      if (length <= 0 || c <= 0x9F) {
        const std::size_t bytes = length > 0 ? static_cast<std::size_t>(length) : 1;
        for (std::size_t k = 0; k < bytes; ++k) hex(static_cast<unsigned char>(id[at + k]));
        at += bytes;
      } else {
        out.append(id.substr(at, static_cast<std::size_t>(length)));
        at += static_cast<std::size_t>(length);
      }
      continue;
    }
    ++at;
  }
}

void Report::Add(const Record& record, ReportVerdict verdict, std::string_view detail) {
  const std::string_view word = WordOf(verdict);
  std::array<char, 24> number{};
  // Twenty-four characters hold any std::size_t in decimal.
  auto* const end = std::to_chars(number.data(), number.data() + number.size(), record.line).ptr;
  out_.append(number.data(), end).append(1, '\t');
  AppendId(out_, record.id);
  out_.append(1, '\t').append(word).append(1, '\t').append(detail).append(1, '\n');
  // A header is written but counted as no record and in no tally.
  if (verdict == ReportVerdict(LineKind::kHeader)) {
    header_ = record.line;
  } else {
    ++records_;
    for (Tally& tally : tallies_) {
      if (tally.verdict != verdict) continue;
      // Only the first kNamedLines numbers are kept; the count goes on past them.
      if (tally.count < kNamedLines) tally.lines.at(tally.count) = record.line;
      ++tally.count;
      // failed_ feeds only the progress line.
      if (tally.status != kExitOK) ++failed_;
    }
  }
  if (out_.size() >= kChunk) Flush();
  if (progress_ && records_ % 1000 == 0) Progress();
}

bool Report::Flush() {
  // Before the first record nothing is written and out_ is kept, so a header alone produces no
  // output.
  if (records_ == 0) return true;
  // After a failed write, later pieces are dropped rather than written, and the first error stays.
  if (!out_.empty() && error_ == 0) error_ = WriteAll(STDOUT_FILENO, out_);
  out_.clear();
  return error_ == 0;
}

int Report::Finish() {
  int status = kExitOK;
  std::size_t whole = 0;
  std::string kinds;
  for (const Tally& tally : tallies_) {
    if (tally.verdict == ReportVerdict(Outcome::kWhole)) whole = tally.count;
    if (tally.one.empty() || tally.count == 0) continue;
    status = Worse(status, tally.status);
    kinds += "; " + Thousands(tally.count) + " " + std::string(tally.count == 1 ? tally.one : tally.many) + " (line" +
             (tally.count > 1 ? "s " : " ");
    for (std::size_t k = 0; k < std::min(tally.count, kNamedLines); ++k) {
      kinds += (k > 0 ? ", " : "") + std::to_string(tally.lines.at(k));
    }
    kinds += tally.count > kNamedLines ? ", ...)" : ")";
  }
  // The report goes out before the summary is written to standard error.
  if (!Flush()) {
    LogError("writing the report", std::strerror(error_));
    // The report is lost; what the records say still counts where it is
    // worse than that.
    return Worse(status, kExitFailure);
  }
  // A CR and an erase to the end of the line clear the progress line before the summary.
  if (shown_) (void)WriteAll(STDERR_FILENO, "\r\x1b[K");
  const std::string header =
      header_ != 0 ? " (line " + std::to_string(header_) + " taken for the column names)" : std::string();
  LogCheck(status == kExitOK, Thousands(whole) + " of " + Thousands(records_) + " records open whole" + header + kinds);
  return status;
}

void Report::Progress() {
  // Runs shorter than a second never draw the progress line.
  if (std::chrono::steady_clock::now() - started_ < std::chrono::seconds(1)) return;
  shown_ = true;
  (void)WriteAll(STDERR_FILENO, "\rchecked " + Thousands(records_) + " records, " + Thousands(failed_) + " failed");
}

}  // namespace getmnem

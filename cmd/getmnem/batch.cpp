#include "cmd/getmnem/batch.h"

#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cmd/getmnem/attempts.h"
#include "cmd/getmnem/deliver.h"
#include "cmd/getmnem/examine.h"
#include "cmd/getmnem/export_line.h"
#include "cmd/getmnem/forms.h"
#include "cmd/getmnem/input.h"
#include "cmd/getmnem/output.h"
#include "cmd/getmnem/status.h"
#include "utils/base64_utils.h"
#include "utils/email_utils.h"
#include "utils/scrub.h"

namespace getmnem {
namespace {

// How much standard input is read at a time.
constexpr std::size_t kChunk = std::size_t{64} * 1024;
// How many line numbers of each kind the summary names.
constexpr std::size_t kNamedLines = 5;

// Reads standard input a line at a time through a Secret (the first line
// of --stdin is a pass phrase). Before each read, which may block, it
// calls `before_read`: the place to hand over what is ready and to clear
// what the work so far spilled.
class LineReader {
 public:
  explicit LineReader(std::function<void()> before_read)
      : before_read_(std::move(before_read)), buffer_(kRecordLineLimit + kChunk) {
    buffer_.resize(buffer_.capacity());
  }

  // The next line, or none at the end of input or when it cannot be read
  // (then `error` is the errno).
  std::optional<Line> Next() {
    if (skipping_) SkipToLineEnd();
    for (;;) {
      const std::string_view pending(buffer_.data() + begin_, end_ - begin_);
      const std::size_t lf = pending.find('\n');
      if (lf <= kRecordLineLimit) {  // npos, no line end yet, is larger
        begin_ += lf + 1;
        return Line{pending.substr(0, lf), ++number_};
      }
      if (lf != std::string_view::npos || pending.size() > kRecordLineLimit) {  // too long: skipped to its end
        begin_ = lf != std::string_view::npos ? begin_ + lf + 1 : end_;
        skipping_ = lf == std::string_view::npos;
        return Line{{}, ++number_, true};
      }
      if (at_end_) {
        if (pending.empty()) return std::nullopt;
        begin_ = end_;
        return Line{pending, ++number_};
      }
      if (!Fill()) return std::nullopt;
    }
  }

  [[nodiscard]] int error() const noexcept { return error_; }
  // Numbers the lines that follow from 1: the pass phrase's line of
  // --stdin is no line of the export.
  void Renumber() noexcept { number_ = 0; }

 private:
  // Moves what is left to the front (wiping where it was) and reads more;
  // false when reading failed.
  bool Fill() {
    const std::size_t left = end_ - begin_;
    std::memmove(buffer_.data(), buffer_.data() + begin_, left);
    explicit_bzero(buffer_.data() + left, end_ - left);
    begin_ = 0;
    end_ = left;
    before_read_();
    for (;;) {
      const ssize_t n = read(STDIN_FILENO, buffer_.data() + end_, buffer_.size() - end_);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        pollfd p{STDIN_FILENO, POLLIN, 0};
        if (poll(&p, 1, -1) >= 0 || errno == EINTR) continue;
      }
      if (n < 0) {
        error_ = errno;
        return false;
      }
      if (n == 0) at_end_ = true;
      end_ += static_cast<std::size_t>(n);
      return true;
    }
  }

  void SkipToLineEnd() {
    for (;;) {
      const std::string_view pending(buffer_.data() + begin_, end_ - begin_);
      if (const std::size_t lf = pending.find('\n'); lf != std::string_view::npos) {
        begin_ += lf + 1;
        skipping_ = false;
        return;
      }
      begin_ = end_;
      if (at_end_ || !Fill()) {
        skipping_ = false;
        return;
      }
    }
  }

  std::function<void()> before_read_;
  utils::Secret buffer_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  std::size_t number_ = 0;
  bool at_end_ = false;
  bool skipping_ = false;
  int error_ = 0;
};

// What the summary counts of one kind of verdict.
struct Tally {
  std::string_view word;
  std::string_view said;  // as the summary names it
  int status;
  std::size_t count = 0;
  std::array<std::size_t, kNamedLines> lines{};
};

// 1,234,567.
std::string Thousands(std::size_t n) {
  const std::string digits = std::to_string(n);
  std::string grouped;
  for (std::size_t k = 0; k < digits.size(); ++k) {
    if (k > 0 && (digits.size() - k) % 3 == 0) grouped += ',';
    grouped += digits[k];
  }
  return grouped;
}

class Report {
 public:
  Report() : started_(std::chrono::steady_clock::now()), progress_(isatty(STDERR_FILENO) == 1) {}

  // One record's line, in input order.
  void Add(const Record& record, std::string_view word, std::string_view detail) {
    std::array<char, 24> number{};
    auto* const end = std::to_chars(number.data(), number.data() + number.size(), record.line).ptr;
    out_.append(number.data(), end).append(1, '\t');
    AppendPrintable(out_, record.id);
    out_.append(1, '\t').append(word).append(1, '\t').append(detail).append(1, '\n');
    if (word != "header") {
      ++records_;
      for (Tally& tally : tallies_) {
        if (tally.word != word) continue;
        if (tally.count < kNamedLines) tally.lines.at(tally.count) = record.line;
        ++tally.count;
        if (tally.status != kExitOK) ++failed_;
      }
    }
    if (out_.size() >= kChunk) Flush();
    if (progress_ && records_ % 1000 == 0) Progress();
  }

  // Hands the lines so far to standard output, once there is a record
  // among them (an export of a header alone is misuse, with no report);
  // false once a write failed.
  bool Flush() {
    if (records_ == 0) return true;
    if (!out_.empty() && error_ == 0) error_ = WriteAll(STDOUT_FILENO, out_);
    out_.clear();
    return error_ == 0;
  }

  [[nodiscard]] std::size_t records() const noexcept { return records_; }

  // The summary line; returns the status.
  int Finish() {
    if (!Flush()) {
      LogError("writing the report", std::strerror(error_));
      return kExitFailure;
    }
    if (shown_) (void)WriteAll(STDERR_FILENO, "\r\x1b[K");
    int status = kExitOK;
    std::size_t open = 0;
    std::string kinds;
    for (const Tally& tally : tallies_) {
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

 private:
  // One line on the terminal, redrawn in place, once the run has taken a
  // second.
  void Progress() {
    if (std::chrono::steady_clock::now() - started_ < std::chrono::seconds(1)) return;
    shown_ = true;
    (void)WriteAll(STDERR_FILENO, "\rchecked " + Thousands(records_) + " records, " + Thousands(failed_) + " failed");
  }

  std::string out_;
  std::size_t records_ = 0;
  std::size_t failed_ = 0;
  int error_ = 0;
  std::chrono::steady_clock::time_point started_;
  bool progress_;
  bool shown_ = false;
  std::array<Tally, 8> tallies_{{{"whole", "", kExitOK},
                                 {"opens", "", kExitOK},
                                 {"cut", "cut", kExitFailure},
                                 {"damaged", "damaged", kExitFailure},
                                 {"not-whole", "not whole", kExitFailure},
                                 {"too-short", "too short", kExitFailure},
                                 {"too-long", "too long", kExitFailure},
                                 {"does-not-open", "do not open", kExitNotOpened}}};
};

// A copy of the export's key for one examination, which takes its key.
utils::Secret CopyOf(const utils::Secret& key) {
  utils::Secret copy(key.size());
  copy.append(key.view());
  return copy;
}

// Checks `record` under `key`, into `report`.
void CheckRecord(const Record& record, const utils::Secret& key, Report& report) {
  if (record.too_long) {
    report.Add(record, "too-long", "the line holds more than " + Thousands(kRecordLineLimit) + " bytes");
    return;
  }
  const Decoded decoded = Decode(record.text, false);
  if (decoded.TooShort() && record.first) {
    report.Add(record, "header", "a first line that holds no record: taken for the names of the columns");
    return;
  }
  const Finding finding = decoded.TooShort() ? TooShort(decoded) : Examine(decoded, CopyOf(key));
  std::string detail = finding.Verdict();
  // What the text says is part of a cut or a short record's line: it says
  // where the text was cut.
  const bool about_text = finding.outcome == Outcome::kCut || finding.outcome == Outcome::kTooShort;
  if (about_text && finding.about_text) detail += "; " + *finding.about_text;
  report.Add(record, WordOf(finding.outcome), detail);
}

// Whether `key` opens `record` at all (any part of it text): the prompt's
// test of a pass phrase.
bool Opens(const Record& record, const utils::Secret& key) {
  const Decoded decoded = Decode(record.text, false);
  if (decoded.TooShort()) return false;
  return Examine(decoded, CopyOf(key)).outcome != Outcome::kDoesNotOpen;
}

// The key of the pass phrase on the first line of standard input.
std::optional<utils::Secret> KeyFromFirstLine(LineReader& lines) {
  const auto first = lines.Next();
  if (!first || first->too_long) return std::nullopt;
  std::string_view pass_phrase = first->bytes;
  if (pass_phrase.ends_with('\r')) pass_phrase.remove_suffix(1);  // a CR LF line end
  utils::Secret key = utils::HashMD5(pass_phrase);
  utils::ForgetSpilledSecrets();
  return key;
}

}  // namespace

int CheckEachLine(PassFrom from, const char* path) {
  if (isatty(STDIN_FILENO) == 1) {
    LogError("", "--check --each-line reads its records from standard input, which is a terminal here; give them "
                 "from a file or a pipe");
    return kExitUsage;
  }
  std::optional<Terminal> terminal;
  std::optional<PromptedKeys> prompted;
  std::optional<utils::Secret> key;
  if (from == PassFrom::kPrompt) {
    terminal.emplace();
    if (!terminal->ok()) return NoTerminal();
    prompted.emplace(*terminal);
  } else if (from == PassFrom::kFile) {
    auto from_file = KeyFromPassFile(path);
    if (!from_file) return from_file.error();
    key = std::move(*from_file);
  }

  Report report;
  LineReader lines([&report] {
    (void)report.Flush();
    utils::ForgetSpilledSecrets();
  });
  if (from == PassFrom::kFirstLine) {
    key = KeyFromFirstLine(lines);
    if (!key) {
      LogError("reading the pass phrase",
               lines.error() != 0 ? std::strerror(lines.error()) : "standard input is empty");
      return kExitUsage;
    }
    lines.Renumber();
  }

  // At the prompt, the records up to the first whose result could tell a
  // wrong pass phrase (32 bytes or more) wait for the key it settles.
  std::vector<Record> waiting;
  const auto settle = [&](bool asks_again) -> std::optional<int> {
    for (;;) {
      auto next = prompted->Next();
      if (!next) return next.error().status ? *next.error().status
                                            : DeliverNothing(Policy::kCheckOnly, Nothing::kNoAttemptOpens,
                                                             next.error().attempts);
      key = std::move(*next);
      // Only the last record waiting can tell; the others are too short to.
      if (!asks_again || Opens(waiting.back(), *key)) break;
    }
    for (const Record& record : waiting) CheckRecord(record, *key, report);
    waiting.clear();
    return std::nullopt;
  };

  bool first = true;
  while (const auto line = lines.Next()) {
    auto record = ParseLine(*line, first);
    if (!record) continue;
    first = false;
    if (key) {
      CheckRecord(*record, *key, report);
      continue;
    }
    const utils::Base64URLScan scan = utils::ScanBase64URL(record->text);
    const bool tells = !record->too_long && scan.decoded >= utils::kMnemonicIVSize + (2 * kBlockSize);
    waiting.push_back(record->Keep());
    if (tells) {
      if (const auto failed = settle(true)) return *failed;
    }
  }
  if (lines.error() != 0) {
    LogError("reading the records", std::strerror(lines.error()));
    return kExitUsage;
  }
  if (!waiting.empty()) {
    if (const auto failed = settle(false)) return *failed;
  }
  if (report.records() == 0) {
    LogError("reading the records", "standard input holds no record");
    return kExitUsage;
  }
  return report.Finish();
}

}  // namespace getmnem

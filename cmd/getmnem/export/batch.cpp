#include "cmd/getmnem/export/batch.h"

#include <unistd.h>

#include <cstring>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "cmd/getmnem/examine/examine.h"
#include "cmd/getmnem/export/export_key.h"
#include "cmd/getmnem/export/export_line.h"
#include "cmd/getmnem/export/export_lines.h"
#include "cmd/getmnem/export/export_report.h"
#include "cmd/getmnem/forms/forms.h"
#include "cmd/getmnem/io/output.h"
#include "cmd/getmnem/io/settings.h"
#include "cmd/getmnem/io/status.h"
#include "cmd/getmnem/search/pass_slips.h"
#include "utils/email_utils.h"
#include "utils/scrub.h"

namespace getmnem {
namespace {

// The given pass phrase, kept only until the first record that can tell
// whether it is right: when that one does not open, the pass phrases a
// slip from it are tried on it, and the first that opens it is named,
// never shown. Then it goes, before the rest of the export is waited for.
struct KeyEvidence {
  std::optional<utils::Secret> pass_phrase;
  PassSource source = PassSource::kLine;

  void Told(const Decoded& record, const Finding& finding) {
    if (!pass_phrase) return;
    if (finding.outcome == Outcome::kDoesNotOpen && RunSettings().mend) {
      if (const auto slip = FindPassSlip(record, std::move(*pass_phrase), source)) {
        LogWarning(slip->said + "; check the pass phrase");
      }
    }
    pass_phrase.reset();
  }
};

// Checks `record` under `key`, into `report` and `evidence`; `examined`,
// when given, is what examining it under that key found already.
void CheckRecord(const Record& record, const utils::Secret& key, Report& report, KeyEvidence& evidence,
                 const Finding* examined = nullptr) {
  if (record.too_long) {
    report.Add(record, LineKind::kTooLong, "the line holds more than " + Thousands(kRecordLineLimit) + " bytes");
    return;
  }
  if (record.plain) {
    report.Add(record, LineKind::kPlainMnemonic, "a plain mnemonic, not a record: keep the export's encrypted texts here");
    return;
  }
  const Decoded decoded = Decode(record.text, Reading::kField);
  const Finding made = examined == nullptr ? ExamineUnderCopy(decoded, key, Mending::kDamagedOnly) : Finding{};
  const Finding& finding = examined != nullptr ? *examined : made;
  // A first line whose text is a column's name and opens nothing is the
  // export's header; any other first line is a record like the rest.
  if (record.first && IsColumnName(record.text) &&
      (finding.outcome == Outcome::kTooShort || finding.outcome == Outcome::kDoesNotOpen)) {
    report.Add(record, LineKind::kHeader, "the names of the columns");
    return;
  }
  if (CanTell(decoded.decoded.scan.decoded)) evidence.Told(decoded, finding);
  std::string detail = finding.Verdict();
  // What the text says is part of a cut or a short record's line: it says
  // where the text was cut; a damaged one's says where to look.
  const bool about_text = finding.outcome == Outcome::kCut || finding.outcome == Outcome::kTooShort;
  if (about_text && finding.about_text) detail += "; " + *finding.about_text;
  if (finding.outcome == Outcome::kDamaged) detail += "; near characters " + finding.judged.sources;
  report.Add(record, finding.outcome, detail);
}

// The key of the pass phrase on the first line of standard input, or the
// exit status of a first line that gives none (logged).
// The pass phrase on the first line of standard input, or the exit status
// of a first line that gives none (logged).
std::expected<utils::Secret, int> PassFromFirstLine(LineReader& lines) {
  const auto first = lines.Next();
  if (!first) {
    LogError("reading the pass phrase", lines.error() != 0 ? std::strerror(lines.error()) : "standard input is empty");
    return std::unexpected(kExitUsage);
  }
  if (first->too_long) {
    LogError("reading the pass phrase", "its line, the first of standard input, holds more than " +
                                            Thousands(kRecordLineLimit) + " bytes");
    return std::unexpected(kExitUsage);
  }
  utils::Secret pass_phrase(first->bytes.size());
  pass_phrase.append(first->bytes);
  return pass_phrase;
}

}  // namespace

int CheckEachLine(PassFrom from, const char* path) {
  if (isatty(STDIN_FILENO) == 1) {
    LogError("", "--check --each-line reads its records from standard input, which is a terminal here; give them "
                 "from a file or a pipe");
    return kExitUsage;
  }
  std::optional<Terminal> terminal;
  std::optional<PromptedExportKey> prompted;
  std::optional<utils::Secret> key;
  KeyEvidence evidence;
  if (from == PassFrom::kPrompt) {
    terminal.emplace();
    if (!terminal->ok()) return NoTerminal();
    prompted.emplace(*terminal);
  } else if (from == PassFrom::kFile) {
    auto from_file = PassPhraseFromFile(path);
    if (!from_file) return from_file.error();
    key = utils::HashMD5(from_file->view());
    utils::ForgetSpilledSecrets();
    evidence.pass_phrase = std::move(*from_file);
    evidence.source = PassSource::kFile;
  }

  Report report;
  LineReader lines([&report] {
    (void)report.Flush();
    utils::ForgetSpilledSecrets();
  });
  if (from == PassFrom::kFirstLine) {
    auto from_line = PassFromFirstLine(lines);
    if (!from_line) return from_line.error();
    key = utils::HashMD5(from_line->view());
    utils::ForgetSpilledSecrets();
    evidence.pass_phrase = std::move(*from_line);
    lines.Renumber();
  }

  const CheckOne check = [&report, &evidence](const Record& record, const utils::Secret& with,
                                               const Finding* examined) {
    CheckRecord(record, with, report, evidence, examined);
  };
  bool first = true;
  while (const auto line = lines.Next()) {
    auto record = ParseLine(*line, first);
    if (!record) continue;
    first = false;
    if (key) {
      CheckRecord(*record, *key, report, evidence);
    } else if (const utils::Secret* settled = prompted->key()) {
      CheckRecord(*record, *settled, report, evidence);
    } else if (const auto failed = prompted->Wait(std::move(*record), check)) {
      return *failed;
    }
  }
  if (lines.error() != 0) {
    LogError("reading the records", std::strerror(lines.error()));
    return kExitUsage;
  }
  if (prompted) {
    if (const auto failed = prompted->Finish(check)) return *failed;
  }
  if (report.records() == 0) {
    LogError("reading the records", "standard input holds no record");
    return kExitUsage;
  }
  evidence.pass_phrase.reset();
  return report.Finish();
}

}  // namespace getmnem

/*
 * Checks records read before the pass phrase is settled. Wait keeps each record and settles once
 * 64 records or 1 MiB of ids and texts are waiting; Finish settles whatever is left at the end of
 * input. Settle picks the waiting records that can tell a wrong key and tries keys from keys_
 * until one opens any of them. It then hands every waiting record, with its finding, to `check`
 * and empties the room for the next records.
 */
#include "cmd/getmnem/export/export_key.h"

#include <string>

#include "cmd/getmnem/examine/blocks.h"
#include "cmd/getmnem/examine/examine.h"
#include "cmd/getmnem/forms/deliver.h"
#include "cmd/getmnem/io/output.h"
#include "utils/base64_utils.h"

namespace getmnem {
namespace {

// Whether `finding` shows the key opens its record at all (any part of it text).
bool Opens(const Finding& finding) {
  // Any other outcome counts, a cut or damaged record among them, because the record turned to
  // text under the key.
  return finding.outcome != Outcome::kDoesNotOpen && finding.outcome != Outcome::kTooShort;
}

}  // namespace

std::optional<int> PromptedExportKey::Wait(Record record, const CheckOne& check) {
  waiting_bytes_ += record.id.size() + record.text.size();
  waiting_.push_back(std::move(record));
  // Only the id and text bytes count toward the byte bound, so a room of few long lines also
  // fills.
  if (waiting_.size() >= kMostWaitingRecords || waiting_bytes_ >= kMostWaitingBytes) return Settle(check);
  return std::nullopt;
}

std::optional<int> PromptedExportKey::Finish(const CheckOne& check) {
  if (waiting_.empty()) return std::nullopt;
  return Settle(check);
}

std::optional<int> PromptedExportKey::Settle(const CheckOne& check) {
  std::vector<std::size_t> tellers;  // of waiting_
  for (std::size_t k = 0; k < waiting_.size(); ++k) {
    const Record& record = waiting_[k];
    // A too-long or plain record has no text, and a short result may read as text under a wrong
    // key, so neither can prove a key.
    const bool tells = !record.too_long && !record.plain &&
                       CanTell(utils::ScanBase64URL(record.text, utils::Padding::kOptional).decoded);
    if (tells) tellers.push_back(k);
  }
  // What the records that can tell give under the key tried last, each
  // examined once, as every record of the export is.
  std::vector<std::optional<Finding>> examined(waiting_.size());
  const utils::Secret* settled = nullptr;
  for (;;) {
    auto next = keys_.Next();
    // When keys_ runs out, its own status is returned if it has one, else the status for no
    // attempt opening.
    if (!next) {
      if (const std::optional<int> status = next.error().status) return status;
      return DeliverNoAttemptOpens(Policy::kCheckOnly, next.error().attempts);
    }
    settled = &key_.emplace(std::move(next->key));
    next->pass_phrase.reset();
    // With no record that can tell, the first key is taken as given. The loop stops at the first
    // record that opens, so the records after it get no finding here.
    bool opens = tellers.empty();
    // Findings under a wrong key are wiped, so `check` never sees them.
    for (auto& finding : examined) finding.reset();
    for (const std::size_t k : tellers) {
      const Finding& finding =
          examined[k].emplace(ExamineUnderCopy(Decode(waiting_[k].text, Reading::kField), *settled, Mending::kDamagedOnly));
      if (Opens(finding)) {
        opens = true;
        break;
      }
    }
    if (opens) break;
    std::string lines;
    // The warning names at most five lines, then ", ...".
    for (std::size_t k = 0; k < tellers.size() && k < 5; ++k) {
      lines += (k > 0 ? ", " : "") + std::to_string(waiting_[tellers[k]].line);
    }
    if (tellers.size() > 5) lines += ", ...";
    LogWarning("that pass phrase opens none of the records that can tell (line" +
               std::string(tellers.size() > 1 ? "s " : " ") + lines + ")");
  }
  for (std::size_t k = 0; k < waiting_.size(); ++k) {
    const std::optional<Finding>& finding = examined[k];
    // A record not examined while settling gets a null finding and is examined by `check` itself.
    const Finding* found = finding ? &*finding : nullptr;
    check(waiting_[k], *settled, found);
  }
  waiting_.clear();
  waiting_bytes_ = 0;
  return std::nullopt;
}

}  // namespace getmnem

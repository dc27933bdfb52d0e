#include "cmd/getmnem/export/export_key.h"

#include <algorithm>
#include <string>

#include "cmd/getmnem/examine/blocks.h"
#include "cmd/getmnem/examine/examine.h"
#include "cmd/getmnem/forms/deliver.h"
#include "cmd/getmnem/io/output.h"
#include "utils/base64_utils.h"

namespace getmnem {
namespace {

// Whether `key` opens `record` at all (any part of it text).
bool Opens(const Record& record, const utils::Secret& key) {
  const Outcome outcome = ExamineUnderCopy(Decode(record.text, Reading::kField), key).outcome;
  return outcome != Outcome::kDoesNotOpen && outcome != Outcome::kTooShort;
}

}  // namespace

std::optional<int> PromptedExportKey::Wait(Record record, const CheckOne& check) {
  waiting_bytes_ += record.id.size() + record.text.size();
  waiting_.push_back(std::move(record));
  if (waiting_.size() >= kMostWaitingRecords || waiting_bytes_ >= kMostWaitingBytes) return Settle(check);
  return std::nullopt;
}

std::optional<int> PromptedExportKey::Finish(const CheckOne& check) {
  if (waiting_.empty()) return std::nullopt;
  return Settle(check);
}

std::optional<int> PromptedExportKey::Settle(const CheckOne& check) {
  std::vector<const Record*> tellers;
  for (const Record& record : waiting_) {
    const bool tells = !record.too_long && !record.plain &&
                       CanTell(utils::ScanBase64URL(record.text, utils::Padding::kOptional).decoded);
    if (tells) tellers.push_back(&record);
  }
  for (;;) {
    auto next = keys_.Next();
    if (!next) {
      if (const std::optional<int> status = next.error().status) return status;
      return DeliverNoAttemptOpens(Policy::kCheckOnly, next.error().attempts);
    }
    key_ = std::move(next->key);
    next->pass_phrase.reset();
    if (tellers.empty() || std::ranges::any_of(tellers, [&](const Record* r) { return Opens(*r, *key_); })) break;
    std::string lines;
    for (std::size_t k = 0; k < tellers.size() && k < 5; ++k) lines += (k > 0 ? ", " : "") + std::to_string(tellers[k]->line);
    if (tellers.size() > 5) lines += ", ...";
    LogWarning("that pass phrase opens none of the records that can tell (line" +
               std::string(tellers.size() > 1 ? "s " : " ") + lines + ")");
  }
  for (const Record& record : waiting_) check(record, *key_);
  waiting_.clear();
  waiting_bytes_ = 0;
  return std::nullopt;
}

}  // namespace getmnem

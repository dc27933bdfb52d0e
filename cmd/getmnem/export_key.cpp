#include "cmd/getmnem/export_key.h"

#include "cmd/getmnem/blocks.h"
#include "cmd/getmnem/deliver.h"
#include "cmd/getmnem/examine.h"
#include "utils/base64_utils.h"

namespace getmnem {
namespace {

// Whether `key` opens `record` at all (any part of it text).
bool Opens(const Record& record, const utils::Secret& key) {
  const Decoded decoded = Decode(record.text, false);
  if (decoded.TooShort()) return false;
  utils::Secret copy(key.size());
  copy.append(key.view());
  return Examine(decoded, std::move(copy)).outcome != Outcome::kDoesNotOpen;
}

}  // namespace

std::optional<int> PromptedExportKey::Wait(const Record& record, const CheckOne& check) {
  // A result of two blocks or more can tell a wrong pass phrase: one
  // random block reads as text now and then, two neighbouring ones hardly
  // ever.
  const bool tells = !record.too_long &&
                     utils::ScanBase64URL(record.text).decoded >= utils::kMnemonicIVSize + (2 * kBlockSize);
  waiting_bytes_ += record.id.size() + record.text.size();
  waiting_.push_back(record);
  if (tells) return Settle(true, check);
  if (waiting_.size() >= kMostWaitingRecords || waiting_bytes_ >= kMostWaitingBytes) return Settle(false, check);
  return std::nullopt;
}

std::optional<int> PromptedExportKey::Finish(const CheckOne& check) {
  if (waiting_.empty()) return std::nullopt;
  return Settle(false, check);
}

std::optional<int> PromptedExportKey::Settle(bool asks_again, const CheckOne& check) {
  for (;;) {
    auto next = keys_.Next();
    if (!next) {
      if (const std::optional<int> status = next.error().status) return status;
      return DeliverNothing(Policy::kCheckOnly, Nothing::kNoAttemptOpens, next.error().attempts);
    }
    key_ = std::move(*next);
    // Only the last record waiting can tell; the others are too short to.
    if (!asks_again || Opens(waiting_.back(), *key_)) break;
  }
  for (const Record& record : waiting_) check(record, *key_);
  waiting_.clear();
  waiting_bytes_ = 0;
  return std::nullopt;
}

}  // namespace getmnem

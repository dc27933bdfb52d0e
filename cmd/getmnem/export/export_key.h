// The key of an export whose pass phrase is asked at the prompt: the
// records read before it is settled wait for it, in a room of bounded size,
// so that an export of any length runs in the same memory.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

#include "cmd/getmnem/examine/blocks.h"
#include "cmd/getmnem/examine/examine.h"
#include "cmd/getmnem/export/export_line.h"
#include "cmd/getmnem/forms/attempts.h"
#include "cmd/getmnem/terminal/prompt.h"
#include "utils/algorithm_utils.h"
#include "utils/secret.h"

namespace getmnem {

// At most this many records, or this many bytes of them, wait for the
// pass phrase, which is then asked for.
inline constexpr std::size_t kMostWaitingRecords = 64;
inline constexpr std::size_t kMostWaitingBytes = std::size_t{1} << 20;

// Whether a record that decodes to `decoded` bytes can tell a wrong pass
// phrase from the right one: a result of two blocks or more (one random
// block reads as text now and then, two neighbouring ones hardly ever).
constexpr bool CanTell(std::size_t decoded) noexcept {
  return decoded >= utils::kMnemonicIVSize + (2 * kBlockSize);
}

// What is done with each record once the key is settled: with what the
// settling found of it under that key, when it was examined then (so that
// no record is examined twice).
using CheckOne = std::function<void(const Record&, const utils::Secret&, const Finding* examined)>;

class PromptedExportKey {
 public:
  explicit PromptedExportKey(const Terminal& terminal) noexcept : keys_(terminal) {}

  // The key, once settled.
  [[nodiscard]] const utils::Secret* key() const noexcept { return key_ ? &*key_ : nullptr; }

  // Keeps a copy of `record` until the key is settled, which it is once
  // the room is full: then the pass phrase is asked for, and is right when
  // it opens any record waiting whose result can tell a wrong one (two
  // blocks or more); when none can, it is taken as given. Once settled,
  // `check` gets each record that waited, in order. Returns the exit
  // status when no key could be had.
  std::optional<int> Wait(Record record, const CheckOne& check);

  // At the end of the input: the key for the records still waiting.
  std::optional<int> Finish(const CheckOne& check);

 private:
  std::optional<int> Settle(const CheckOne& check);

  PromptedKeys keys_;
  std::optional<utils::Secret> key_;
  std::vector<Record> waiting_;
  std::size_t waiting_bytes_ = 0;
};

}  // namespace getmnem

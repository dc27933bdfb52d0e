// The prompt forms' keys: a pass phrase asked for on the terminal, up to
// three times.
#pragma once

#include "cmd/getmnem/forms/recover.h"
#include "cmd/getmnem/terminal/prompt.h"

namespace getmnem {

// Asks for the pass phrase on `terminal` at each call, three times at most,
// saying from the second on that the last one gave no readable mnemonic.
class PromptedKeys final : public KeySource {
 public:
  static constexpr int kAttempts = 3;

  explicit PromptedKeys(const Terminal& terminal) noexcept : terminal_(terminal) {}
  std::expected<Attempt, NoKey> Next() override;
  [[nodiscard]] bool Asks() const noexcept override { return true; }
  [[nodiscard]] const Terminal* AskedOn() const noexcept override { return &terminal_; }
  [[nodiscard]] PassSource Source() const noexcept override { return PassSource::kTyped; }
  bool Offer(std::string_view question) override;

 private:
  const Terminal& terminal_;
  int asked_ = 0;
};

}  // namespace getmnem

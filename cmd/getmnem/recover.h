// One recovery: keys from a source, one text: decrypt, judge, hand over.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "cmd/getmnem/prompt.h"
#include "cmd/getmnem/status.h"
#include "utils/secret.h"

namespace getmnem {

// Where the keys to try come from: one given key, or pass phrases typed at
// a prompt (attempts.h).
class KeySource {
 public:
  // Why there is no key: the status of a failure to get one (logged), or
  // none when every attempt is spent.
  struct NoKey {
    std::optional<int> status;
    int attempts = 0;
  };

  KeySource() = default;
  KeySource(const KeySource&) = delete;
  KeySource& operator=(const KeySource&) = delete;
  KeySource(KeySource&&) = delete;
  KeySource& operator=(KeySource&&) = delete;
  virtual ~KeySource() = default;

  // The next key to try.
  virtual std::expected<utils::Secret, NoKey> Next() = 0;
  // Whether a key that opens nothing is followed by another: then a text
  // that no key can open fails before the first.
  [[nodiscard]] virtual bool Asks() const noexcept = 0;
  // The terminal the pass phrases were typed on, with a person before it,
  // where the mnemonic may be shown; none for a key that was given.
  [[nodiscard]] virtual const Terminal* AskedOn() const noexcept { return nullptr; }
};

// One key, given once.
class GivenKey final : public KeySource {
 public:
  // cppcheck-suppress passedByValue ; the key is taken over, not copied
  explicit GivenKey(utils::Secret key) noexcept : key_(std::move(key)) {}
  std::expected<utils::Secret, NoKey> Next() override;
  [[nodiscard]] bool Asks() const noexcept override { return false; }

 private:
  utils::Secret key_;
  bool given_ = false;
};

// Examines `text` under the keys of `keys` until one gives any text (no
// part of the result text is what a wrong pass phrase gives), and hands
// the finding over as `policy` says, onto the terminal the keys were asked
// on when there is one. Returns the exit status.
int Recover(KeySource& keys, std::string_view text, Policy policy);

}  // namespace getmnem

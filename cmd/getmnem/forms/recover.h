// One recovery: keys from a source, one text: decrypt, judge, hand over.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "cmd/getmnem/io/status.h"
#include "cmd/getmnem/search/pass_slips.h"
#include "cmd/getmnem/terminal/prompt.h"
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

  // A key to try, and the pass phrase it was made from, kept (a Secret)
  // only for the search of the pass phrases a slip from it.
  struct Attempt {
    utils::Secret key;
    std::optional<utils::Secret> pass_phrase;
  };

  KeySource() = default;
  KeySource(const KeySource&) = delete;
  KeySource& operator=(const KeySource&) = delete;
  KeySource(KeySource&&) = delete;
  KeySource& operator=(KeySource&&) = delete;
  virtual ~KeySource() = default;

  // The next key to try.
  virtual std::expected<Attempt, NoKey> Next() = 0;
  // Whether a key that opens nothing is followed by another: then a text
  // that no key can open fails before the first.
  [[nodiscard]] virtual bool Asks() const noexcept = 0;
  // The terminal the pass phrases were typed on, with a person before it,
  // where the mnemonic may be shown; none for a key that was given.
  [[nodiscard]] virtual const Terminal* AskedOn() const noexcept { return nullptr; }
  // Where the pass phrases come from, for the words that name a slip.
  [[nodiscard]] virtual PassSource Source() const noexcept = 0;
  // Asks the person at the terminal `question` (ending in "[y/N] "):
  // whether they said yes. A source with no one to ask says no.
  virtual bool Offer(std::string_view /*question*/) { return false; }
};

// One key, given once, with the pass phrase it was made from when a slip
// of it may be sought.
class GivenKey final : public KeySource {
 public:
  // cppcheck-suppress passedByValue ; the key is taken over, not copied
  explicit GivenKey(utils::Secret key, std::optional<utils::Secret> pass_phrase, PassSource source) noexcept
      : key_(std::move(key)), pass_phrase_(std::move(pass_phrase)), source_(source) {}
  // A key alone: no slip of its pass phrase is sought.
  // cppcheck-suppress passedByValue ; the key is taken over, not copied
  explicit GivenKey(utils::Secret key) noexcept : key_(std::move(key)) {}
  std::expected<Attempt, NoKey> Next() override;
  [[nodiscard]] bool Asks() const noexcept override { return false; }
  [[nodiscard]] PassSource Source() const noexcept override { return source_; }

 private:
  utils::Secret key_;
  std::optional<utils::Secret> pass_phrase_;
  PassSource source_ = PassSource::kLine;
  bool given_ = false;
};

// Examines `text` under the keys of `keys` until one gives any text (no
// part of the result text is what a wrong pass phrase gives), and hands
// the finding over as `policy` says, onto the terminal the keys were asked
// on when there is one. Returns the exit status; `outcome`, when given, is
// set to what the finding handed over was.
int Recover(KeySource& keys, std::string_view text, Policy policy, Outcome* outcome = nullptr);

}  // namespace getmnem

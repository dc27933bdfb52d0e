#include "cmd/getmnem/examine/outcome.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "cmd/getmnem/io/status.h"

namespace getmnem {
namespace {

// The status of every outcome in every form, as the man page's EXIT STATUS
// table has them: the two-argument form keeps 0 for all it decrypted;
// the other forms and --check give 1 for what is not whole, 3 for what
// does not open, 4 for what is whole once mended. Every outcome has its
// row: one added without a status fails here.
TEST(StatusOf, GivesTheManPagesTable) {
  struct Row {
    Outcome outcome;
    int two_arguments;
    int strict;
    int check;
  };
  const Row rows[] = {{Outcome::kWhole, 0, 0, 0},       {Outcome::kOpens, 0, 0, 0},     {Outcome::kCut, 0, 1, 1},
                      {Outcome::kDamaged, 0, 1, 1},     {Outcome::kNotWhole, 0, 1, 1},  {Outcome::kDoesNotOpen, 0, 3, 3},
                      {Outcome::kTooShort, 1, 1, 1},    {Outcome::kMended, 0, 4, 4}};
  std::set<Outcome> seen;
  for (const Row& row : rows) {
    const std::string word(WordOf(row.outcome));
    seen.insert(row.outcome);
    EXPECT_EQ(StatusOf(row.outcome, Policy::kKeptForScripts), row.two_arguments) << word;
    EXPECT_EQ(StatusOf(row.outcome, Policy::kStrict), row.strict) << word;
    EXPECT_EQ(StatusOf(row.outcome, Policy::kCheckOnly), row.check) << word;
    // A script may take the result for the mnemonic when it is whole, as
    // it is once mended.
    EXPECT_EQ(IsWholeOutcome(row.outcome), row.strict == kExitOK || row.strict == kExitMended) << word;
  }
  for (auto o = static_cast<std::uint8_t>(Outcome::kWhole); o <= static_cast<std::uint8_t>(Outcome::kMended); ++o) {
    EXPECT_EQ(seen.count(static_cast<Outcome>(o)), 1U) << "no row for outcome " << int{o};
  }
}

// Each outcome has a word of its own, the one an export's report gives it.
TEST(WordOf, NamesEachOutcomeOnce) {
  std::set<std::string_view> words;
  for (auto o = static_cast<std::uint8_t>(Outcome::kWhole); o <= static_cast<std::uint8_t>(Outcome::kMended); ++o) {
    const std::string_view word = WordOf(static_cast<Outcome>(o));
    EXPECT_FALSE(word.empty()) << int{o};
    EXPECT_TRUE(words.insert(word).second) << word;
  }
}

// Where outcomes meet, 3 ranks before 1, 1 before 4, 4 before 0, and
// misuse before all, whichever comes first.
TEST(Worse, RanksThreeOneFourZero) {
  const int order[] = {kExitOK, kExitMended, kExitFailure, kExitNotOpened, kExitUsage};
  for (std::size_t a = 0; a < std::size(order); ++a) {
    for (std::size_t b = 0; b < std::size(order); ++b) {
      const int expected = order[std::max(a, b)];
      EXPECT_EQ(Worse(order[a], order[b]), expected) << order[a] << " and " << order[b];
    }
  }
}

}  // namespace
}  // namespace getmnem

#include "cmd/getmnem/outcome.h"

#include <gtest/gtest.h>

#include <string>

namespace getmnem {
namespace {

// The status of every outcome in every form, as the man page's EXIT STATUS
// table has them: the two-argument form keeps 0 for all it decrypted;
// the other forms and --check give 1 for what is not whole, 3 for what
// does not open.
TEST(StatusOf, GivesTheManPagesTable) {
  struct Row {
    Outcome outcome;
    int two_arguments;
    int strict;
    int check;
  };
  for (const Row& row : {Row{Outcome::kWhole, 0, 0, 0}, Row{Outcome::kOpens, 0, 0, 0}, Row{Outcome::kCut, 0, 1, 1},
                         Row{Outcome::kDamaged, 0, 1, 1}, Row{Outcome::kNotWhole, 0, 1, 1},
                         Row{Outcome::kDoesNotOpen, 0, 3, 3}, Row{Outcome::kTooShort, 1, 1, 1}}) {
    const std::string word(WordOf(row.outcome));
    EXPECT_EQ(StatusOf(row.outcome, Policy::kKeptForScripts), row.two_arguments) << word;
    EXPECT_EQ(StatusOf(row.outcome, Policy::kStrict), row.strict) << word;
    EXPECT_EQ(StatusOf(row.outcome, Policy::kCheckOnly), row.check) << word;
    EXPECT_EQ(IsWholeOutcome(row.outcome), row.strict == 0) << word;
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

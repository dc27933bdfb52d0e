#include "cmd/getmnem/mend.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace getmnem {
namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Every text one slip from `chars`, made the plain way: each change,
// insertion, deletion and neighbour swap, the duplicates and `chars`
// itself left out.
std::set<std::string> OneSlipAway(const std::string& chars) {
  std::set<std::string> texts;
  for (std::size_t at = 0; at <= chars.size(); ++at) {
    for (const char c : kAlphabet) {
      std::string inserted = chars;
      inserted.insert(at, 1, c);
      texts.insert(inserted);
      if (at == chars.size()) continue;
      std::string changed = chars;
      changed[at] = c;
      texts.insert(changed);
    }
    if (at == chars.size()) continue;
    std::string deleted = chars;
    deleted.erase(at, 1);
    texts.insert(deleted);
    if (at + 1 < chars.size()) {
      std::string swapped = chars;
      std::swap(swapped[at], swapped[at + 1]);
      texts.insert(swapped);
    }
  }
  texts.erase(chars);
  return texts;
}

// The search tries each text one slip away exactly once: none is missed
// and none is tried twice, whatever runs of one character the text holds.
TEST(ForEachEdit, VisitsEveryTextOneSlipAwayOnce) {
  for (const std::string chars : {"", "A", "AA", "AB", "AAAB_A", "abba--__", "Zm9vYmFy", "___"}) {
    std::vector<std::string> visited;
    ForEachEdit(chars, [&](const Edit& edit) {
      visited.push_back(Applied(chars, edit));
      return true;
    });
    const std::set<std::string> distinct(visited.begin(), visited.end());
    EXPECT_EQ(distinct.size(), visited.size()) << "a text tried twice, from " << chars;
    EXPECT_EQ(distinct, OneSlipAway(chars)) << chars;
  }
}

TEST(ForEachEdit, StopsWhenAskedTo) {
  int visits = 0;
  ForEachEdit("Zm9vYmFy", [&](const Edit&) { return ++visits < 10; });
  EXPECT_EQ(visits, 10);
}

// The characters searched are those the decoder reads: line breaks left
// out (but counted in the places named), nothing from the padding on.
TEST(SearchedCharacters, SkipLineBreaksAndStopAtThePadding) {
  const Characters c = SearchedCharacters("Zm\r\n9v+Y\nm8=ignored");
  EXPECT_EQ(c.chars, "Zm9v+Ym8");
  EXPECT_EQ(c.at, (std::vector<std::size_t>{0, 1, 4, 5, 6, 7, 9, 10}));
}

// The messages count the text's characters from 1, line breaks included,
// and name the characters of the record, which are not secret.
TEST(DescribeEdits, NamesEachSlipByItsPlace) {
  const Characters c = SearchedCharacters("ab\ncdef");
  struct Row {
    std::vector<Edit> edits;
    std::string said;
  };
  const Row rows[] = {
      {{{Edit::Kind::kChange, 2, 'x'}}, "character 4 is 'c' in the record; with 'x' there it opens whole"},
      {{{Edit::Kind::kInsert, 2, 'x'}}, "a character is missing after character 2: 'x'; with it there the record opens whole"},
      {{{Edit::Kind::kInsert, 0, 'x'}}, "a character is missing before character 1: 'x'; with it there the record opens whole"},
      {{{Edit::Kind::kDelete, 5, 0}}, "character 7 is one too many; without it the record opens whole"},
      {{{Edit::Kind::kSwap, 1, 0}}, "characters 2 and 4 are swapped; swapped back, the record opens whole"},
      {{{Edit::Kind::kChange, 0, 'x'}, {Edit::Kind::kSwap, 3, 0}},
       "character 1 is 'a' in the record, where 'x' belongs, and characters 5 and 6 are swapped; with both mended "
       "the record opens whole"},
  };
  for (const Row& row : rows) EXPECT_EQ(DescribeEdits(row.edits, c, 0), row.said);
  EXPECT_EQ(DescribeEdits({{Edit::Kind::kDelete, 0, 0}}, c, 3), "character 4 is one too many; without it the record opens whole");
}

}  // namespace
}  // namespace getmnem

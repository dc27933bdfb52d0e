#include "cmd/getmnem/search/pass_slips.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "tests/fixtures/searches.h"
#include "utils/email_utils.h"

namespace getmnem {
namespace {

struct Visited {
  std::vector<std::string> said;
  std::vector<std::string> variants;
};

Visited Visit(std::string_view pass_phrase, PassSource source = PassSource::kLine) {
  Visited v;
  ForEachPassVariant(pass_phrase, [&](const PassVariant& kind, std::string_view variant) {
    v.said.push_back(Said(kind, source));
    v.variants.emplace_back(variant);
    return true;
  });
  return v;
}

// Each variant is tried once, never the pass phrase itself.
TEST(ForEachPassVariant, TriesEachVariantOnce) {
  for (const std::string_view pass : {"correct horse battery staple!!", "aab", "Ab", " x ", "\xEF\xBB\xBFpass"}) {
    const Visited v = Visit(pass);
    const std::set<std::string> distinct(v.variants.begin(), v.variants.end());
    EXPECT_EQ(distinct.size(), v.variants.size()) << pass;
    EXPECT_EQ(distinct.count(std::string(pass)), 0U) << pass;
  }
}

// The variants are those a plain enumerator lists (tests/fixtures/
// make_searches.py), in the same order and each named as it names it:
// blanks that are CRs, a '~' lost or added, compatibility characters kept
// by NFC, a byte-order mark and letters whose case turns.
TEST(ForEachPassVariant, ListsWhatAPlainEnumeratorLists) {
  using testing_support::kListedVariants;
  using testing_support::kVariedPassPhrases;
  for (std::size_t phrase = 0; phrase < std::size(kVariedPassPhrases); ++phrase) {
    std::vector<std::tuple<PassVariant::Kind, std::size_t, std::string>> want;
    for (const auto& listed : kListedVariants) {
      if (listed.phrase == phrase) want.emplace_back(listed.kind, listed.at, listed.variant);
    }
    std::vector<std::tuple<PassVariant::Kind, std::size_t, std::string>> got;
    ForEachPassVariant(kVariedPassPhrases[phrase], [&](const PassVariant& kind, std::string_view variant) {
      got.emplace_back(kind.kind, kind.at, variant);
      return true;
    });
    ASSERT_EQ(got.size(), want.size()) << "phrase " << phrase;
    for (std::size_t k = 0; k < got.size(); ++k) {
      ASSERT_EQ(got[k], want[k]) << "phrase " << phrase << ", variant " << k << ": " << std::get<2>(want[k]);
    }
  }
}

// A pass phrase that is no UTF-8 has no composed or decomposed form to try;
// its bytes that are no UTF-8 count as a character each.
TEST(ForEachPassVariant, APassPhraseThatIsNoUTF8HasNoNormalForms) {
  const Visited v = Visit("ab\xff");
  for (const std::string& said : v.said) EXPECT_EQ(said.find("form ("), std::string::npos) << said;
  EXPECT_NE(std::ranges::find(v.variants, "ab"), v.variants.end());
  EXPECT_NE(std::ranges::find(v.variants, "a\xff" "b"), v.variants.end());
}

// English ordinals, as a slip's place is named.
TEST(Said, NamesPlacesByTheirOrdinals) {
  const std::pair<std::size_t, std::string_view> ordinals[] = {
      {1, "1st"},   {2, "2nd"},   {3, "3rd"},   {4, "4th"},     {11, "11th"},   {12, "12th"},   {13, "13th"},
      {21, "21st"}, {22, "22nd"}, {23, "23rd"}, {101, "101st"}, {111, "111th"}, {112, "112th"}, {113, "113th"},
  };
  for (const auto& [n, ordinal] : ordinals) {
    EXPECT_EQ(Said({PassVariant::Kind::kDelete, n - 1}, PassSource::kTyped),
              "a pass phrase without its " + std::string(ordinal) + " character opens the record");
  }
}

utils::Secret SecretOf(std::string_view text) {
  utils::Secret secret(text.size());
  secret.append(text);
  return secret;
}

// On records python3 made under a pass phrase one slip from the one given,
// the slip is found and named: a lost '~', a place named by its ordinal,
// CRs at both ends, a result of exactly the shortest length searched, and
// a damaged record whose only readable blocks are its last two, which the
// variant's key opens only once it is mended.
TEST(FindPassSlip, FindsTheSlipOnRealRecords) {
  const std::pair<std::string_view, std::string_view> said[] = {
      {"a lost tilde", "a pass phrase with one character more after the 7th opens the record"},
      {"the 13th changed", "a pass phrase with its 13th character changed opens the record"},
      {"one too many at the 2nd", "a pass phrase without its 2nd character opens the record"},
      {"one too many at the 22nd", "a pass phrase without its 22nd character opens the record"},
      {"a result of 24 bytes", "a pass phrase with one character more after the 16th opens the record"},
      {"a CR at both ends", "a pass phrase without the blanks at its ends opens the record"},
      {"a damaged record of four whole blocks", "a pass phrase with one character more after the 17th opens the record"},
  };
  for (const auto& row : testing_support::kSlippedPassPhrases) {
    SCOPED_TRACE(row.name);
    std::string_view want;
    for (const auto& [name, words] : said) {
      if (name == row.name) want = words;
    }
    ASSERT_FALSE(want.empty());
    const Decoded record = Decode(row.text, Reading::kCopy);
    const auto slip = FindPassSlip(record, SecretOf(row.given), PassSource::kTyped);
    if (!slip) FAIL();
    EXPECT_EQ(slip->said, want);
    EXPECT_EQ(slip->key.view(), utils::HashMD5(row.truth).view());
  }
}

// The whole-phrase slips come first, each named by its kind; the edits
// after, named by their place, never by a character.
TEST(ForEachPassVariant, NamesEachKindByItsPlace) {
  const std::map<std::string, std::string> wanted = {
      {"pass", "a pass phrase without the byte-order mark the pass file starts with opens the record"},
      {"\xEF\xBB\xBFPASS", "a pass phrase with caps lock opens the record"},
      // The mark counts as one character, as a person counts them.
      {"\xEF\xBB\xBF" "apss", "a pass phrase with characters 2 and 3 swapped opens the record"},
      {"\xEF\xBB\xBF" "pas", "a pass phrase without its 4th character opens the record"},
      {"\xEF\xBB\xBF" "paxss", "a pass phrase with one character more after the 3rd opens the record"},
      {"\xEF\xBB\xBF" "pa!s", "a pass phrase with its 4th character changed opens the record"},
  };
  const Visited v = Visit("\xEF\xBB\xBFpass", PassSource::kFile);
  for (const auto& [variant, said] : wanted) {
    std::string got;
    for (std::size_t k = 0; k < v.variants.size(); ++k) {
      if (v.variants[k] == variant) got = v.said[k];
    }
    EXPECT_EQ(got, said) << variant;
  }
  EXPECT_EQ(v.said.front(), wanted.at("pass"));
  const Visited blanks = Visit("  pass\t");
  EXPECT_EQ(blanks.variants.front(), "pass");
  EXPECT_EQ(blanks.said.front(), "a pass phrase without the blanks at its ends opens the record");
  // NFC and NFD: e with a combining acute, and the precomposed one.
  const Visited composed = Visit("caf\xC3\xA9");
  EXPECT_EQ(composed.variants.at(1), "cafe\xCC\x81");
  EXPECT_EQ(composed.said.at(1), "a pass phrase in Unicode's decomposed form (NFD) opens the record");
  const Visited decomposed = Visit("cafe\xCC\x81");
  EXPECT_EQ(decomposed.variants.at(1), "caf\xC3\xA9");
  EXPECT_EQ(decomposed.said.at(1), "a pass phrase in Unicode's composed form (NFC) opens the record");
}

}  // namespace
}  // namespace getmnem

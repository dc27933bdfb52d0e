#include "cmd/getmnem/phrase.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <string_view>

#include "cmd/getmnem/wordlists.h"
#include "tests/fixtures/phrases.h"

using namespace std::string_view_literals;

namespace getmnem {
namespace {

using testing_support::kElectrumSeeds;
using testing_support::kNotWhole;
using testing_support::kWholePhrases;

// The committed lists are the package's, word for word and place for place.
TEST(Wordlists, AreTheOnesPython3MnemonicShips) {
  constexpr std::string_view kDir = "/usr/lib/python3/dist-packages/mnemonic/wordlist/";
  constexpr std::array<std::string_view, wordlists::kLists> kFiles = {
      "english", "japanese", "korean", "spanish", "chinese_simplified", "chinese_traditional", "french", "italian"};
  for (std::size_t l = 0; l < wordlists::kLists; ++l) {
    std::ifstream file(std::string(kDir) + std::string(kFiles.at(l)) + ".txt");
    if (!file) GTEST_SKIP() << "python3-mnemonic is not installed (make test installs it)";
    std::string word;
    std::uint16_t place = 0;
    while (std::getline(file, word)) {
      if (word.empty()) continue;
      EXPECT_EQ(wordlists::WordAt(wordlists::kAll.at(l), place), word) << kFiles.at(l) << " " << place;
      EXPECT_EQ(wordlists::Find(wordlists::kAll.at(l), word), place) << kFiles.at(l) << " " << word;
      ++place;
    }
    EXPECT_EQ(place, wordlists::kWords) << kFiles.at(l);
  }
}

TEST(Wordlists, FindsNoPrefixExtensionOrEmptyWord) {
  const auto& english = wordlists::kAll.at(wordlists::kEnglish);
  for (const std::string_view word : {"", "aban", "abandons", "Abandon", "zoo ", "\xff"}) {
    EXPECT_FALSE(wordlists::Find(english, word)) << word;
  }
  EXPECT_EQ(wordlists::Find(english, "abandon"), 0);
  EXPECT_EQ(wordlists::Find(english, "zoo"), 2047);
}

// NFC and NFKD, every list, every length, one word per line, CR LF, runs of
// blanks, ideographic and no-break spaces, words two lists share.
TEST(JudgePhrase, NamesEveryWholeBIP39Phrase) {
  for (const auto& row : kWholePhrases) {
    const PhraseVerdict verdict = JudgePhrase(row.text);
    EXPECT_EQ(verdict.kind, PhraseKind::kBIP39) << row.name << ": " << verdict.problem;
    EXPECT_EQ(verdict.words, row.words) << row.name;
    EXPECT_EQ(verdict.list, row.list) << row.name;
  }
}

TEST(JudgePhrase, NamesElectrumSeedsOfEveryVersion) {
  for (const auto& row : kElectrumSeeds) {
    const PhraseVerdict verdict = JudgePhrase(row.seed);
    EXPECT_EQ(verdict.kind, PhraseKind::kElectrum) << row.prefix << ": " << verdict.problem;
    EXPECT_EQ(verdict.words, 12U) << row.prefix;
  }
}

TEST(JudgePhrase, SaysWhatIsWrongWithACutOrDamagedPhrase) {
  for (const auto& row : kNotWhole) {
    const PhraseVerdict verdict = JudgePhrase(row.text);
    EXPECT_EQ(verdict.kind, PhraseKind::kNotWhole) << row.name;
    EXPECT_EQ(verdict.words, row.words) << row.name;
    EXPECT_EQ(verdict.list, row.list) << row.name;
    EXPECT_EQ(verdict.problem, row.problem) << row.name;
  }
}

TEST(JudgePhrase, NeverNamesTheWordsThemselves) {
  for (const auto& row : kNotWhole) {
    const std::string problem = JudgePhrase(row.text).problem;
    for (std::size_t at = 0; at < row.text.size();) {
      const std::size_t end = std::min(row.text.find(' ', at), row.text.size());
      const std::string_view word = row.text.substr(at, end - at);
      if (word.size() > 3) {
        EXPECT_EQ(problem.find(word), std::string::npos) << row.name << ": " << word;
      }
      at = end + 1;
    }
  }
}

TEST(JudgePhrase, SaysNothingOfOtherTexts) {
  const std::string_view twelve = kWholePhrases[0].text;  // an English phrase
  for (const std::string_view text : {
           ""sv,
           "abandon"sv,
           "abandon ability"sv,                        // too few words to judge
           "the key of the empty pass phrase"sv,       // a middle word in no list
           "a pass phrase that looks like an option"sv,
           // middle words of two lists
           "abandon \xe3\x81\x82\xe3\x81\x84\xe3\x81\x93\xe3\x81\x8f\xe3\x81\x97\xe3\x82\x93 able abandon"sv,
       }) {
    EXPECT_EQ(JudgePhrase(text).kind, PhraseKind::kNone) << text;
  }
  // Letter case is kept: a capital makes a word no list holds.
  std::string capital(twelve);
  capital[0] = static_cast<char>(capital[0] - 'a' + 'A');
  const PhraseVerdict verdict = JudgePhrase(capital);
  EXPECT_EQ(verdict.kind, PhraseKind::kNotWhole);
  EXPECT_EQ(verdict.problem, "word 1 is in no list; the text may have lost its beginning");
}

}  // namespace
}  // namespace getmnem

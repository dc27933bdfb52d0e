#include "cmd/getmnem/examine/phrase.h"

#include <gtest/gtest.h>

#include <unistr.h>
#include <uninorm.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cmd/getmnem/examine/wordlists.h"
#include "tests/fixtures/damage.h"
#include "tests/fixtures/phrases.h"

using namespace std::string_view_literals;

namespace getmnem {
namespace {

using testing_support::kElectrumSeeds;
using testing_support::kNotWhole;
using testing_support::kWholePhrases;

// The words of `list` by their place: empty where no word has the place.
std::vector<std::string_view> ByPlace(const wordlists::List& list) {
  std::vector<std::string_view> words(wordlists::kWords);
  for (std::size_t k = 0; k < wordlists::kWords; ++k) words.at(wordlists::PlaceOf(list, k)) = wordlists::SortedWord(list, k);
  return words;
}

// The committed lists are the package's, word for word and place for place.
TEST(Wordlists, AreTheOnesPython3MnemonicShips) {
  constexpr std::string_view kDir = "/usr/lib/python3/dist-packages/mnemonic/wordlist/";
  // The two lists after them come from npm (checked against a second
  // package when the data is made).
  constexpr std::array<std::string_view, 8> kFiles = {
      "english", "japanese", "korean", "spanish", "chinese_simplified", "chinese_traditional", "french", "italian"};
  for (std::size_t l = 0; l < kFiles.size(); ++l) {
    std::ifstream file(std::string(kDir) + std::string(kFiles.at(l)) + ".txt");
    ASSERT_TRUE(file) << "python3-mnemonic is not installed: apt-get install python3-mnemonic (make test installs "
                         "it)";
    const std::vector<std::string_view> by_place = ByPlace(wordlists::kAll.at(l));
    std::string word;
    std::uint16_t place = 0;
    while (std::getline(file, word)) {
      if (word.empty()) continue;
      // french.txt begins with a byte-order mark, which is no part of its first word.
      if (word.starts_with("\xef\xbb\xbf")) word.erase(0, 3);
      ASSERT_LT(place, wordlists::kWords) << kFiles.at(l);
      EXPECT_EQ(by_place.at(place), word) << kFiles.at(l) << " " << place;
      EXPECT_EQ(wordlists::Find(wordlists::kAll.at(l), word), place) << kFiles.at(l) << " " << word;
      ++place;
    }
    EXPECT_EQ(place, wordlists::kWords) << kFiles.at(l);
  }
}

// Whatever a source file holds, each list is 2048 distinct words in NFKD,
// none with a space, a control or a format character (U+FEFF, U+200B): a
// quirk of a file cannot pass into the data unseen.
TEST(Wordlists, HoldOnlyDistinctWordsInNFKD) {
  for (const auto& list : wordlists::kAll) {
    std::set<std::string_view> words;
    const std::vector<std::string_view> by_place = ByPlace(list);
    for (std::size_t place = 0; place < wordlists::kWords; ++place) {
      const std::string_view word = by_place.at(place);
      ASSERT_FALSE(word.empty()) << list.name << " " << place;
      words.insert(word);
      std::size_t length = 0;
      // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): libunistring works on uint8_t
      const auto* bytes = reinterpret_cast<const std::uint8_t*>(word.data());
      std::uint8_t* normal = u8_normalize(UNINORM_NFKD, bytes, word.size(), nullptr, &length);
      ASSERT_NE(normal, nullptr) << list.name << " " << place;
      EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(normal), length), word) << list.name << " " << place;
      std::free(normal);  // NOLINT(cppcoreguidelines-no-malloc): libunistring's own buffer
      for (std::size_t at = 0; at < word.size();) {
        ucs4_t c = 0;
        const int n = u8_mbtouc(&c, bytes + at, word.size() - at);
        EXPECT_FALSE(c <= 0x20 || (c >= 0x7F && c <= 0xA0) || c == 0xFEFF || (c >= 0x2000 && c <= 0x200F) ||
                     c == 0x3000)
            << list.name << " " << place << " U+" << std::hex << c;
        at += static_cast<std::size_t>(n);
      }
    }
    EXPECT_EQ(words.size(), wordlists::kWords) << list.name;
  }
}

TEST(Wordlists, FindsNoPrefixExtensionOrEmptyWord) {
  const auto& english = wordlists::kAll.at(wordlists::kEnglish);
  for (const std::string_view word : {""sv, "aban"sv, "abandons"sv, "Abandon"sv, "zoo "sv, "\xff"sv, "zoo\0"sv, "abstracts"sv}) {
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

// A whole English phrase with two of its words run together, a zero byte
// after a word, or a vertical tab (no separator) for a space: a look-up by
// a word's first bytes alone would still find the phrase whole.
TEST(JudgePhrase, AWordIsWholeOrNoWordAtAll) {
  const auto* const fifteen = std::ranges::find(kWholePhrases, "english 15"sv, &testing_support::WholePhrase::name);
  ASSERT_NE(fifteen, std::end(kWholePhrases));
  // {the words, what they become}
  for (const auto& [from, to] : {std::pair{"hospital six"sv, "hospitalsix"sv}, std::pair{"shrug"sv, "shrug\0"sv},
                                 std::pair{"six category"sv, "six\vcategory"sv}}) {
    std::string text(fifteen->text);
    text.replace(text.find(from), from.size(), to);
    const PhraseVerdict verdict = JudgePhrase(text);
    EXPECT_EQ(verdict.kind, PhraseKind::kNotWhole) << from << ": " << verdict.problem;
  }
}

TEST(JudgePhrase, NamesElectrumSeedsOfEveryVersion) {
  for (const auto& row : kElectrumSeeds) {
    const PhraseVerdict verdict = JudgePhrase(row.seed);
    EXPECT_EQ(verdict.kind, PhraseKind::kElectrum) << row.prefix << ": " << verdict.problem;
    EXPECT_EQ(verdict.words, 12U) << row.prefix;
  }
  // A seed has 12 words or more: three that happen to carry a version are
  // a cut phrase, as any three list words are.
  const PhraseVerdict three = JudgePhrase(testing_support::kThreeWordsWithAnElectrumPrefix);
  EXPECT_EQ(three.kind, PhraseKind::kNotWhole);
  EXPECT_EQ(three.problem, "3 words, where a phrase has 12, 15, 18, 21 or 24; the text may be cut");
}

// Only versions 01, 100, 101 and 102 make a seed; twelve English words
// whose HMAC begins otherwise are a phrase whose checksum is wrong.
TEST(JudgePhrase, RefusesOtherElectrumVersions) {
  for (const auto& row : testing_support::kNoElectrumSeeds) {
    const PhraseVerdict verdict = JudgePhrase(row.seed);
    EXPECT_EQ(verdict.kind, PhraseKind::kNotWhole) << row.prefix;
    EXPECT_EQ(verdict.problem, "its checksum does not match; the phrase or the text is damaged") << row.prefix;
  }
}

// Every space whose NFKD form is a space joins the words of a whole
// phrase as a space does, long words side by side included.
TEST(JudgePhrase, EveryCompatibilitySpaceSeparates) {
  const auto* const whole = std::ranges::find(kWholePhrases, "english 24, NFKD"sv, &testing_support::WholePhrase::name);
  ASSERT_NE(whole, std::end(kWholePhrases));
  std::vector<std::string> spaces = {"\xc2\xa0", "\xe2\x80\xaf", "\xe2\x81\x9f", "\xe3\x80\x80"};
  for (char c = '\x80'; c != '\x8b'; ++c) spaces.push_back(std::string("\xe2\x80") + c);  // U+2000 to U+200A
  for (const std::string& space : spaces) {
    std::string text;
    for (const char c : whole->text) text += c == ' ' ? space : std::string(1, c);
    const PhraseVerdict verdict = JudgePhrase(text);
    EXPECT_EQ(verdict.kind, PhraseKind::kBIP39) << testing::PrintToString(space) << ": " << verdict.problem;
    EXPECT_EQ(verdict.words, 24U) << testing::PrintToString(space);
  }
}

// Of two lists that miss as few words, the first is named: English before
// French for words of both.
TEST(JudgePhrase, NamesTheFirstOfListsThatFitAlike) {
  const PhraseVerdict verdict = JudgePhrase(testing_support::kEnglishAndFrenchNotWhole);
  EXPECT_EQ(verdict.kind, PhraseKind::kNotWhole);
  EXPECT_EQ(verdict.list, "English");
  EXPECT_EQ(verdict.problem, "its checksum does not match; the phrase or the text is damaged");
}

// Texts longer than any phrase, of list words only: counted, never
// written past the room a phrase's words take.
TEST(JudgePhrase, CountsTextsOfMoreWordsThanAnyPhrase) {
  const std::string_view twelve = kWholePhrases[0].text;
  for (const std::size_t n : {std::size_t{25}, std::size_t{64}, std::size_t{200}}) {
    std::string text;
    for (std::size_t k = 0; k * 12 < n; ++k) text.append(k > 0 ? " " : "").append(twelve);
    // Cut to n words.
    std::size_t at = 0;
    for (std::size_t k = 0; k < n; ++k) at = std::min(text.find(' ', at + 1), text.size());
    text.resize(at);
    const PhraseVerdict verdict = JudgePhrase(text);
    EXPECT_EQ(verdict.kind, PhraseKind::kNotWhole) << n;
    EXPECT_EQ(verdict.words, n);
    EXPECT_EQ(verdict.problem, std::to_string(n) + " words, where a phrase has 12, 15, 18, 21 or 24; the text may be cut");
  }
}

// A word far into a long text is named by its place, however far.
TEST(JudgePhrase, NamesAPlacePastAnyShortCount) {
  constexpr std::size_t kWords = 70000;
  constexpr std::size_t kMiss = 66000;  // past 65,535
  const std::string_view twelve = kWholePhrases[0].text;
  std::string text;
  for (std::size_t k = 0; k < kWords; ++k) {
    if (k > 0) text += ' ';
    if (k == kMiss) {
      text += "zzzz";
      continue;
    }
    const std::size_t word = k % 12;
    std::size_t at = 0;
    for (std::size_t j = 0; j < word; ++j) at = twelve.find(' ', at) + 1;
    text += twelve.substr(at, twelve.find(' ', at) - at);
  }
  const PhraseVerdict verdict = JudgePhrase(text);
  EXPECT_EQ(verdict.kind, PhraseKind::kNotWhole);
  EXPECT_EQ(verdict.words, kWords);
  EXPECT_EQ(verdict.problem, "word 66001 is in no list; it is mistyped or damaged; 70000 words, where a phrase has 12, "
                             "15, 18, 21 or 24; the text may be cut");
}

// The first garbled part is named, however many follow; and a garbled
// word at any place of a whole phrase keeps the phrase from being whole,
// whatever the word it stands for.
TEST(JudgePhrase, AGarbledWordIsNeverTakenForWhole) {
  const std::string nine(kNotWhole[0].text);
  const PhraseVerdict two = JudgePhrase(nine + " ri[garbled]ng huge ab[garbled]cd", "[garbled]");
  EXPECT_EQ(two.problem,
            "word 10 is garbled, and the words after it cannot be numbered (the garbled part may have held any "
            "number)");
  // The first vector of BIP-39: entropy 00..00. Every word but the last is
  // the list's first, which an unset place would stand for.
  constexpr std::string_view kZeros =
      "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about";
  ASSERT_EQ(JudgePhrase(kZeros).kind, PhraseKind::kBIP39);
  std::vector<std::string> phrases = {std::string(kZeros)};
  for (const auto& row : kWholePhrases) {
    if (row.words == 12 && row.list == "English") phrases.emplace_back(row.text);
  }
  for (const std::string& phrase : phrases) {
    std::vector<std::string> words;
    for (std::size_t at = 0; at < phrase.size();) {
      const std::size_t end = std::min(phrase.find_first_of(" \r\n\t", at), phrase.size());
      if (end > at) words.push_back(phrase.substr(at, end - at));
      at = end + 1;
    }
    if (words.size() != 12) continue;  // joined by a space of another kind
    for (std::size_t k = 0; k < words.size(); ++k) {
      std::string text;
      for (std::size_t j = 0; j < words.size(); ++j) {
        if (j > 0) text += ' ';
        text += j == k ? std::string("x[garbled]y") : words[j];
      }
      const PhraseVerdict verdict = JudgePhrase(text, "[garbled]");
      EXPECT_EQ(verdict.kind, PhraseKind::kNotWhole) << text;
      EXPECT_TRUE(verdict.problem.starts_with("word " + std::to_string(k + 1) + " is garbled")) << verdict.problem;
    }
  }
}

// A French phrase with the list's first word ("abaisser", which Debian's
// french.txt stores behind a byte-order mark) first and last: made from
// entropy by python3-mnemonic, the mark taken off (tests/fixtures/make_damage.py).
TEST(JudgePhrase, KnowsTheFirstWordOfEveryList) {
  for (const auto& record : testing_support::kDamagedRecords) {
    if (record.name != "French with abaisser first and last") continue;
    const PhraseVerdict verdict = JudgePhrase(record.mnemonic);
    EXPECT_EQ(verdict.kind, PhraseKind::kBIP39) << verdict.problem;
    EXPECT_EQ(verdict.list, "French");
    // python3-mnemonic writes that word with the mark before it: the word
    // is still the list's, and the verdict says so.
    std::string marked = "\xef\xbb\xbf" + std::string(record.mnemonic);
    const PhraseVerdict with_mark = JudgePhrase(marked);
    EXPECT_EQ(with_mark.kind, PhraseKind::kBIP39) << with_mark.problem;
    EXPECT_EQ(with_mark.note, "word 1 has a byte-order mark (U+FEFF) before it, which was left out");
    return;
  }
  FAIL() << "no French row in the damage fixtures";
}

// Byte-order marks before words are named, the first three only: a text
// of many gets a note of bounded length.
TEST(JudgePhrase, NamesTheFirstThreeByteOrderMarks) {
  std::string text;
  for (int k = 0; k < 11; ++k) text += "\xef\xbb\xbf" "abandon ";
  text += "about";
  const PhraseVerdict verdict = JudgePhrase(text);
  EXPECT_EQ(verdict.kind, PhraseKind::kBIP39);
  EXPECT_NE(verdict.note.find("word 3 has a byte-order mark"), std::string::npos) << verdict.note;
  EXPECT_EQ(verdict.note.find("word 4 "), std::string::npos) << verdict.note;
}

// Under four words, a word no list holds may only be the start of the last
// one: otherwise the text is no phrase.
TEST(JudgePhrase, UnderFourWordsOnlyTheLastMayMiss) {
  EXPECT_EQ(JudgePhrase("zzz abandon ability").kind, PhraseKind::kNone);
  EXPECT_EQ(JudgePhrase("abandon zzz ability").kind, PhraseKind::kNone);
  EXPECT_EQ(JudgePhrase("abandon ability ab").kind, PhraseKind::kNotWhole);
  EXPECT_EQ(JudgePhrase("zzz abandon ability able").kind, PhraseKind::kNotWhole);
}

// A garbled part stands for any number of words: it is named, and nothing
// after it is numbered.
TEST(JudgePhrase, NamesAGarbledPartAndNumbersNoWordAfterIt) {
  const std::string_view twenty_four = kNotWhole[0].text;  // nine words of the phrase
  const std::string text = std::string(twenty_four) + " ri[garbled]ng zzzz huge";
  const PhraseVerdict verdict = JudgePhrase(text, "[garbled]");
  EXPECT_EQ(verdict.kind, PhraseKind::kNotWhole);
  EXPECT_EQ(verdict.problem,
            "word 10 is garbled, and the words after it cannot be numbered (the garbled part may have held any "
            "number); a word after the garbled part is in no list");
  EXPECT_EQ(JudgePhrase(text).kind, PhraseKind::kNotWhole) << "without the marker, the word is only a miss";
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
           "the key of the empty pass phrase"sv,       // a middle word in no list
           "a pass phrase that looks like an option"sv,
           "line one\r\nline two\r\n"sv,               // half of four words: more misses than a third
           "abandon zzz"sv,                            // the last word begins none
           "zzz abandon"sv,                            // below four words, only the last may miss
       }) {
    EXPECT_EQ(JudgePhrase(text).kind, PhraseKind::kNone) << text;
  }
  // Fewer words than a phrase, nearly all of one list, are a phrase that is
  // not whole: a text cut after a few words, or words of two lists.
  for (const std::string_view text : {
           "abandon"sv,
           "abandon ability"sv,
           "abandon abil"sv,  // cut inside the last word
           "abandon \xe3\x81\x82\xe3\x81\x84\xe3\x81\x93\xe3\x81\x8f\xe3\x81\x97\xe3\x82\x93 able abandon"sv,
       }) {
    const PhraseVerdict verdict = JudgePhrase(text);
    EXPECT_EQ(verdict.kind, PhraseKind::kNotWhole) << text;
    EXPECT_EQ(verdict.list, "English") << text;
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

#include "cmd/getmnem/examine/mend.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "cmd/getmnem/examine/examine.h"
#include "cmd/getmnem/examine/judge.h"
#include "tests/fixtures/searches.h"
#include "utils/email_utils.h"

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

// The records python3 made, by name.
const testing_support::SearchedRecord& RecordNamed(std::string_view name) {
  for (const auto& record : testing_support::kSearchedRecords) {
    if (record.name == name) return record;
  }
  ADD_FAILURE() << "no record " << name;
  return testing_support::kSearchedRecords[0];
}

utils::Secret Key() { return utils::HashMD5(testing_support::kSearchPassPhrase); }

// `text` examined as every form but the two-argument one examines it,
// every result searched.
Finding Examined(std::string_view text) {
  return Examine(Decode(text, Reading::kCopy), Key(), Mending::kAll);
}

std::string WithoutPadding(std::string_view text) { return std::string(text.substr(0, text.find('='))); }

// The places a slip is most likely mishandled: around every multiple of
// four characters (where a group of three bytes begins) and around the
// character where each block of the ciphertext begins (byte 16k of what
// the text decodes to).
std::set<std::size_t> Boundaries(std::size_t length) {
  std::set<std::size_t> at;
  for (std::size_t k = 0; 4 * k <= length + 1; ++k) {
    for (const std::size_t p : {(4 * k) - 1, 4 * k, (4 * k) + 1}) {
      if (p < length) at.insert(p);
    }
  }
  for (std::size_t byte = 16; (byte * 4) / 3 < length + 2; byte += 16) {
    for (const std::size_t p : {((byte * 4) / 3) - 1, (byte * 4) / 3, ((byte * 4) / 3) + 1}) {
      if (p < length) at.insert(p);
    }
  }
  return at;
}


char OtherThan(char c) { return kAlphabet[(kAlphabet.find(c) + 17) % 64]; }

// One slip of each kind at every boundary of records python3 made is
// mended to exactly what the record held (or, in a dense list, found to
// have several mends).
TEST(SearchMend, MendsEverySlipAtEveryBoundaryOfARealRecord) {
  for (const std::string_view name : {"12 English words", "24 Japanese words", "12 Chinese words"}) {
    const auto& record = RecordNamed(name);
    const bool dense = name == "12 Chinese words";
    const std::string chars = WithoutPadding(record.text);
    for (const std::size_t at : Boundaries(chars.size())) {
      std::vector<std::pair<std::string, std::string>> slips = {
          {"changed", chars.substr(0, at) + OtherThan(chars[at]) + chars.substr(at + 1)},
          {"lost", chars.substr(0, at) + chars.substr(at + 1)},
          {"added", chars.substr(0, at) + OtherThan(chars[at]) + chars.substr(at)},
      };
      if (at + 1 < chars.size() && chars[at] != chars[at + 1]) {
        std::string swapped = chars;
        std::swap(swapped[at], swapped[at + 1]);
        slips.emplace_back("swapped", swapped);
      }
      for (const auto& [kind, text] : slips) {
        if (text.size() % 4 == 1) continue;  // a lone last character: a cut, which the mend leaves alone
        const Finding finding = Examined(text);
        // In a list as dense as Chinese, a slip near the end can have more
        // than one whole mend: that is named, never chosen.
        if (dense && finding.mends > 1) continue;
        EXPECT_EQ(finding.outcome, Outcome::kMended)
            << name << ", character " << at << " " << kind << ": " << finding.Verdict();
        if (finding.outcome != Outcome::kMended || !finding.result) continue;
        EXPECT_EQ(finding.result->view(), record.mnemonic) << name << ", character " << at << " " << kind;
      }
    }
  }
}

// The slip is named by its place in what was given: a copy's margin of
// blanks counts.
TEST(SearchMend, NamesTheSlipByItsPlaceInWhatWasGiven) {
  const auto& record = RecordNamed("24 English words");
  const std::string chars(record.text);
  const std::size_t at = 100;
  const std::string slipped = chars.substr(0, at) + OtherThan(chars[at]) + chars.substr(at + 1);
  for (const std::string_view margin : {"", "   ", "\t\n  "}) {
    const Finding finding = Examined(std::string(margin) + slipped);
    ASSERT_EQ(finding.outcome, Outcome::kMended) << finding.Verdict();
    const std::string place = "character " + std::to_string(margin.size() + at + 1) + " is '" +
                              std::string(1, OtherThan(chars[at])) + "' in the record; with '" +
                              std::string(1, chars[at]) + "' there it opens whole";
    EXPECT_TRUE(finding.mend.starts_with(place)) << finding.mend;
  }
}

// Two slips, each in a garbled run of its own (a change near the start, a
// swap of neighbours near the end), are mended together.
TEST(SearchMend, MendsTwoSlipsInTwoGarbledRuns) {
  const auto& record = RecordNamed("24 English words");
  const std::string chars = WithoutPadding(record.text);
  std::size_t swap = chars.size() - 60;
  while (chars[swap] == chars[swap + 1]) ++swap;
  for (const std::size_t change : {std::size_t{30}, std::size_t{60}}) {
    std::string text = chars;
    text[change] = OtherThan(text[change]);
    std::swap(text[swap], text[swap + 1]);
    const Finding finding = Examined(text);
    ASSERT_EQ(finding.outcome, Outcome::kMended) << finding.Verdict();
    EXPECT_EQ(finding.result->view(), record.mnemonic);
    EXPECT_NE(finding.mend.find("are swapped"), std::string::npos) << finding.mend;
  }
}

// A single slip is mended even where its damage shows as two garbled runs
// (a block between them that read by chance): the pair search is for when
// no single slip does.
TEST(SearchMend, ASingleSlipStandsWhereTheMapShowsTwoRuns) {
  const auto& record = RecordNamed("24 English words");
  const std::string chars = WithoutPadding(record.text);
  const std::size_t at = 100;
  std::string text = chars;
  text[at] = OtherThan(text[at]);
  const Decoded decoded = Decode(text, Reading::kCopy);
  const utils::Secret key = Key();
  const utils::BlockCipher cipher(key.bytes());
  auto result = utils::DecryptDecoded(key.bytes(), decoded.decoded.bytes.view());
  ASSERT_TRUE(result);
  Judged judged = Judge(result->view(), decoded.text, decoded.decoded.scan, 0);
  ASSERT_EQ(judged.map.readable, Readable::kDamaged);
  ASSERT_EQ(judged.map.garbled.size(), 1U);
  // The run split in two, as a garbled block that happens to read splits it.
  const ByteRange run = judged.map.garbled[0];
  judged.map.garbled = {{run.begin, run.begin + 1}, {run.end - 1, run.end}};
  judged.map.parts.insert(judged.map.parts.begin() + 1, ByteRange{run.begin + 1, run.end - 1});
  const MendSearch search = SearchRecordMend(SearchedCharacters(text), cipher, judged);
  ASSERT_EQ(search.found, 1U);
  if (!search.mend) FAIL();
  EXPECT_EQ(search.mend->mnemonic.view(), record.mnemonic);
  EXPECT_EQ(search.mend->chars, chars);
}

// A mend may not give fewer words than the result shows: a record cut one
// byte into a thirteenth word, whose first twelve are a whole phrase, is
// cut, not mended to the twelve by dropping its last character.
TEST(SearchMend, NoMendGivesFewerWordsThanTheResultShows) {
  const Finding finding = Examined(testing_support::kCutAfterAWholePhrase);
  if (!finding.result) FAIL();
  EXPECT_EQ(finding.result->view(), testing_support::kCutAfterAWholePhraseGives);
  EXPECT_EQ(finding.outcome, Outcome::kNotWhole) << finding.Verdict();
  // The shorter phrase is whole, so only the rule keeps it out.
  EXPECT_EQ(JudgePhrase(testing_support::kCutAfterAWholePhraseShorter).kind, PhraseKind::kBIP39);
}

// Two different mends, each whole, are none: the verdict says so.
TEST(SearchMend, TwoDifferentMendsAreNamedAndNoneIsTaken) {
  const Finding finding = Examined(testing_support::kTwoMends);
  EXPECT_NE(finding.outcome, Outcome::kMended);
  EXPECT_EQ(finding.mends, 2U);
  EXPECT_EQ(finding.Verdict(),
            "the pass phrase opens the record, but it is damaged, and 2 different mends of one slip each make it "
            "open whole, so none was chosen");
}

// Every result the search hands its whole test is what the candidate's
// characters give when decoded whole by python3's base64 and decrypted by
// python3 `cryptography`: the blocks it recomputes, and those it takes
// from the plaintexts it made once, are the candidate's.
TEST(SearchMend, EveryResultTriedIsTheCandidatesOwn) {
  const char* python = std::getenv("GETMNEM_TEST_PYTHON3");
  const std::string interpreter = python != nullptr ? python : "/usr/bin/python3";
  const auto& record = RecordNamed("24 English words");
  const std::string chars = WithoutPadding(record.text);
  const utils::Secret key = Key();
  const utils::BlockCipher cipher(key.bytes());
  // Slips in the last block: every candidate that reads is handed over,
  // changed, shorter and longer ones alike.
  const std::size_t n = chars.size();
  const std::string texts[] = {
      chars.substr(0, n - 3) + OtherThan(chars[n - 3]) + chars.substr(n - 2),
      chars.substr(0, n - 9) + OtherThan(chars[n - 9]) + chars.substr(n - 8),
      chars.substr(0, n - 6) + chars.substr(n - 5),
      chars.substr(0, n - 7) + OtherThan(chars[n - 7]) + chars.substr(n - 7),
  };
  // Names of this process's own: another run of the suite may share the folder.
  const std::string path = ::testing::TempDir() + "mend_results." + std::to_string(getpid()) + ".txt";
  std::ofstream out(path);
  std::size_t handed = 0;
  const auto hex = [](std::string_view bytes) {
    std::string h;
    for (const char c : bytes) {
      constexpr std::string_view kHex = "0123456789abcdef";
      h += kHex[static_cast<unsigned char>(c) >> 4U];
      h += kHex[static_cast<unsigned char>(c) & 15U];
    }
    return h;
  };
  for (const std::string& text : texts) {
    const Decoded decoded = Decode(text, Reading::kCopy);
    auto result = utils::DecryptDecoded(key.bytes(), decoded.decoded.bytes.view());
    ASSERT_TRUE(result);
    const Judged judged = Judge(result->view(), decoded.text, decoded.decoded.scan, 0);
    (void)SearchMend(SearchedCharacters(text), cipher, judged.map, [&](std::string_view tried, std::string_view mended) {
      out << mended << ' ' << hex(tried) << '\n';
      ++handed;
      return false;
    });
  }
  out.close();
  ASSERT_GT(handed, 100U) << "too few results handed over to show anything";
  const std::string script =
      "import base64,hashlib,sys\n"
      "from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes\n"
      "key = hashlib.md5(sys.argv[2].encode()).hexdigest().encode()\n"
      "bad = 0\n"
      "for line in open(sys.argv[1]):\n"
      "    chars, got = line.split()\n"
      "    raw = base64.urlsafe_b64decode(chars + '=' * (-len(chars) % 4))\n"
      "    d = Cipher(algorithms.AES(key), modes.CFB(raw[:16])).decryptor()\n"
      "    want = d.update(raw[16:]) + d.finalize()\n"
      "    bad += want.hex() != got\n"
      "sys.exit(1 if bad else 0)\n";
  const std::string script_path = ::testing::TempDir() + "mend_check." + std::to_string(getpid()) + ".py";
  std::ofstream(script_path) << script;
  const std::string command = interpreter + " " + script_path + " " + path + " '" +
                              std::string(testing_support::kSearchPassPhrase) + "'";
  // NOLINTNEXTLINE(cert-env33-c): python3 is the independent decoder, run on a command of the test's own
  EXPECT_EQ(std::system(command.c_str()), 0) << "a result handed over is not its candidate's";
  std::remove(path.c_str());
  std::remove(script_path.c_str());
}

}  // namespace
}  // namespace getmnem

#include "cmd/getmnem/examine/blocks.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "cmd/getmnem/examine/phrase.h"
#include "cmd/getmnem/io/text.h"
#include "tests/fixtures/damage.h"

namespace getmnem {
namespace {

using namespace std::string_view_literals;

std::string Text(std::size_t n) {
  std::string text;
  for (std::size_t i = 0; text.size() < n; ++i) text += "abandon ability able about "[i % 27];
  return text;
}

// `text` with bytes [begin, end) replaced by bytes no text holds.
std::string Garble(std::string text, std::size_t begin, std::size_t end) {
  for (std::size_t i = begin; i < end; ++i) text[i] = static_cast<char>(0xFF - (i % 7));
  return text;
}

struct Row {
  std::string_view what;
  std::string bytes;
  Readable readable;
  std::vector<ByteRange> garbled;
  std::size_t head = 0;
  std::size_t tail = 0;
};

// Japanese: three bytes a character, so block edges fall inside characters.
std::string Kana() {
  std::string s;
  while (s.size() < 96) s += "\xe3\x81\x82\xe3\x80\x80";  // あ and U+3000
  return s;
}

std::vector<Row> Rows() {
  const std::string kana = Kana();
  return {
    {"text", Text(64), Readable::kText, {}},
    {"CR LF line ends", "one\r\ntwo\r\n" + Text(40), Readable::kText, {}},
    {"a garbled middle block", Garble(Text(64), 16, 32), Readable::kDamaged, {{16, 32}}},
    {"a garbled first block (a changed IV)", Garble(Text(64), 0, 16), Readable::kDamaged, {{0, 16}}},
    {"a changed byte and the block after it", Garble(Text(80), 21, 48), Readable::kDamaged, {{16, 48}}},
    {"all garbled after two blocks (a lost line)", Garble(Text(80), 32, 80), Readable::kDamaged, {{32, 80}}},
    {"two whole text blocks and a garbled partial one", Garble(Text(40), 32, 40), Readable::kDamaged, {{32, 40}}},
    {"no two neighbouring blocks text", Garble(Garble(Text(80), 16, 32), 48, 64), Readable::kNotText, {}},
    {"a text block beside a partial text block only", Garble(Text(40), 0, 16), Readable::kNotText, {}},
    {"no text at all", Garble(Text(64), 0, 64), Readable::kNotText, {}},
    {"short and text", Text(31), Readable::kText, {}},
    {"short and not text", Garble(Text(31), 20, 21), Readable::kNotText, {}},
    {"short and one bad byte at the start", Garble(Text(20), 0, 1), Readable::kNotText, {}},
    {"begins inside a character", kana.substr(1), Readable::kText, {}, 2},
    {"ends inside a character", kana.substr(0, 95), Readable::kText, {}, 0, 2},
    {"cut at both ends", kana.substr(2, 92), Readable::kText, {}, 1, 1},
    {"characters across the edges of a garbled block", Garble(kana, 32, 48), Readable::kDamaged, {{32, 48}}},
    // Blocks that read as text alone but do not join: block 1 ends with the
    // start of a character that block 2 does not go on with.
    {"blocks that do not join", Text(31) + "\xe3" + Text(32), Readable::kDamaged, {{16, 32}}},
    // A damaged result cut inside a character at an end that is not
    // garbled: the cut is named, and the part after a garbled run starts at
    // its first whole character, with no more of it taken for garbled.
    {"damaged and begins inside a character", Garble(kana.substr(1), 48, 64), Readable::kDamaged, {{48, 64}}, 2},
    {"damaged and ends inside a character", Garble(kana.substr(0, 95), 16, 32), Readable::kDamaged, {{16, 32}}, 0,
     2},
    // A garbled first byte that happens to be a continuation byte, and a
    // garbled last byte that happens to start a character, are garbage, not
    // a cut.
    {"a garbled first block that starts with a continuation byte", std::string("\x85").append(Garble(Text(63), 0, 15)),
     Readable::kDamaged, {{0, 16}}},
    {"a garbled last block that ends with the start of a character", Garble(Text(63), 48, 63).append("\xe3"),
     Readable::kDamaged, {{48, 64}}},
    // A short last block that reads after a garbled run (as a few garbled
    // bytes may) goes with the run; a whole one does not.
    {"a short text block after a garbled run", Garble(Text(76), 32, 64), Readable::kDamaged, {{32, 76}}},
    {"a whole text block after a garbled run", Garble(Text(80), 32, 64), Readable::kDamaged, {{32, 64}}},
    // Under a block, a result must read whole: cut inside a character, it
    // is more often a wrong key's bytes.
    {"short, ends inside a character", Text(9) + "\xe3", Readable::kNotText, {}},
    {"short, begins inside a character", std::string("\x81").append(Text(9)), Readable::kNotText, {}},
    {"a block, ends inside a character", Text(15) + "\xe3", Readable::kText, {}, 0, 1},
  };
}

// With the word lists, one block of words of a list is evidence of the
// right key, and so is one beside a short last block; two neighbouring
// text blocks are only with words of a list in them, or a third.
TEST(MapBlocks, TakesWordsOfAListForEvidence) {
  const WordEvidence words = WordsOfOneList;  // NOLINT(misc-const-correctness)
  const std::string garbage = Garble(std::string(16, ' '), 0, 16);
  const std::string other = "qz xv kkw pp zzq";  // text, but no list's words
  struct EvidenceRow {
    std::string_view what;
    std::string bytes;
    Readable with_words;
    Readable without;
  };
  const EvidenceRow rows[] = {
      {"one block of list words", garbage + "x abandon about " + garbage + garbage, Readable::kDamaged,
       Readable::kNotText},
      {"one block of other text", garbage + other + garbage + garbage, Readable::kNotText, Readable::kNotText},
      {"two neighbouring blocks of other text", garbage + other + other + garbage, Readable::kNotText,
       Readable::kDamaged},
      {"three neighbouring blocks of other text", garbage + other + other + other + garbage, Readable::kDamaged,
       Readable::kDamaged},
      {"two neighbouring blocks of list words", garbage + Text(32) + garbage, Readable::kDamaged, Readable::kDamaged},
      // One whole word in the block, two more in the short last one.
      {"a block and a short last one", garbage + garbage + "qq abandon abili" + "ty about", Readable::kDamaged,
       Readable::kNotText},
      {"a block and a last one too short", garbage + garbage + "qq abandon abili" + "ty abou", Readable::kNotText,
       Readable::kNotText},
      // A short last block is no third whole block: two of other text and
      // a short one after them are no evidence with the lists.
      {"two blocks of other text and a short text block", garbage + other + other + "qz xv k", Readable::kNotText,
       Readable::kDamaged},
      // The last two blocks hold two whole words only because the result
      // ends where the second does.
      {"list words to the very end of the last pair", garbage + "qqqqqqqqqqqqqq electric dinosaur",
       Readable::kDamaged, Readable::kDamaged},
      // A short last block is no whole block of list words by itself.
      {"list words in a short last block only", garbage + garbage + other + " zoo able zoo", Readable::kNotText,
       Readable::kNotText},
  };
  for (const EvidenceRow& row : rows) {
    EXPECT_EQ(MapBlocks(row.bytes, words).readable, row.with_words) << row.what;
    EXPECT_EQ(MapBlocks(row.bytes).readable, row.without) << row.what;
  }
}

TEST(MapBlocks, TellsTextDamageAndNoTextApart) {
  for (const Row& row : Rows()) {
    const BlockMap map = MapBlocks(row.bytes);
    EXPECT_EQ(map.readable, row.readable) << row.what;
    EXPECT_EQ(map.garbled, row.garbled) << row.what;
    EXPECT_EQ(map.head, row.head) << row.what;
    EXPECT_EQ(map.tail, row.tail) << row.what;
    if (map.readable == Readable::kDamaged) {
      ASSERT_EQ(map.parts.size(), map.garbled.size() + 1) << row.what;
    }
  }
}

// Each part between garbled runs is text by itself, cut to whole
// characters, and the parts and runs cover the result in order.
TEST(MapBlocks, PartsAreTextAndCoverTheResultInOrder) {
  for (const Row& row : Rows()) {
    const BlockMap map = MapBlocks(row.bytes);
    if (map.readable != Readable::kDamaged) {
      EXPECT_TRUE(map.parts.empty() && map.garbled.empty()) << row.what;
      continue;
    }
    std::size_t at = map.head;
    for (std::size_t k = 0; k < map.parts.size(); ++k) {
      const ByteRange& part = map.parts[k];
      EXPECT_LE(at, part.begin) << row.what;
      EXPECT_LE(part.begin, part.end) << row.what;
      const std::string_view bytes = std::string_view(row.bytes).substr(part.begin, part.end - part.begin);
      EXPECT_EQ(TextPrefix(bytes), bytes.size()) << row.what << ", part " << k;
      at = part.end;
      if (k < map.garbled.size()) {
        EXPECT_LE(at, map.garbled[k].begin + 3) << row.what;  // a character the run cut into is left out
        at = map.garbled[k].end;
      }
    }
    EXPECT_EQ(at + map.tail, row.bytes.size()) << row.what;
  }
}

// What python3 `cryptography` decrypts damaged records to (see
// tests/fixtures/make_damage.py): damage stays local, a wrong key does not.
TEST(MapBlocks, ReadsRecordsDecryptedByAnIndependentTool) {
  struct Expect {
    std::string_view name;
    Readable readable;
  };
  for (const Expect& e : {Expect{"CR LF line ends", Readable::kText},
                          Expect{"Japanese cut inside a character", Readable::kText},
                          Expect{"Korean record without its first line", Readable::kText},
                          Expect{"one changed character", Readable::kDamaged},
                          Expect{"a changed character in the IV", Readable::kDamaged},
                          Expect{"a lost 64-character line", Readable::kDamaged},
                          Expect{"a lost 76-character line", Readable::kDamaged},
                          Expect{"the same record twice", Readable::kDamaged},
                          Expect{"a Latin-1 mnemonic", Readable::kNotText},
                          Expect{"a record under another pass phrase", Readable::kNotText}}) {
    bool found = false;
    for (const auto& record : testing_support::kDamagedRecords) {
      if (record.name != e.name) continue;
      found = true;
      EXPECT_EQ(MapBlocks(record.stored).readable, e.readable) << e.name;
    }
    EXPECT_TRUE(found) << e.name;
  }
}

}  // namespace
}  // namespace getmnem

// An export's lines as the records, ids and report lines they give.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <chrono>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>

#include "cmd/getmnem/examine/outcome.h"
#include "cmd/getmnem/export/export_line.h"
#include "cmd/getmnem/export/export_lines.h"
#include "cmd/getmnem/export/export_report.h"
#include "cmd/getmnem/io/status.h"

namespace getmnem {
namespace {

// 22 characters of the alphabet and their padding: 16 bytes, an IV and
// nothing after it.
constexpr std::string_view kIVOnly = "AAAAAAAAAAAAAAAAAAAAAA==";
// 44 characters: an IV and a block.
constexpr std::string_view kRecord = "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA==";

std::optional<Record> Parsed(std::string_view bytes, bool first = false) { return ParseLine(Line{bytes, 1}, first); }

// A plain mnemonic is any phrase of a list on a line that holds nothing a
// record could be: whole, cut, Electrum or failing its checksum alike, and
// none of its words is kept for the report's id.
TEST(ParseLine, APlainMnemonicIsAnyPhraseWithNoPossibleRecord) {
  const std::string_view phrases[] = {
      "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about",  // whole
      "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon",        // cut
      "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon",  // checksum
      "zoo zoo zoo",  // fewer words than any phrase
  };
  for (const std::string_view phrase : phrases) {
    const auto record = Parsed(phrase);
    if (!record) FAIL() << phrase;
    EXPECT_TRUE(record->plain) << phrase;
    EXPECT_EQ(record->id, "") << phrase;
    EXPECT_EQ(record->text, "") << phrase;
  }
  // Beside a piece that decodes to an IV or more, the words are an id.
  for (const std::string_view text : {kIVOnly, kRecord}) {
    const std::string line = "abandon ability able " + std::string(text);
    const auto record = Parsed(line);
    if (!record) FAIL() << line;
    EXPECT_FALSE(record->plain) << line;
    EXPECT_EQ(record->id, "abandon ability able") << line;
    EXPECT_EQ(record->text, text) << line;
  }
}

// One quoted field before the text is an id without its quotes; several
// are the id as the line has them, which reads back as they were.
TEST(ParseLine, IdsOfQuotedFields) {
  const std::string text(kRecord);
  struct Row {
    std::string line;
    std::string id;
  };
  const Row rows[] = {
      {R"("alice",)" + text, "alice"},
      {R"("a ""b""",)" + text, R"(a "b")"},
      {R"("a","b",")" + text + "\"", R"("a","b")"},
      {"a;b;" + text, "a;b"},
  };
  for (const Row& row : rows) {
    const auto record = Parsed(row.line);
    if (!record) FAIL() << row.line;
    EXPECT_EQ(record->id, row.id) << row.line;
    EXPECT_EQ(record->text, text) << row.line;
  }
}

TEST(IsColumnName, NamesAsExportsWriteThem) {
  for (const std::string_view name : {"mnemonic", "Mnemonic", "encryptedMnemonic", "user.mnemonic", "user-id",
                                      "text2", "encrypted mnemonic", "Id"}) {
    EXPECT_TRUE(IsColumnName(name)) << name;
  }
  for (const std::string_view name : {std::string_view(""), std::string_view("A"), std::string_view("id_X"), std::string_view("ID"), std::string_view("MNEMONIC"), std::string_view("2fa"), std::string_view("user.."), std::string_view("user@mail"), std::string_view("\xc3\xa9t\xc3\xa9"),
                                      kRecord}) {
    EXPECT_FALSE(IsColumnName(name)) << name;
  }
}

// An id reads back from its report line: nothing in it acts on a
// terminal, and every escape is one a reader can undo.
TEST(AppendId, EscapesWhatATerminalWouldActOn) {
  struct Row {
    std::string_view id;
    std::string_view shown;
  };
  const Row rows[] = {
      {"alice", "alice"},
      {"a\tb", "a\\tb"},
      {"a\rb\nc", "a\\rb\\nc"},
      {"back\\slash", "back\\\\slash"},
      {"\x1b[31m", "\\x1B[31m"},
      {"del\x7f", "del\\x7F"},
      {"csi\xc2\x9b" "31m", "csi\\xC2\\x9B31m"},  // U+009B, a C1 control
      {"nel\xc2\x85", "nel\\xC2\\x85"},
      {"\xc2\xa0nbsp", "\xc2\xa0nbsp"},  // U+00A0, the first character past the C1 controls
      {"caf\xc3\xa9", "caf\xc3\xa9"},
      {"bad\xff", "bad\\xFF"},
  };
  for (const Row& row : rows) {
    std::string out;
    AppendId(out, row.id);
    EXPECT_EQ(out, row.shown) << row.id;
  }
}

// What `work` writes to standard error, standard output going nowhere.
template <typename Work>
std::string StandardError(const Work& work) {
  std::fflush(stderr);
  const int saved_out = dup(STDOUT_FILENO);
  const int saved_err = dup(STDERR_FILENO);
  char path[] = "/tmp/getmnem-report-XXXXXX";
  const int file = mkstemp(path);
  const int null = open("/dev/null", O_WRONLY);
  dup2(null, STDOUT_FILENO);
  dup2(file, STDERR_FILENO);
  work();
  dup2(saved_out, STDOUT_FILENO);
  dup2(saved_err, STDERR_FILENO);
  for (const int fd : {saved_out, saved_err, null}) close(fd);
  std::string written;
  std::array<char, 4096> buffer{};
  lseek(file, 0, SEEK_SET);
  for (ssize_t n = 0; (n = read(file, buffer.data(), buffer.size())) > 0;) written.append(buffer.data(), static_cast<std::size_t>(n));
  close(file);
  unlink(path);
  return written;
}

// Each verdict of a report line has a word of its own, the export's kinds
// too.
TEST(Report, NamesEachVerdictOnce) {
  std::set<std::string_view> words;
  for (auto o = static_cast<std::uint8_t>(Outcome::kWhole); o <= static_cast<std::uint8_t>(Outcome::kMended); ++o) {
    EXPECT_TRUE(words.insert(WordOf(ReportVerdict(static_cast<Outcome>(o)))).second);
  }
  for (const LineKind kind : {LineKind::kTooLong, LineKind::kPlainMnemonic, LineKind::kHeader}) {
    EXPECT_TRUE(words.insert(WordOf(ReportVerdict(kind))).second) << WordOf(ReportVerdict(kind));
  }
}

// The report counts every outcome by the word it gives it, with the status
// the single check gives: none is left out of the summary or the status.
TEST(Report, CountsEveryOutcomeByItsWord) {
  for (auto o = static_cast<std::uint8_t>(Outcome::kWhole); o <= static_cast<std::uint8_t>(Outcome::kMended); ++o) {
    const auto outcome = static_cast<Outcome>(o);
    const std::string_view word = WordOf(ReportVerdict(outcome));
    SCOPED_TRACE(word);
    int status = -1;
    const std::string err = StandardError([&] {
      Report report;
      report.Add(Record{7, "id", "text"}, outcome, "what the check says");
      status = report.Finish();
    });
    EXPECT_EQ(status, StatusOf(outcome, Policy::kCheckOnly));
    if (outcome == Outcome::kWhole) {
      EXPECT_NE(err.find("Check: 1 of 1 records open whole\n"), std::string::npos) << err;
    } else {
      EXPECT_NE(err.find("0 of 1 records open whole; 1 "), std::string::npos) << err;
      EXPECT_NE(err.find(" (line 7)\n"), std::string::npos) << err;
    }
  }
}

// Standard input, for one test, a pipe the test writes to between reads.
class StandardInput : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = dup(STDIN_FILENO);
    ASSERT_GE(saved_, 0);
    std::array<int, 2> ends{};
    ASSERT_EQ(pipe(ends.data()), 0);
    ASSERT_EQ(dup2(ends[0], STDIN_FILENO), STDIN_FILENO);
    close(ends[0]);
    writer_ = ends[1];
  }
  void TearDown() override {
    if (writer_ >= 0) close(writer_);
    dup2(saved_, STDIN_FILENO);
    close(saved_);
  }
  void Write(std::string_view bytes) const {
    ASSERT_EQ(write(writer_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void CloseWriter() {
    close(writer_);
    writer_ = -1;
  }
  int saved_ = -1;
  int writer_ = -1;
};

// A CR LF cut between two reads is one line end: the LF that comes first
// in the next read makes no empty line, and later lines keep their numbers.
TEST_F(StandardInput, ACRLFCutBetweenTwoReadsIsOneLineEnd) {
  LineReader lines([] {});
  Write("one\r");
  const auto first = lines.Next();
  if (!first) FAIL();
  EXPECT_EQ(first->bytes, "one");
  EXPECT_EQ(first->number, 1U);
  Write("\ntwo\r\nthree\r");
  const auto second = lines.Next();
  if (!second) FAIL();
  EXPECT_EQ(second->bytes, "two");
  EXPECT_EQ(second->number, 2U);
  const auto third = lines.Next();
  if (!third) FAIL();
  EXPECT_EQ(third->bytes, "three");
  EXPECT_EQ(third->number, 3U);
  Write("\n");
  CloseWriter();
  EXPECT_FALSE(lines.Next());
  EXPECT_EQ(lines.error(), 0);
}

// The state of thread `tid` of this process, as /proc has it ('S' asleep).
char ThreadState(pid_t tid) {
  std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::string all((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const std::size_t close = all.rfind(')');
  return close != std::string::npos && close + 2 < all.size() ? all[close + 2] : '?';
}

// A standard input left non-blocking (as a parent may leave a pipe) is
// waited on, not taken for a failure: the line is written only once the
// reader sleeps on the empty pipe.
TEST_F(StandardInput, ANonBlockingStandardInputIsWaitedOn) {
  ASSERT_EQ(fcntl(STDIN_FILENO, F_SETFL, fcntl(STDIN_FILENO, F_GETFL) | O_NONBLOCK), 0);
  const pid_t reader = gettid();
  std::atomic<bool> done = false;
  std::thread writer([&] {
    // Until the reader sleeps (in its wait) or has given up; bounded.
    for (int k = 0; k < 100'000 && !done && ThreadState(reader) != 'S'; ++k) std::this_thread::yield();
    Write("late\n");
    CloseWriter();
  });
  LineReader lines([] {});
  const auto line = lines.Next();
  done = true;
  writer.join();
  if (!line) FAIL() << "error " << lines.error();
  EXPECT_EQ(line->bytes, "late");
  EXPECT_EQ(lines.error(), 0);
}

}  // namespace
}  // namespace getmnem

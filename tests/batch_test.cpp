// getmnem --check --each-line: an export checked in one run, a report line
// a record on standard output, one summary on standard error.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <initializer_list>
#include <set>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "tests/command.h"
#include "tests/fixtures/exports.h"
#include "tests/subprocess.h"

namespace {

using testing_support::kExportMnemonics;
using testing_support::kExportPassPhrase;
using testing_support::Result;
using testing_support::Stdout;

const std::vector<std::string> kEnv = {"TZ=UTC0", "LC_ALL=C"};

// The text of the export record called `name`.
std::string Text(std::string_view name) {
  for (const auto& record : testing_support::kExportRecords) {
    if (record.name == name) return std::string(record.text);
  }
  ADD_FAILURE() << "no export record " << name;
  return {};
}

// The pieces, one after another.
std::string Joined(std::initializer_list<std::string_view> pieces) {
  std::string joined;
  for (const std::string_view piece : pieces) joined.append(piece);
  return joined;
}

Result EachLine(const std::string& form, std::string_view input) {
  return testing_support::Run({GETMNEM_BINARY, "--check", "--each-line", form}, kEnv, Stdout::kPipe, input);
}

Result WithStdin(const std::string& records) {
  return EachLine("--stdin", std::string(kExportPassPhrase) + "\n" + records);
}

// The report's lines, each cut after its verdict ("3\tid\tdamaged"), and
// the whole lines.
std::vector<std::string> Verdicts(const std::string& out) {
  std::vector<std::string> verdicts;
  for (std::size_t at = 0; at < out.size();) {
    const std::size_t end = std::min(out.find('\n', at), out.size());
    const std::string line = out.substr(at, end - at);
    std::size_t tab = line.find('\t');
    tab = line.find('\t', tab + 1);
    verdicts.push_back(line.substr(0, line.find('\t', tab + 1)));
    at = end + 1;
  }
  return verdicts;
}

// The message of the one dated line on standard error.
std::string Summary(const std::string& err) {
  const std::vector<std::string> messages = testing_support::Messages(err);
  EXPECT_EQ(messages.size(), 1U) << err;
  return messages.empty() ? err : messages.back();
}

// A pass file of the test's own, holding `content`, gone with the object.
struct PassFile {
  explicit PassFile(const std::string& content) {
    const int fd = mkstemp(path.data());
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
    close(fd);
  }
  PassFile(const PassFile&) = delete;
  PassFile& operator=(const PassFile&) = delete;
  ~PassFile() { unlink(path.data()); }
  [[nodiscard]] std::string Option() const { return "--pass-file=" + std::string(path.data()); }
  std::array<char, 32> path{"/tmp/getmnem-each-line-XXXXXX"};
};

struct Case {
  std::string_view what;
  std::string records;  // after the pass phrase line
  std::vector<std::string> verdicts;
  int status;
  std::string summary;
};

std::vector<Case> Cases() {
  const std::string too_long((std::size_t{1} << 20) + 10, 'A');
  return {
      {"ids after tabs", "a1\t" + Text("whole0") + "\na2\t" + Text("whole1") + "\n",
       {"1\ta1\twhole", "2\ta2\twhole"}, 0, "Check: 2 of 2 records open whole"},
      {"quoted CSV with a header",
       "id,enc\n\"k1\",\"" + Text("whole0") + "\"\n\"k,2\",\"" + Text("plain") + "\"\n",
       {"1\tid\theader", "2\tk1\twhole", "3\tk,2\topens"}, 0,
       "Check: 1 of 2 records open whole (line 1 taken for the column names); 1 opens to a text that is no phrase "
       "(line 3)"},
      {"spaces, CR LF, no final line feed", "r1 " + Text("whole0") + "\r\nr2 " + Text("twelve"),
       {"1\tr1\twhole", "2\tr2\twhole"}, 0, "Check: 2 of 2 records open whole"},
      {"blank and comment lines, no id, trailing blanks", "\n# a comment\n" + Text("whole2") + " \t\n\n",
       {"3\t\twhole"}, 0, "Check: 1 of 1 records open whole"},
      {"a cut and a short record", Text("whole0") + "\n" + Text("whole1").substr(0, 149) + "\nAAAA\n",
       {"1\t\twhole", "2\t\tcut", "3\t\ttoo-short"}, 1,
       "Check failed: 1 of 3 records open whole; 1 cut (line 2); 1 too short (line 3)"},
      {"every verdict",
       "w,"  + Text("whole0") + "\nc," + Text("whole1").substr(0, 149) + "\nd," + Text("lost line") + "\nn," +
           Text("cut") + "\no," + Text("other key") + "\ns,AAAA\nl," + too_long + "\nz," + Text("standard") +
           "\np," + Text("plain") + "\nm," + Text("damaged") + "\n",
       {"1\tw\twhole", "2\tc\tcut", "3\td\tdamaged", "4\tn\tnot-whole", "5\to\tdoes-not-open", "6\ts\ttoo-short",
        "7\t\ttoo-long", "8\tz\ttoo-short", "9\tp\topens", "10\tm\tmended"},
       3,
       "Check failed: 1 of 10 records open whole; 1 opens to a text that is no phrase (line 9); 1 mended (line 10); 1 "
       "cut (line 2); 1 damaged (line 3); 1 not whole (line 4); 2 too short (lines 6, 8); 1 too long (line 7); 1 does "
       "not open (line 5)"},
      // A mend ranks below every failure and above a whole record.
      {"a mended record among whole ones", Text("whole0") + "\n" + Text("damaged") + "\n" + Text("whole2") + "\n",
       {"1\t\twhole", "2\t\tmended", "3\t\twhole"}, 4, "Check failed: 2 of 3 records open whole; 1 mended (line 2)"},
      {"a mended and a cut record", Text("damaged") + "\n" + Text("whole1").substr(0, 149) + "\n",
       {"1\t\tmended", "2\t\tcut"}, 1, "Check failed: 0 of 2 records open whole; 1 mended (line 1); 1 cut (line 2)"},
      {"bytes no id should hold, a NUL in a text", std::string("x\0y\t", 4) + Text("whole0") + "\nq\t" +
           Text("whole1").substr(0, 100) + std::string("\0", 1) + Text("whole1").substr(100) + "\n",
       {"1\tx\\x00y\twhole", "2\tq\tmended"}, 4, "Check failed: 1 of 2 records open whole; 1 mended (line 2)"},
  };
}

TEST(EachLine, ReportsEveryRecordInOrder) {
  for (const Case& c : Cases()) {
    const Result r = WithStdin(c.records);
    EXPECT_EQ(r.exit_status, c.status) << c.what << ": " << r.err;
    EXPECT_EQ(Verdicts(r.out), c.verdicts) << c.what << ":\n" << r.out;
    EXPECT_EQ(Summary(r.err), c.summary) << c.what;
  }
}

// The details are those of the single record's check; a standard-alphabet
// text says so; a too-long line says how long a line may be.
TEST(EachLine, DetailsSayWhatTheSingleCheckSays) {
  const Result r =
      WithStdin(Text("whole0") + "\n" + Text("standard") + "\n" + std::string((std::size_t{1} << 20) + 10, 'A') + "\n");
  EXPECT_NE(r.out.find("1\t\twhole\tthe pass phrase opens the record: a whole BIP-39 phrase of 24 English words\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("the text seems to use the standard base64 alphabet"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("3\t\ttoo-long\tthe line holds more than 1,048,576 bytes\n"), std::string::npos) << r.out;
}

// Nothing of any mnemonic reaches either stream: no two neighbouring words
// of one stand side by side in the report or the summary.
TEST(EachLine, ShowsNothingOfAnyMnemonic) {
  std::string seen;
  for (const Case& c : Cases()) {
    const Result r = WithStdin(c.records);
    seen += r.out + r.err;
  }
  for (const std::string_view mnemonic : kExportMnemonics) {
    std::vector<std::string_view> words;
    for (std::size_t at = 0; at < mnemonic.size();) {
      const std::size_t end = std::min(mnemonic.find(' ', at), mnemonic.size());
      words.push_back(mnemonic.substr(at, end - at));
      at = end + 1;
    }
    for (std::size_t i = 0; i + 1 < words.size(); ++i) {
      const std::string pair = std::string(words[i]) + " " + std::string(words[i + 1]);
      EXPECT_EQ(seen.find(pair), std::string::npos) << pair;
    }
  }
}

// A first line is the export's header only when its text is a column's
// name and opens nothing; any other first line is a record, counted as
// the rest are.
TEST(EachLine, AHeaderIsAColumnsNameThatOpensNothing) {
  const std::string whole = Text("whole0");
  struct Row {
    std::string first;
    std::string verdict;  // of line 1
  };
  for (const Row& row : std::vector<Row>{
           {"record_id,mnemonic_ciphertext_urlsafe", "1\trecord_id\theader"},
           {"id,enc", "1\tid\theader"},
           {"id;encryptedMnemonic", "1\tid\theader"},
           {"id,Mnemonic ciphertext", "1\tid\theader"},
           {R"("record","text")", "1\trecord\theader"},
           {"user-1,", "1\tuser-1\ttoo-short"},
           {"user-1,QUJD", "1\tuser-1\ttoo-short"},
           {"ID,ENC", "1\tID\ttoo-short"},
           {"user-1," + whole.substr(0, 20), "1\tuser-1\ttoo-short"},
           {"user-1,mnemonic=", "1\tuser-1\ttoo-short"},
       }) {
    const Result r = WithStdin(row.first + "\nuser-2," + whole + "\n");
    const std::vector<std::string> verdicts = Verdicts(r.out);
    ASSERT_EQ(verdicts.size(), 2U) << row.first << "\n" << r.out;
    EXPECT_EQ(verdicts[0], row.verdict) << row.first;
    const bool header = row.verdict.ends_with("header");
    EXPECT_EQ(r.exit_status, header ? 0 : 1) << row.first << ": " << r.err;
    EXPECT_EQ(Summary(r.err), header ? "Check: 1 of 1 records open whole (line 1 taken for the column names)"
                                     : "Check failed: 1 of 2 records open whole; 1 too short (line 1)")
        << row.first;
  }
}

// Only the export's first record line can be its header: a line of
// column names further down (a second export's header pasted in) is a
// record that fails, counted and named.
TEST(EachLine, OnlyTheFirstLineIsTakenForTheHeader) {
  const std::string whole = Text("whole0");
  const Result r = WithStdin("id,enc\n" + whole + "\nid,enc\n" + whole + "\n");
  EXPECT_EQ(Verdicts(r.out), (std::vector<std::string>{"1\tid\theader", "2\t\twhole", "3\tid\ttoo-short", "4\t\twhole"}));
  EXPECT_EQ(r.exit_status, 1) << r.err;
  EXPECT_EQ(Summary(r.err),
            "Check failed: 2 of 3 records open whole (line 1 taken for the column names); 1 too short (line 3)");
}

// Fields: the separator is the first tab, comma or semicolon outside
// quotes, a space only where none is; "" in quotes is a quote; the text is
// the last field and the id all before it.
TEST(EachLine, FieldsAreSplitAsAnExportWritesThem) {
  const std::string whole = Text("whole0");
  struct Row {
    std::string line;
    std::string verdict;
  };
  for (const Row& row : std::vector<Row>{
           {"a;" + whole, "2\ta\twhole"},
           {"a;b;" + whole, "2\ta;b\twhole"},
           {R"("a,b";)" + whole, "2\ta,b\twhole"},
           {R"("k ""1""",)" + whole, "2\tk \"1\"\twhole"},
           {"k1 , \"" + whole + "\"", "2\tk1\twhole"},
           {"first second " + whole, "2\tfirst second\twhole"},
           {"\"a b\" " + whole, "2\ta b\twhole"},
       }) {
    const Result r = WithStdin("w," + whole + "\n" + row.line + "\n");
    ASSERT_EQ(Verdicts(r.out).size(), 2U) << row.line;
    EXPECT_EQ(Verdicts(r.out)[1], row.verdict) << row.line;
  }
  // A line of any length up to the limit keeps its id.
  const std::string long_id(500000, 'x');
  const Result r = WithStdin(long_id + "," + whole + "\n");
  EXPECT_EQ(Verdicts(r.out), (std::vector<std::string>{"1\t" + long_id + "\twhole"}));
}

// An id is written so that it reads back: the man page's recipe (python3's
// escape_decode) gives the bytes of the export's id again, and two ids
// that differ stay apart.
TEST(EachLine, IdsReadBack) {
  const std::string whole = Text("whole0");
  const std::vector<std::string> ids = {"\xc3\xa9mile",   "a\\x09b",        "a\tb",          "a\x1b[31mb",
                                        "bad\xff\xfe",    "c1\xc2\x85",      "cut\xe2\x82",   std::string("nul\0x", 5),
                                        "back\\slash",    "\xe6\x97\xa5\xe6\x9c\xac"};
  std::string records;
  for (const std::string& id : ids) {
    std::string quoted;
    for (const char c : id) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    records.append("\"").append(quoted).append("\",").append(whole).append("\n");
  }
  const Result r = WithStdin(records);
  std::vector<std::string> written;
  for (std::size_t at = 0; at < r.out.size();) {
    const std::size_t end = r.out.find('\n', at);
    const std::string line = r.out.substr(at, end - at);
    const std::size_t tab = line.find('\t');
    written.push_back(line.substr(tab + 1, line.find('\t', tab + 1) - tab - 1));
    at = end + 1;
  }
  ASSERT_EQ(written.size(), ids.size()) << r.out;
  std::set<std::string> distinct(written.begin(), written.end());
  EXPECT_EQ(distinct.size(), written.size());
  for (std::size_t k = 0; k < ids.size(); ++k) {
    for (const char c : written[k]) {
      const auto byte = static_cast<unsigned char>(c);
      EXPECT_TRUE(byte >= 0x20 && byte != 0x7F) << "a control byte in " << written[k];
    }
    const Result back = testing_support::Run(
        {"/usr/bin/python3", "-c",
         "import codecs,sys; sys.stdout.buffer.write(codecs.escape_decode(sys.argv[1].encode())[0])", written[k]},
        kEnv);
    EXPECT_EQ(back.out, ids[k]) << written[k];
  }
}

// A plain mnemonic given where a record should be: named so, with status
// 1, and no word of it on either stream.
TEST(EachLine, APlainMnemonicIsNamedAndNeverEchoed) {
  const std::string_view twelve = kExportMnemonics[3];
  const Result r = WithStdin(Text("whole0") + "\n" + std::string(twelve) + "\n");
  EXPECT_EQ(Verdicts(r.out), (std::vector<std::string>{"1\t\twhole", "2\t\tplain-mnemonic"}));
  EXPECT_EQ(r.exit_status, 1) << r.err;
  EXPECT_EQ(Summary(r.err), "Check failed: 1 of 2 records open whole; 1 plain mnemonic (line 2)");
  for (std::size_t at = 0; at < twelve.size();) {
    const std::size_t end = std::min(twelve.find(' ', at), twelve.size());
    const std::string word(twelve.substr(at, end - at));
    if (word.size() > 4) {
      EXPECT_EQ((r.out + r.err).find(word), std::string::npos) << word;
    }
    at = end + 1;
  }
}

// A report that cannot be written keeps the records' status where that
// is worse than the failed write's.
TEST(EachLine, AFailedReportKeepsAWorseStatus) {
  const Result r = testing_support::Run({GETMNEM_BINARY, "--check", "--each-line", "--stdin"}, kEnv, Stdout::kDevFull,
                                        std::string(kExportPassPhrase) + "\n" + Text("other key") + "\n");
  EXPECT_EQ(r.exit_status, 3) << r.err;
  EXPECT_NE(r.err.find("Error writing the report: No space left on device"), std::string::npos) << r.err;
  const Result whole = testing_support::Run({GETMNEM_BINARY, "--check", "--each-line", "--stdin"}, kEnv,
                                            Stdout::kDevFull, std::string(kExportPassPhrase) + "\n" + Text("whole0") + "\n");
  EXPECT_EQ(whole.exit_status, 1) << whole.err;
}

// The pass phrase from a file, as from the first line of standard input.
TEST(EachLine, TakesThePassPhraseFromAFile) {
  const PassFile pass(std::string(kExportPassPhrase) + "\n");
  const Result r = EachLine(pass.Option(), Text("whole0") + "\n" + Text("other key") + "\n");
  EXPECT_EQ(r.exit_status, 3) << r.err;
  EXPECT_EQ(Verdicts(r.out), (std::vector<std::string>{"1\t\twhole", "2\t\tdoes-not-open"}));
  EXPECT_EQ(Summary(r.err), "Check failed: 1 of 2 records open whole; 1 does not open (line 2)");
}

// A pass file that starts with a byte-order mark: the slip is named as the
// file's, for the operator to look at the file.
TEST(EachLine, AByteOrderMarkIsNamedAsThePassFiles) {
  const PassFile pass("\xEF\xBB\xBF" + std::string(kExportPassPhrase) + "\n");
  const Result r = EachLine(pass.Option(), Text("whole0") + "\n");
  EXPECT_EQ(r.exit_status, 3) << r.err;
  EXPECT_NE(r.err.find("Warning: a pass phrase without the byte-order mark the pass file starts with opens the "
                       "record; check the pass phrase"),
            std::string::npos)
      << r.err;
}

// Records that cannot be read (standard input a directory) are misuse,
// said so, with no report.
TEST(EachLine, RecordsThatCannotBeReadAreMisuse) {
  const PassFile pass(std::string(kExportPassPhrase) + "\n");
  const int directory = open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(directory, 0);
  std::array<int, 2> err{};
  ASSERT_EQ(pipe2(err.data(), O_CLOEXEC), 0);
  testing_support::Child child{{GETMNEM_BINARY, "--check", "--each-line", pass.Option()}, kEnv};
  child.fds = {directory, testing_support::kDevNull, err[1]};
  const pid_t pid = testing_support::Start(child);
  close(directory);
  close(err[1]);
  std::string said;
  std::array<char, 4096> buffer{};
  for (ssize_t n = 0; (n = read(err[0], buffer.data(), buffer.size())) > 0;) said.append(buffer.data(), static_cast<std::size_t>(n));
  close(err[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status << ": " << said;
  EXPECT_NE(said.find("Error reading the records: Is a directory"), std::string::npos) << said;
}

// Misuse: status 2, nothing on standard output, one line that says why.
TEST(EachLine, MisuseSaysWhy) {
  struct Misuse {
    std::vector<std::string> args;
    std::string input;
    std::string_view says;
  };
  const std::string pass = std::string(kExportPassPhrase) + "\n";
  for (const Misuse& m : std::vector<Misuse>{
           {{"--check", "--each-line", "--stdin"}, pass, "standard input holds no record"},
           {{"--check", "--each-line", "--stdin"}, pass + "# only a comment\n\n", "standard input holds no record"},
           {{"--check", "--each-line", "--stdin"}, pass + "id,enc\n", "standard input holds no record"},
           {{"--check", "--each-line", "--stdin"}, "", "standard input is empty"},
           {{"--check", "--each-line", "--pass-file=/nonexistent/pass"}, Text("whole0"), "No such file or directory"},
           {{"--check", "--each-line", Text("whole0")}, "", "--check --each-line takes one of"},
           {{"--check", "--each-line"}, "", "--check --each-line takes one of"},
           {{"--each-line", "--stdin"}, pass + Text("whole0"), "--each-line goes with --check"},
           {{"--check", "--each-line", "-"}, Text("whole0"), "no terminal to ask the pass phrase on"},
       }) {
    std::vector<std::string> argv = m.args;
    argv.insert(argv.begin(), GETMNEM_BINARY);
    const Result r = testing_support::Run(argv, kEnv, Stdout::kPipe, m.input);
    EXPECT_EQ(r.exit_status, 2) << m.says << ": " << r.err;
    EXPECT_EQ(r.out, "") << m.says;
    EXPECT_NE(r.err.find(m.says), std::string::npos) << r.err;
  }
}

// A line holds up to 1 MiB, its line end apart, whether or not a line end
// ends it, and keeps its id however long; the rest of a longer line,
// however long, is no record of its own.
TEST(EachLine, ALineHoldsUpTo1MiB) {
  constexpr std::size_t kLimit = std::size_t{1} << 20;
  const std::string whole = "id," + Text("whole0");
  // Trailing blanks are no part of the record, but they count in the line.
  const auto line_of = [&](std::size_t length) { return whole + std::string(length - whole.size(), ' '); };
  struct Row {
    std::size_t length;
    bool too_long;
  };
  for (const Row row : {Row{kLimit - 1, false}, Row{kLimit, false}, Row{kLimit + 1, true}}) {
    for (const std::string_view eol : {"\n", "\r\n", "\r", ""}) {
      SCOPED_TRACE(std::to_string(row.length) + " ended by " + testing::PrintToString(std::string(eol)));
      const Result r = WithStdin(line_of(row.length) + std::string(eol));
      EXPECT_EQ(Verdicts(r.out), (std::vector<std::string>{row.too_long ? "1\t\ttoo-long" : "1\tid\twhole"}));
      EXPECT_EQ(r.exit_status, row.too_long ? 1 : 0) << r.err;
    }
  }
  for (const std::size_t length : {kLimit + 300000, std::size_t{3} * kLimit}) {
    SCOPED_TRACE(length);
    const Result r = WithStdin(std::string(length, 'A') + "\n" + whole + "\n");
    EXPECT_EQ(Verdicts(r.out), (std::vector<std::string>{"1\t\ttoo-long", "2\tid\twhole"}));
    EXPECT_EQ(Summary(r.err), "Check failed: 1 of 2 records open whole; 1 too long (line 1)");
  }
}

// CR LF line ends, the pass phrase's line included, give the report that
// LF gives: a blank CR LF line is no record, a CR no part of one.
TEST(EachLine, CRLFLineEndsGiveTheSameReport) {
  for (const Case& c : Cases()) {
    std::string crlf;
    for (std::size_t k = 0; k < c.records.size(); ++k) {
      const bool lone_lf = c.records[k] == '\n' && (k == 0 || c.records[k - 1] != '\r');
      crlf += lone_lf ? std::string("\r\n") : std::string(1, c.records[k]);
    }
    const Result lf = WithStdin(c.records);
    const Result r = EachLine("--stdin", std::string(kExportPassPhrase) + "\r\n" + crlf + "\r\n \r\n");
    EXPECT_EQ(r.exit_status, lf.exit_status) << c.what << ": " << r.err;
    EXPECT_EQ(Verdicts(r.out), Verdicts(lf.out)) << c.what;
    EXPECT_EQ(Summary(r.err), Summary(lf.err)) << c.what;
  }
}

// A line ends at LF, CR LF or CR alone (old exports), a mix taken line by
// line: each record is its own, numbered as the lines are.
TEST(EachLine, EveryLineEndEndsARecord) {
  const std::string whole = Text("whole0");
  const std::string other = Text("other key");
  struct Row {
    std::string_view what;
    std::string records;
  };
  for (const Row& row : std::vector<Row>{
           {"CR alone", Joined({"a,", whole, "\rb,", other, "\rc,", whole, "\r"})},
           {"CR alone, none at the end", Joined({"a,", whole, "\rb,", other, "\rc,", whole})},
           {"a mix", Joined({"a,", whole, "\r\nb,", other, "\rc,", whole, "\n"})},
       }) {
    const Result r = WithStdin(row.records);
    EXPECT_EQ(Verdicts(r.out), (std::vector<std::string>{"1\ta\twhole", "2\tb\tdoes-not-open", "3\tc\twhole"}))
        << row.what;
    EXPECT_EQ(r.exit_status, 3) << row.what;
  }
  // The pass phrase's line may end with a CR alone too.
  const Result r = EachLine("--stdin", std::string(kExportPassPhrase) + "\ra," + whole + "\r");
  EXPECT_EQ(Verdicts(r.out), (std::vector<std::string>{"1\ta\twhole"})) << r.err;
}

// A field in double quotes is read without them, whether it is the id,
// the text or both.
TEST(EachLine, QuotedFieldsAreUnquoted) {
  const std::string text = Text("whole0");
  struct Row {
    std::string line;
    std::string verdict;
  };
  const std::string quoted = '"' + text + '"';
  for (const Row& row : std::vector<Row>{{"\"k1\"," + quoted, "2\tk1\twhole"},
                                         {quoted, "2\t\twhole"},
                                         {"\"k1\"," + text, "2\tk1\twhole"},
                                         {"k1," + quoted, "2\tk1\twhole"}}) {
    const Result r = WithStdin("w," + text + "\n" + row.line + "\n");
    ASSERT_EQ(Verdicts(r.out).size(), 2U) << row.line;
    EXPECT_EQ(Verdicts(r.out)[1], row.verdict) << row.line;
    EXPECT_EQ(r.exit_status, 0) << row.line << ": " << r.err;
  }
}

// The summary groups thousands, and names five lines of a kind before it
// elides the rest.
TEST(EachLine, TheSummaryCountsAndNamesLines) {
  struct Row {
    std::size_t whole;
    std::size_t short_ones;
    std::string summary;
  };
  for (const Row& row : std::vector<Row>{
           {1000, 0, "Check: 1,000 of 1,000 records open whole"},
           {1, 5, "Check failed: 1 of 6 records open whole; 5 too short (lines 2, 3, 4, 5, 6)"},
           {1, 6, "Check failed: 1 of 7 records open whole; 6 too short (lines 2, 3, 4, 5, 6, ...)"},
       }) {
    std::string records;
    for (std::size_t k = 0; k < row.whole; ++k) records += Text("whole0") + "\n";
    for (std::size_t k = 0; k < row.short_ones; ++k) records += "AAAA\n";
    const Result r = WithStdin(records);
    EXPECT_EQ(Summary(r.err), row.summary);
  }
}

// The verdict of a record in an export is the single check's: its
// detail is what --check says of that record alone, with the warning on
// the encrypted text it gives too.
TEST(EachLine, ARecordGetsTheVerdictOfTheSingleCheck) {
  const auto single = [](const std::string& text) {
    return testing_support::Getmnem({"--check", "--stdin"}, std::string(kExportPassPhrase) + "\n" + text + "\n");
  };
  struct Row {
    std::string_view what;
    std::string text;
    std::string word;
  };
  for (const Row& row : std::vector<Row>{
           {"an IV and nothing after it", "Lhz6grA1wmy7va5jLOoHBQ==", "opens"},
           {"a cut record", Text("whole1").substr(0, 149), "cut"},
           {"a damaged record", Text("lost line"), "damaged"},
           {"a record one slip from whole", Text("damaged"), "mended"},
           {"a phrase that is not whole", Text("cut"), "not-whole"},
       }) {
    SCOPED_TRACE(row.what);
    // Not the first line, which could be taken for a header.
    const Result r = WithStdin(Text("whole0") + "\nx," + row.text + "\n");
    const Result alone = single(row.text);
    const std::vector<std::string> said = testing_support::Messages(alone.err);
    ASSERT_FALSE(said.empty()) << alone.err;
    const std::string& verdict = said.back();
    const std::string detail = verdict.substr(verdict.find(": ") + 2);
    const std::string line = r.out.substr(r.out.find("\n2\t") + 1);
    EXPECT_TRUE(line.starts_with("2\tx\t" + row.word + "\t" + detail)) << line << "\nalone: " << verdict;
    for (const std::string& message : said) {
      // Where the damage is, as the single check's warning says it.
      if (const std::size_t near = message.find("near characters "); near != std::string::npos) {
        EXPECT_NE(line.find(message.substr(near)), std::string::npos) << message << "\n" << line;
      }
      if (message.starts_with("Warning: the encrypted text")) {
        EXPECT_NE(line.find(message.substr(std::string_view("Warning: ").size())), std::string::npos)
            << message << "\n" << line;
      }
    }
  }
}

// A pass phrase line longer than a line may be is misuse, not an empty
// pass phrase.
// When no record opens under the pass phrase, the ones a slip from it are
// tried once on the first that could tell: the slip is named by its kind
// and place, the report stays that of the pass phrase given, and
// --no-mend tries none.
TEST(EachLine, APassPhraseOneSlipAwayIsNamed) {
  std::string slipped(kExportPassPhrase);
  slipped.erase(3, 1);  // "onekey for the export"
  const std::string records = Text("whole0") + "\n" + Text("whole1") + "\n";
  const Result r = testing_support::Getmnem({"--check", "--each-line", "--stdin"}, slipped + "\n" + records);
  EXPECT_EQ(r.exit_status, 3) << r.err;
  EXPECT_EQ(Verdicts(r.out), (std::vector<std::string>{"1\t\tdoes-not-open", "2\t\tdoes-not-open"}));
  EXPECT_NE(r.err.find("Warning: a pass phrase with one character more after the 3rd opens the record; check the "
                       "pass phrase"),
            std::string::npos)
      << r.err;
  const Result off = testing_support::Getmnem({"--no-mend", "--check", "--each-line", "--stdin"}, slipped + "\n" + records);
  EXPECT_EQ(off.exit_status, 3) << off.err;
  EXPECT_EQ(off.err.find("a pass phrase with"), std::string::npos) << off.err;
  // One record opens: the pass phrase is right for it, and nothing is sought.
  const Result mixed =
      testing_support::Getmnem({"--check", "--each-line", "--stdin"}, std::string(kExportPassPhrase) + "\n" + records +
                                                                         Text("other key") + "\n");
  EXPECT_EQ(mixed.err.find("a pass phrase with"), std::string::npos) << mixed.err;
}

TEST(EachLine, APassPhraseLineTooLongIsMisuse) {
  const Result r = EachLine("--stdin", std::string((std::size_t{1} << 20) + 10, 'p') + "\n" + Text("whole0") + "\n");
  EXPECT_EQ(r.exit_status, 2) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(Summary(r.err), "Error reading the pass phrase: its line, the first of standard input, holds more than "
                            "1,048,576 bytes");
}

// On a terminal, a run that takes over a second says how far it is, and
// how many records failed so far, and erases that line before its
// summary. Records go in until the line is seen, however long that takes.
TEST(EachLine, TheProgressLineCountsFailures) {
  int master = -1;
  int slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  std::array<int, 2> in{};
  ASSERT_EQ(pipe2(in.data(), O_CLOEXEC), 0);
  testing_support::Child child{{GETMNEM_BINARY, "--check", "--each-line", "--stdin"}, kEnv};
  child.fds = {in[0], testing_support::kDevNull, slave};
  const pid_t pid = testing_support::Start(child);
  close(in[0]);
  close(slave);
  std::string batch;
  for (int k = 0; k < 500; ++k) batch += Text("whole0") + "\nAAAA\n";
  const std::string pass = std::string(kExportPassPhrase) + "\n";
  ASSERT_EQ(write(in[1], pass.data(), pass.size()), static_cast<ssize_t>(pass.size()));
  std::string seen;
  std::array<char, 4096> buffer{};
  const auto read_what_came = [&](int wait_ms) {
    pollfd p{master, POLLIN, 0};
    while (poll(&p, 1, wait_ms) > 0) {
      const ssize_t n = read(master, buffer.data(), buffer.size());
      if (n <= 0) return false;
      seen.append(buffer.data(), static_cast<std::size_t>(n));
    }
    return true;
  };
  // Each batch is 1,000 records, so the count stays a multiple of 1,000.
  std::size_t batches = 0;
  for (; batches < 100'000 && seen.find("checked ") == std::string::npos; ++batches) {
    ASSERT_EQ(write(in[1], batch.data(), batch.size()), static_cast<ssize_t>(batch.size()));
    read_what_came(0);
  }
  close(in[1]);
  while (read_what_came(10000) && seen.find("records open whole") == std::string::npos) {
  }
  int status = 0;
  waitpid(pid, &status, 0);
  close(master);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
  const std::size_t line = seen.rfind("\rchecked ");
  ASSERT_NE(line, std::string::npos) << seen;
  const std::string progress = seen.substr(line + 1, seen.find_first_of("\r\n", line + 1) - line - 1);
  // "checked 2,000 records, 1,000 failed": half of those checked so far.
  const std::size_t comma = progress.find(" records, ");
  ASSERT_NE(comma, std::string::npos) << progress;
  std::string checked = progress.substr(8, comma - 8);
  std::string failed = progress.substr(comma + 10, progress.find(" failed") - comma - 10);
  std::erase(checked, ',');
  std::erase(failed, ',');
  EXPECT_EQ(std::stoul(checked), 2 * std::stoul(failed)) << progress;
  EXPECT_EQ(std::stoul(checked) % 1000, 0U) << progress;
  const std::size_t summary = seen.find("Check failed: ", line);
  ASSERT_NE(summary, std::string::npos) << seen;
  EXPECT_NE(seen.substr(line, summary - line).find("\r\x1b[K"), std::string::npos)
      << "the progress line was not erased before the summary: " << seen.substr(line);
}

}  // namespace

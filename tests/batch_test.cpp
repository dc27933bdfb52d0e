// getmnem --check --each-line: an export checked in one run, a report line
// a record on standard output, one summary on standard error.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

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
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  return err.size() > 20 ? err.substr(20, err.find('\n') - 20) : err;
}

struct Case {
  std::string_view what;
  std::string records;  // after the pass phrase line
  std::vector<std::string> verdicts;
  int status;
  std::string summary;
};

std::vector<Case> Cases() {
  const std::string too_long(70000, 'A');
  return {
      {"ids after tabs", "a1\t" + Text("whole0") + "\na2\t" + Text("whole1") + "\n",
       {"1\ta1\twhole", "2\ta2\twhole"}, 0, "Check: 2 of 2 records open whole"},
      {"quoted CSV with a header",
       "id,enc\n\"k1\",\"" + Text("whole0") + "\"\n\"k,2\",\"" + Text("plain") + "\"\n",
       {"1\tid\theader", "2\tk1\twhole", "3\tk,2\topens"}, 0, "Check: 2 of 2 records open whole"},
      {"spaces, CR LF, no final line feed", "r1 " + Text("whole0") + "\r\nr2 " + Text("twelve"),
       {"1\tr1\twhole", "2\tr2\twhole"}, 0, "Check: 2 of 2 records open whole"},
      {"blank and comment lines, no id, trailing blanks", "\n# a comment\n" + Text("whole2") + " \t\n\n",
       {"3\t\twhole"}, 0, "Check: 1 of 1 records open whole"},
      {"a cut and a short record", Text("whole0") + "\n" + Text("whole1").substr(0, 150) + "\nAAAA\n",
       {"1\t\twhole", "2\t\tcut", "3\t\ttoo-short"}, 1,
       "Check failed: 1 of 3 records open whole; 1 cut (line 2); 1 too short (line 3)"},
      {"every verdict",
       "w,"  + Text("whole0") + "\nc," + Text("whole1").substr(0, 150) + "\nd," + Text("damaged") + "\nn," +
           Text("cut") + "\no," + Text("other key") + "\ns,AAAA\nl," + too_long + "\nz," + Text("standard") +
           "\np," + Text("plain") + "\n",
       {"1\tw\twhole", "2\tc\tcut", "3\td\tdamaged", "4\tn\tnot-whole", "5\to\tdoes-not-open", "6\ts\ttoo-short",
        "7\t\ttoo-long", "8\tz\ttoo-short", "9\tp\topens"},
       3,
       "Check failed: 2 of 9 records open whole; 1 cut (line 2); 1 damaged (line 3); 1 not whole (line 4); 2 too "
       "short (lines 6, 8); 1 too long (line 7); 1 do not open (line 5)"},
      {"bytes no id should hold, a NUL in a text", std::string("x\0y\t", 4) + Text("whole0") + "\nq\t" +
           Text("whole1").substr(0, 100) + std::string("\0", 1) + Text("whole1").substr(100) + "\n",
       {"1\tx\\x00y\twhole", "2\tq\tcut"}, 1, "Check failed: 1 of 2 records open whole; 1 cut (line 2)"},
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
  const Result r = WithStdin(Text("whole0") + "\n" + Text("standard") + "\n" + std::string(70000, 'A') + "\n");
  EXPECT_NE(r.out.find("1\t\twhole\tthe pass phrase opens the record: a whole BIP-39 phrase of 24 English words\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("the text seems to use the standard base64 alphabet"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("3\t\ttoo-long\tthe line holds more than 65,536 bytes\n"), std::string::npos) << r.out;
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

// The pass phrase from a file, as from the first line of standard input.
TEST(EachLine, TakesThePassPhraseFromAFile) {
  char path[] = "/tmp/getmnem-each-line-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  const std::string content = std::string(kExportPassPhrase) + "\n";
  ASSERT_EQ(write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
  close(fd);
  const Result r = EachLine(std::string("--pass-file=") + path, Text("whole0") + "\n" + Text("other key") + "\n");
  unlink(path);
  EXPECT_EQ(r.exit_status, 3) << r.err;
  EXPECT_EQ(Verdicts(r.out), (std::vector<std::string>{"1\t\twhole", "2\t\tdoes-not-open"}));
  EXPECT_EQ(Summary(r.err), "Check failed: 1 of 2 records open whole; 1 do not open (line 2)");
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

}  // namespace

// End-to-end tests of the built getmnem binary.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/fixtures/cases.h"
#include "tests/subprocess.h"

namespace {

using namespace std::string_view_literals;
using testing_support::Result;
using testing_support::Run;
using testing_support::Stdout;
using testing_support::kFixtures;
using testing_support::kTypical;
using testing_support::kTypicalUnderWrongCase;

const std::vector<std::string> kEnv = {"TZ=UTC0", "LC_ALL=C"};

Result Getmnem(std::vector<std::string> args, Stdout out = Stdout::kPipe,
               const std::vector<std::string>& env = kEnv) {
  args.insert(args.begin(), GETMNEM_BINARY);
  return Run(args, env, out);
}

Result GetmnemWithInput(const std::string& flag, std::string_view input) {
  return Run({GETMNEM_BINARY, flag}, kEnv, Stdout::kPipe, input);
}

struct LogLine {
  std::tm stamp{};
  std::string message;
};

// Parses exactly one log line: "YYYY/MM/DD HH:MM:SS ", the message, "\n".
std::optional<LogLine> ParseLogLine(const std::string& text) {
  constexpr std::string_view kShape = "dddd/dd/dd dd:dd:dd ";
  if (text.size() < kShape.size() + 1 || !text.ends_with('\n')) return std::nullopt;
  for (std::size_t i = 0; i < kShape.size(); ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    if (kShape[i] == 'd' ? !digit : text[i] != kShape[i]) return std::nullopt;
  }
  const std::string_view body(text.data() + kShape.size(), text.size() - kShape.size() - 1);
  if (body.find('\n') != std::string_view::npos) return std::nullopt;
  auto number = [&](std::size_t at, std::size_t width) { return std::stoi(text.substr(at, width)); };
  LogLine line;
  line.stamp.tm_year = number(0, 4) - 1900;
  line.stamp.tm_mon = number(5, 2) - 1;
  line.stamp.tm_mday = number(8, 2);
  line.stamp.tm_hour = number(11, 2);
  line.stamp.tm_min = number(14, 2);
  line.stamp.tm_sec = number(17, 2);
  line.message = body;
  return line;
}

TEST(Getmnem, PrintsTheMnemonicByteForByte) {
  for (const auto& f : kFixtures) {
    const Result r = Getmnem({std::string(f.pass_phrase), std::string(f.text)});
    EXPECT_EQ(r.exit_status, 0) << f.name << ": " << r.err;
    EXPECT_EQ(r.out, std::string(f.mnemonic) + "\n") << f.name;
    EXPECT_EQ(r.err, "") << f.name;
  }
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The demo sample, made by examples/make-sample.sh with the openssl command line.
TEST(Getmnem, DecryptsTheDemoSample) {
  const std::string dir = GETMNEM_EXAMPLES_DIR;
  const std::string mnemonic = ReadFile(dir + "/mnemonic.txt");
  ASSERT_FALSE(mnemonic.empty());
  const Result r = Getmnem({ReadFile(dir + "/pass-phrase.txt"), ReadFile(dir + "/mnemonic.enc")});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.out, mnemonic + "\n");
}

// The largest argument Linux passes (131,071 characters, line breaks
// included), encrypted by python3 `cryptography` under "largest argument";
// the plaintext is byte i = i * 7 mod 251.
TEST(Getmnem, DecryptsTheLargestPossibleArgument) {
  const std::string text = ReadFile(std::string(GETMNEM_FIXTURES_DIR) + "/largest-argument.enc");
  ASSERT_EQ(text.size(), 131071U);
  std::string expected;
  for (std::size_t i = 0; i < 98285; ++i) expected.push_back(static_cast<char>(i * 7 % 251));
  const Result r = Getmnem({"largest argument", text});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.out.size(), expected.size() + 1);
  EXPECT_TRUE(r.out == expected + "\n") << "plaintext differs";
}

// The pass phrase argument is overwritten once the key is made, so the
// process list no longer shows it while the output is written: here a
// mnemonic larger than the pipe keeps the write blocked while we look.
TEST(Getmnem, ThePassPhraseLeavesTheProcessListOnceTheKeyIsMade) {
  const std::string text = ReadFile(std::string(GETMNEM_FIXTURES_DIR) + "/largest-argument.enc");
  const std::string pass_phrase = "largest argument";
  std::array<int, 2> out{};
  ASSERT_EQ(pipe2(out.data(), O_CLOEXEC), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    dup2(open("/dev/null", O_WRONLY), STDERR_FILENO);
    const std::string program = GETMNEM_BINARY;
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(pass_phrase.c_str()),
                    const_cast<char*>(text.c_str()), nullptr};
    char* envp[] = {nullptr};
    execve(argv[0], argv, envp);
    _exit(127);
  }
  close(out[1]);
  // Blocked in its write once the pipe is full.
  const int capacity = fcntl(out[0], F_GETPIPE_SZ);
  int queued = 0;
  for (int i = 0; i < 10000 && queued < capacity; ++i) {
    ASSERT_EQ(ioctl(out[0], FIONREAD, &queued), 0);
    if (queued < capacity) usleep(1000);
  }
  ASSERT_EQ(queued, capacity) << "the output never filled the pipe";
  const std::string cmdline = ReadFile("/proc/" + std::to_string(pid) + "/cmdline");
  EXPECT_NE(cmdline.find(text.substr(0, 100)), std::string::npos) << "not the process looked for";
  EXPECT_EQ(cmdline.find(pass_phrase), std::string::npos) << "the pass phrase is still in the process list";

  std::array<char, 65536> buf{};
  while (read(out[0], buf.data(), buf.size()) > 0) {
  }
  close(out[0]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// The output is that of the first two alone; a warning says how many were
// dropped, the usual sign of a text split by the shell.
TEST(Getmnem, WarnsOfArgumentsPastTheSecond) {
  struct Case {
    std::vector<std::string> extra;
    std::string_view warning;
  };
  const Case cases[] = {
      {{"extra"}, "Warning: 1 argument past the second ignored; "},
      {{"extra", ""}, "Warning: 2 arguments past the second ignored; "},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {std::string(kTypical.pass_phrase), std::string(kTypical.text)};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const Result r = Getmnem(args);
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.out, std::string(kTypical.mnemonic) + "\n");
    const auto line = ParseLogLine(r.err);
    ASSERT_TRUE(line) << r.err;
    EXPECT_TRUE(line->message.starts_with(c.warning)) << line->message;
  }
}

// Splits stderr into its log lines' messages, checking the shape of each.
std::vector<std::string> Messages(const std::string& err) {
  std::vector<std::string> messages;
  std::size_t at = 0;
  while (at < err.size()) {
    const std::size_t end = err.find('\n', at);
    if (end == std::string::npos) break;
    const auto line = ParseLogLine(err.substr(at, end + 1 - at));
    messages.push_back(line ? line->message : "not a log line: " + err.substr(at, end - at));
    at = end + 1;
  }
  return messages;
}

// A damaged text: stdout and the exit status are what they always were (the
// mnemonic cut short at the first bad group), and one warning names the
// character to blame. Expected prefixes are of the plaintext the
// independent tool encrypted, since CFB decrypts a cut text to a prefix.
TEST(Getmnem, WarnsWhereAMalformedTextCutsTheMnemonic) {
  const std::string text(kTypical.text);
  const std::string mnemonic(kTypical.mnemonic);
  auto with = [&](std::size_t at, std::string_view what, std::size_t replaced) {
    return text.substr(0, at) + std::string(what) + text.substr(at + replaced);
  };
  struct Case {
    std::string_view what;
    std::string text;
    std::string warning;  // empty: none
    std::size_t kept;     // bytes of the mnemonic written
  };
  const std::string cut = ": the mnemonic is cut short there";
  const Case cases[] = {
      {"space between groups", with(60, " ", 0), "at character 61 (' ')" + cut, 29},
      {"tab inside a group", with(61, "\t", 0), "at character 62 (byte 0x09)" + cut, 29},
      {"standard alphabet +", with(40, "+", 1), "at character 41 ('+')" + cut, 14},
      {"standard alphabet /", with(41, "/", 1), "at character 42 ('/')" + cut, 14},
      {"= midway", with(50, "=", 1), "at character 51 ('=')" + cut, 20},
      {"line breaks counted", with(60, "\r\n ", 0), "at character 63 (' ')" + cut, 29},
      {"lost last character", text.substr(0, text.size() - 1), "at character 125 ('i')" + cut, 77},
      {"well-formed", text, "", mnemonic.size()},
      {"data after padding", text + "!trailing junk", "", mnemonic.size()},
  };
  for (const auto& c : cases) {
    const Result r = Getmnem({std::string(kTypical.pass_phrase), c.text});
    EXPECT_EQ(r.exit_status, 0) << c.what;
    EXPECT_EQ(r.out, mnemonic.substr(0, c.kept) + "\n") << c.what;
    const auto messages = Messages(r.err);
    if (c.warning.empty()) {
      EXPECT_EQ(r.err, "") << c.what;
    } else {
      ASSERT_EQ(messages.size(), 1U) << c.what << ": " << r.err;
      EXPECT_EQ(messages[0], "Warning: encrypted text malformed " + c.warning) << c.what;
    }
  }
}

// Cut before 16 bytes: the warning comes first and says where to look.
TEST(Getmnem, WarnsBeforeACutLeavesTooFewBytes) {
  const std::string text = std::string(kTypical.text).insert(8, " ");
  const Result r = Getmnem({std::string(kTypical.pass_phrase), text});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.out, "\n");
  const std::vector<std::string> expected = {
      "Warning: encrypted text malformed at character 9 (' '): the mnemonic is cut short there",
      "Error decrypting mnemonic ciphertext too short"};
  EXPECT_EQ(Messages(r.err), expected) << r.err;
}

TEST(Getmnem, WrongPassPhraseGivesOtherBytesOfTheSameLength) {
  const Result r = Getmnem({"Correct horse battery staple", std::string(kTypical.text)});
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.out, std::string(kTypicalUnderWrongCase) + "\n");
  EXPECT_EQ(r.err, "");
}

TEST(Getmnem, ReportsAFailedDecryptionWithStatus1) {
  for (const std::string text : {"", "AAECAwQFBgcICQoLDA0O"}) {
    const Result r = Getmnem({"pass phrase", text});
    EXPECT_EQ(r.exit_status, 1) << '"' << text << '"';
    EXPECT_EQ(r.out, "\n") << '"' << text << '"';
    const auto line = ParseLogLine(r.err);
    ASSERT_TRUE(line) << r.err;
    EXPECT_EQ(line->message, "Error decrypting mnemonic ciphertext too short");
    EXPECT_EQ(r.err.find("pass phrase"), std::string::npos) << "secret in the log";
  }
}

TEST(Getmnem, NoArgumentShowsUsageWithStatus2) {
  const Result r = Getmnem({});
  EXPECT_EQ(r.exit_status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(r.err.starts_with("usage: getmnem")) << r.err;
}

// The forms that ask on the terminal, run without one (the runner detaches
// the child from it), say so and never wait for a pass phrase on a pipe.
TEST(Getmnem, AskingWithoutATerminalSaysSoWithStatus2) {
  for (const std::string& arg : {std::string(kTypical.text), std::string("-")}) {
    const Result r = GetmnemWithInput(arg, std::string(kTypical.text) + "\n");
    EXPECT_EQ(r.exit_status, 2) << arg;
    EXPECT_EQ(r.out, "") << arg;
    const std::string first_line = r.err.substr(0, r.err.find('\n') + 1);
    const auto line = ParseLogLine(first_line);
    ASSERT_TRUE(line) << r.err;
    EXPECT_EQ(line->message, "no terminal to ask the pass phrase on: give it as the first argument, or use --stdin");
    EXPECT_TRUE(r.err.substr(first_line.size()).starts_with("usage: getmnem")) << r.err;
  }
}

// getmnem --stdin: the pass phrase on the first line, the text in the rest.
TEST(Getmnem, ReadsPassPhraseAndTextFromStdin) {
  const std::string pass(kTypical.pass_phrase);
  const std::string text(kTypical.text);
  const std::string mnemonic = std::string(kTypical.mnemonic) + "\n";
  struct Case {
    std::string_view what;
    std::string input;
    std::string out;
  };
  const Case cases[] = {
      {"one line each", pass + "\n" + text + "\n", mnemonic},
      {"no final line feed", pass + "\n" + text, mnemonic},
      {"wrapped at 76 columns, CRLF", pass + "\r\n" + testing_support::Wrap(text, 76, "\r\n"), mnemonic},
      {"wrapped, no final line feed", pass + "\n" + testing_support::Wrap(text, 76, "\r\n").substr(0, text.size() + 2), mnemonic},
      {"empty pass phrase", "\n" + std::string(testing_support::kEmptyPassPhrase.text),
       std::string(testing_support::kEmptyPassPhrase.mnemonic) + "\n"},
      {"binary mnemonic, bytes unchanged", std::string(kFixtures[1].pass_phrase) + "\n" + std::string(kFixtures[1].text),
       std::string(kFixtures[1].mnemonic) + "\n"},
      // Anything after a padded group is ignored: exactly 1 MiB is allowed.
      {"exactly 1 MiB", [&] {
         std::string in = pass + "\n" + text + "\n";
         return in + std::string((std::size_t{1} << 20) - in.size(), 'x');
       }(), mnemonic},
  };
  for (const auto& c : cases) {
    const Result r = GetmnemWithInput("--stdin", c.input);
    EXPECT_EQ(r.exit_status, 0) << c.what << ": " << r.err;
    EXPECT_TRUE(r.out == c.out) << c.what;
    EXPECT_EQ(r.err, "") << c.what;
  }
}

// Input that cannot be used: nothing is decrypted.
TEST(Getmnem, RefusesUnusableStdin) {
  const std::string over = std::string(kTypical.pass_phrase) + "\n" + std::string(kTypical.text) + "\n" +
                           std::string(std::size_t{1} << 20, 'x');
  struct Case {
    std::string_view what;
    std::string flag;
    std::string input;
    int status;
    std::string message;
  };
  const Case cases[] = {
      {"--stdin empty", "--stdin", "", 2, "No pass phrase read: standard input is empty"},
      {"--stdin over 1 MiB", "--stdin", over, 2, "Nothing decrypted: standard input holds more than 1048576 bytes (1 MiB)"},
      {"--stdin without a text", "--stdin", "pass phrase\n", 1, "Error decrypting mnemonic ciphertext too short"},
  };
  for (const auto& c : cases) {
    const Result r = GetmnemWithInput(c.flag, c.input);
    EXPECT_EQ(r.exit_status, c.status) << c.what;
    EXPECT_EQ(r.out, c.status == 1 ? "\n" : "") << c.what;
    const auto line = ParseLogLine(r.err);
    ASSERT_TRUE(line) << c.what << ": " << r.err;
    EXPECT_EQ(line->message, c.message) << c.what;
  }
}

TEST(Getmnem, HelpAndVersionGoToStdout) {
  for (const std::string flag : {"-h", "--help"}) {
    const Result r = Getmnem({flag});
    EXPECT_EQ(r.exit_status, 0) << flag;
    EXPECT_TRUE(r.out.starts_with("usage: getmnem PASS_PHRASE ENCRYPTED_MNEMONIC\n")) << r.out;
    EXPECT_EQ(r.err, "") << flag;
  }
  const Result r = Getmnem({"--version"});
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.out, "getmnem " GETMNEM_VERSION "\n");
}

TEST(Getmnem, ReportsAMnemonicThatCannotBeWritten) {
  struct Case {
    std::string_view what;
    Stdout out;
    int err;
  };
  for (const Case c : {Case{"/dev/full", Stdout::kDevFull, ENOSPC}, Case{"closed", Stdout::kClosed, EBADF}}) {
    const Result r = Getmnem({std::string(kTypical.pass_phrase), std::string(kTypical.text)}, c.out);
    EXPECT_EQ(r.exit_status, 1) << c.what;
    const auto line = ParseLogLine(r.err);
    ASSERT_TRUE(line) << c.what << ": " << r.err;
    EXPECT_EQ(line->message, std::string("Error writing mnemonic ") + std::strerror(c.err)) << c.what;
  }
}

TEST(Getmnem, ClosedPipeEndsTheProcessWithSIGPIPE) {
  const Result r = Getmnem({std::string(kTypical.pass_phrase), std::string(kTypical.text)}, Stdout::kBrokenPipe);
  EXPECT_EQ(r.signal, SIGPIPE);
}

// The log line carries the local time: under two zones 14 hours apart, each
// stamp, read in its own zone, is the time of the run.
TEST(Getmnem, DatesTheLogLineInLocalTime) {
  for (const auto& [tz, offset_hours] : {std::pair{"TZ=UTC0", 0}, std::pair{"TZ=<+14>-14", 14}}) {
    const std::time_t before = std::time(nullptr);
    const Result r = Getmnem({"pass phrase", ""}, Stdout::kPipe, {tz});
    const std::time_t after = std::time(nullptr);
    auto line = ParseLogLine(r.err);
    ASSERT_TRUE(line) << tz << ": " << r.err;
    const std::time_t when = timegm(&line->stamp) - (std::time_t{offset_hours} * 3600);
    EXPECT_GE(when, before) << tz << ": " << r.err;
    EXPECT_LE(when, after) << tz << ": " << r.err;
  }
}

}  // namespace

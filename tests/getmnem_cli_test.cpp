// End-to-end tests of the built getmnem binary.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <tuple>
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

constexpr std::string_view kNotTextWarning =
    "Warning: the mnemonic is not text, as a wrong pass phrase gives; check the pass phrase";

// Into a pipe the bytes come out unchanged, whatever they are; a mnemonic
// that is not text gets a warning, and the status stays 0 in this form.
TEST(Getmnem, PrintsTheMnemonicByteForByte) {
  for (const auto& f : kFixtures) {
    const Result r = Getmnem({std::string(f.pass_phrase), std::string(f.text)});
    EXPECT_EQ(r.exit_status, 0) << f.name << ": " << r.err;
    EXPECT_EQ(r.out, std::string(f.mnemonic) + "\n") << f.name;
    if (f.name == "binary") {
      const auto line = ParseLogLine(r.err);
      ASSERT_TRUE(line) << r.err;
      EXPECT_EQ(line->message, kNotTextWarning);
    } else if (&f == &testing_support::kEightJapaneseWords || &f == &testing_support::kTwentyFourUnchecked) {
      const auto line = ParseLogLine(r.err);  // words of a list, and no whole phrase: said, status kept
      ASSERT_TRUE(line) << r.err;
      EXPECT_TRUE(line->message.starts_with("Warning: the mnemonic is not a whole BIP-39 phrase")) << r.err;
    } else {
      EXPECT_EQ(r.err, "") << f.name;
    }
  }
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// `binary --stdin`, started with `in` as standard input, `out` as standard
// output (or /dev/null when -1), standard error /dev/null, and `env`; as
// `user` when set. Returns its pid.
pid_t StartStdinForm(const std::string& binary, int in, int out, std::optional<uid_t> user = std::nullopt,
                     const std::vector<std::string>& env = {}) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  dup2(in, STDIN_FILENO);
  dup2(out >= 0 ? out : open("/dev/null", O_WRONLY | O_CLOEXEC), STDOUT_FILENO);
  dup2(open("/dev/null", O_WRONLY | O_CLOEXEC), STDERR_FILENO);
  if (user && (setgid(*user) != 0 || setuid(*user) != 0)) _exit(126);
  std::string program = binary;
  char flag[] = "--stdin";
  char* argv[] = {program.data(), flag, nullptr};
  std::vector<std::string> variables = env;
  std::vector<char*> envp;
  envp.reserve(variables.size() + 1);
  for (auto& v : variables) envp.push_back(v.data());
  envp.push_back(nullptr);
  execve(argv[0], argv, envp.data());
  _exit(127);
}

// Waits, 5 s at most, until the --stdin form `pid` is in system call
// `number` (on x86-64, 0 is read and 7 poll). Returns whether it got there;
// sets `ended` to its wait status when it ended first.
bool WaitForSystemCall(pid_t pid, std::string_view number, std::optional<int>* ended = nullptr) {
  const std::string proc = "/proc/" + std::to_string(pid);
  const std::string prefix = std::string(number) + " ";
  for (int i = 0; i < 5000; ++i) {
    int status = 0;
    if (ended != nullptr && waitpid(pid, &status, WNOHANG) == pid) {
      *ended = status;
      return false;
    }
    if (ReadFile(proc + "/syscall").starts_with(prefix) && ReadFile(proc + "/cmdline").find("--stdin") != std::string::npos) {
      return true;
    }
    usleep(1000);
  }
  return false;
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
    dup2(open("/dev/null", O_WRONLY | O_CLOEXEC), STDERR_FILENO);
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
// mnemonic cut short at the first bad group), and the first warning names
// the character to blame or what follows the text; any other line is the
// phrase check's. Expected prefixes are of the plaintext the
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
  const std::string malformed = "encrypted text malformed ";
  const std::string cut = ": the mnemonic is cut short there";
  const std::string standard =
      "; the text seems to use the standard base64 alphabet, where stored texts use '-' and '_'";
  const Case cases[] = {
      {"space between groups", with(60, " ", 0), malformed + "at character 61 (' ')" + cut, 29},
      {"tab inside a group", with(61, "\t", 0), malformed + "at character 62 ('\\x09')" + cut, 29},
      {"DEL inside a group", with(61, "\x7f", 0), malformed + "at character 62 ('\\x7F')" + cut, 29},
      {"standard alphabet +", with(40, "+", 1), malformed + "at character 41 ('+')" + cut + standard, 14},
      {"standard alphabet /", with(41, "/", 1), malformed + "at character 42 ('/')" + cut + standard, 14},
      {"= midway", with(50, "=", 1), malformed + "at character 51 ('=')" + cut, 20},
      {"line breaks counted", with(60, "\r\n ", 0), malformed + "at character 63 (' ')" + cut, 29},
      {"lost last character", text.substr(0, text.size() - 1),
       "the encrypted text ends inside a group of four characters (from character 125): it looks cut there, and "
       "the mnemonic is cut short",
       77},
      {"junk after a text without padding", text.substr(0, 124) + " !",
       malformed + "at character 125 (' '): the rest of the text was ignored", 77},
      {"blanks after a text without padding", text.substr(0, 124) + " \t\r\n", "", 77},
      // Two characters of a last group, then blanks: those two are data lost.
      {"a last group cut to two characters, then blanks", text.substr(0, 122) + "  ",
       malformed + "at character 123 (' ')" + cut, 74},
      {"blanks after padding", text + " \t\r\n", "", mnemonic.size()},
      {"well-formed", text, "", mnemonic.size()},
      {"data after padding", text + "!trailing junk",
       "the encrypted text is complete at its padding (character 128): the rest of the text (14 characters) was "
       "ignored",
       mnemonic.size()},
  };
  for (const auto& c : cases) {
    const Result r = Getmnem({std::string(kTypical.pass_phrase), c.text});
    EXPECT_EQ(r.exit_status, 0) << c.what;
    EXPECT_EQ(r.out, mnemonic.substr(0, c.kept) + "\n") << c.what;
    const auto messages = Messages(r.err);
    if (c.warning.empty()) {
      EXPECT_EQ(r.err, "") << c.what;
    } else {
      ASSERT_GE(messages.size(), 1U) << c.what << ": " << r.err;
      EXPECT_EQ(messages[0], "Warning: " + c.warning) << c.what;
      for (std::size_t i = 1; i < messages.size(); ++i) {
        EXPECT_TRUE(messages[i].starts_with("Warning: the mnemonic is not a whole BIP-39 phrase")) << messages[i];
      }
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
  EXPECT_EQ(Messages(r.err), std::vector<std::string>{std::string(kNotTextWarning)}) << r.err;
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
    EXPECT_EQ(line->message,
              "Error: no terminal to ask the pass phrase on; give it in a file with --pass-file=FILE, or with --stdin");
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
      // Anything after a padded group is ignored, with a warning: exactly
      // 1 MiB is allowed.
      {"exactly 1 MiB", [&] {
         std::string in = pass + "\n" + text + "\n";
         return in + std::string((std::size_t{1} << 20) - in.size(), 'x');
       }(), mnemonic},
  };
  for (const auto& c : cases) {
    const Result r = GetmnemWithInput("--stdin", c.input);
    EXPECT_EQ(r.exit_status, 0) << c.what << ": " << r.err;
    EXPECT_TRUE(r.out == c.out) << c.what;
    if (c.what == "exactly 1 MiB"sv) {
      EXPECT_NE(r.err.find("the rest of the text (1048419 characters) was ignored"), std::string::npos) << r.err;
    } else {
      EXPECT_EQ(r.err, "") << c.what;
    }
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
  std::string one_past = over.substr(0, (std::size_t{1} << 20) + 1);
  const Case cases[] = {
      {"--stdin empty", "--stdin", "", 2, "Error reading the pass phrase: standard input is empty"},
      {"--stdin 1 MiB and 1 byte", "--stdin", one_past, 2,
       "Error reading the pass phrase: standard input holds more than 1048576 bytes (1 MiB)"},
      {"--stdin over 1 MiB", "--stdin", over, 2,
       "Error reading the pass phrase: standard input holds more than 1048576 bytes (1 MiB)"},
      {"--stdin without a text", "--stdin", "pass phrase\n", 2,
       "Error reading the encrypted text: none after the pass phrase line"},
      {"--stdin with only line breaks after the pass phrase", "--stdin", "pass phrase\n\r\n\n", 2,
       "Error reading the encrypted text: none after the pass phrase line"},
      {"--stdin with a text too short", "--stdin", "pass phrase\nAAAA\n", 1,
       "Error decrypting mnemonic ciphertext too short"},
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
    EXPECT_EQ(line->message, std::string("Error writing mnemonic: ") + std::strerror(c.err)) << c.what;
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

// A file that holds `content` for as long as it lives, named by a path that
// the child can open: /dev/fd/N of a descriptor it inherits.
class PassFile {
 public:
  explicit PassFile(std::string_view content) : fd_(memfd_create("pass", 0)) {
    EXPECT_EQ(write(fd_, content.data(), content.size()), static_cast<ssize_t>(content.size()));
  }
  ~PassFile() { close(fd_); }
  PassFile(const PassFile&) = delete;
  PassFile& operator=(const PassFile&) = delete;
  PassFile(PassFile&&) = delete;
  PassFile& operator=(PassFile&&) = delete;
  // The option, rewound so that each run reads it from the start.
  [[nodiscard]] std::string Option() const {
    lseek(fd_, 0, SEEK_SET);
    return "--pass-file=/dev/fd/" + std::to_string(fd_);
  }

 private:
  int fd_;
};

// getmnem --pass-file=FILE: the pass phrase is FILE's first line, without
// its LF or CRLF; the text is all of standard input.
TEST(Getmnem, ReadsThePassPhraseFromAFile) {
  const std::string pass(kTypical.pass_phrase);
  struct Case {
    std::string_view what;
    std::string file;
    std::string input;
    std::string_view pass_phrase_of;  // the fixture whose mnemonic comes out
  };
  const std::string text(kTypical.text);
  const Case cases[] = {
      {"no final line feed", pass, text, kTypical.mnemonic},
      {"LF", pass + "\n", text + "\n", kTypical.mnemonic},
      {"CRLF, then more lines", pass + "\r\nnot read\n", testing_support::Wrap(text, 64, "\r\n"), kTypical.mnemonic},
      {"empty file: the empty pass phrase", "", std::string(testing_support::kEmptyPassPhrase.text),
       testing_support::kEmptyPassPhrase.mnemonic},
  };
  for (const auto& c : cases) {
    const PassFile file(c.file);
    const Result r = testing_support::Run({GETMNEM_BINARY, file.Option()}, kEnv, Stdout::kPipe, c.input);
    EXPECT_EQ(r.exit_status, 0) << c.what << ": " << r.err;
    EXPECT_EQ(r.out, std::string(c.pass_phrase_of) + "\n") << c.what;
    if (c.file.empty()) {  // used, and said so
      EXPECT_EQ(Messages(r.err), std::vector<std::string>{"Warning: the pass phrase file '" + file.Option().substr(12) +
                                                          "' is empty, so the empty pass phrase was used"})
          << c.what;
    } else {
      EXPECT_EQ(r.err, "") << c.what;
    }
  }
}

// A pass file that is also where standard output goes (appended to): a
// regular file, not the pipe of this process's own output, so it is read.
TEST(Getmnem, APassFileThatStandardOutputAppendsToIsRead) {
  const PassFile file(std::string(kTypical.pass_phrase) + "\n");
  const std::string path = file.Option().substr(12);
  const Result r = testing_support::Run(
      {"/bin/sh", "-c", R"(exec "$0" "$1" >> "$2")", GETMNEM_BINARY, file.Option(), path}, kEnv, Stdout::kPipe,
      kTypical.text);
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(ReadFile(path), std::string(kTypical.pass_phrase) + "\n" + std::string(kTypical.mnemonic) + "\n");
}

TEST(Getmnem, RefusesAPassFileItCannotUse) {
  const std::string missing = ::testing::TempDir() + "getmnem-no-such-file";
  const Result r = testing_support::Run({GETMNEM_BINARY, "--pass-file=" + missing}, kEnv, Stdout::kPipe, kTypical.text);
  EXPECT_EQ(r.exit_status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(Messages(r.err), std::vector<std::string>{"Error reading the pass phrase: file '" + missing +
                                                      "': No such file or directory"});

  const Result empty_path = testing_support::Run({GETMNEM_BINARY, "--pass-file="}, kEnv, Stdout::kPipe, kTypical.text);
  EXPECT_EQ(empty_path.exit_status, 2);
  EXPECT_EQ(Messages(empty_path.err),
            std::vector<std::string>{"Error reading the pass phrase: file '': No such file or directory"});

  const PassFile large(std::string((std::size_t{1} << 20) + 1, 'p'));
  const Result over = testing_support::Run({GETMNEM_BINARY, large.Option()}, kEnv, Stdout::kPipe, kTypical.text);
  EXPECT_EQ(over.exit_status, 2);
  EXPECT_EQ(over.out, "");
  EXPECT_NE(over.err.find("holds more than 1048576 bytes (1 MiB)"), std::string::npos) << over.err;
}

// With a space, --pass-file FILE is the two-argument form: the option is
// the pass phrase. When that fails, a line says what was meant.
TEST(Getmnem, SuggestsThePassFileOptionWhenGivenWithASpace) {
  const Result r = Getmnem({"--pass-file", "pass"});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.out, "\n");
  const std::vector<std::string> expected = {
      "Error decrypting mnemonic ciphertext too short",
      "Two arguments are a pass phrase and a text: to read the pass phrase from a file, write --pass-file=pass"};
  EXPECT_EQ(Messages(r.err), expected) << r.err;
}

// The status each form gives for what a wrong pass phrase or a damaged text
// produces. The two-argument form keeps 0 for stored scripts; the others
// say 1 whenever what was written is not the whole mnemonic, and 0 when
// only junk after a complete text was dropped. Into a pipe the bytes are
// written in every case.
TEST(Getmnem, StatusSaysWhetherTheWholeMnemonicCameOut) {
  const auto& empty_pass = testing_support::kEmptyPassPhrase;  // a text of whole groups, no padding
  const std::string mnemonic(kTypical.mnemonic);
  const std::string text(kTypical.text);
  const std::string cut_warning =
      "Warning: the encrypted text ends inside a group of four characters (from character 125): it looks cut "
      "there, and the mnemonic is cut short";
  const auto& whole = testing_support::kTwentyFour;
  const auto& unchecked = testing_support::kTwentyFourUnchecked;
  // A text cut at a multiple of four characters decodes cleanly: only the
  // phrase can tell. 108 characters give 81 bytes: 65 of the phrase, ten
  // words and the first letter of the eleventh.
  const std::string at_four = std::string(whole.text.substr(0, 108));
  struct Case {
    std::string_view what;
    std::string pass_phrase;
    std::string text;
    std::string out;
    std::vector<std::string> messages;
    int arguments_status;
    int script_status;
  };
  const Case cases[] = {
      {"wrong pass phrase", "Correct horse battery staple", text, std::string(kTypicalUnderWrongCase),
       {std::string(kNotTextWarning)}, 0, 3},
      {"cut short", std::string(kTypical.pass_phrase), text.substr(0, text.size() - 1), mnemonic.substr(0, 77),
       {cut_warning}, 0, 1},
      {"junk after a complete text", "", std::string(empty_pass.text) + " !",
       std::string(empty_pass.mnemonic),
       {"Warning: encrypted text malformed at character 65 (' '): the rest of the text was ignored"}, 0, 0},
      {"blanks after a complete text", "", std::string(empty_pass.text) + " \t\r\n", std::string(empty_pass.mnemonic),
       {}, 0, 0},
      {"a whole phrase", std::string(whole.pass_phrase), std::string(whole.text), std::string(whole.mnemonic), {}, 0, 0},
      {"a phrase cut at a multiple of four characters", std::string(whole.pass_phrase), at_four,
       std::string(whole.mnemonic.substr(0, 65)),
       {"Warning: the mnemonic is not a whole BIP-39 phrase of the English list: word 11 is in no list; the text may "
        "be cut there; 11 words, where a phrase has 12, 15, 18, 21 or 24; the text may be cut"},
       0, 1},
      {"a phrase whose checksum does not match", std::string(unchecked.pass_phrase), std::string(unchecked.text),
       std::string(unchecked.mnemonic),
       {"Warning: the mnemonic is not a whole BIP-39 phrase of the English list: its checksum does not match; the "
        "phrase or the text is damaged"},
       0, 1},
      {"whole", std::string(kTypical.pass_phrase), text, mnemonic, {}, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Result args = Getmnem({c.pass_phrase, c.text});
    const Result stdin_form = GetmnemWithInput("--stdin", c.pass_phrase + "\n" + c.text);
    const PassFile file(c.pass_phrase);
    const Result pass_file = testing_support::Run({GETMNEM_BINARY, file.Option()}, kEnv, Stdout::kPipe, c.text);
    for (const auto& [form, r, status] : {std::tuple{"PASS TEXT", &args, c.arguments_status},
                                          std::tuple{"--stdin", &stdin_form, c.script_status},
                                          std::tuple{"--pass-file", &pass_file, c.script_status}}) {
      EXPECT_EQ(r->exit_status, status) << form << ": " << r->err;
      EXPECT_TRUE(r->out == c.out + "\n") << form;
      auto expected = c.messages;
      if (std::string_view(form) == "--pass-file" && c.pass_phrase.empty()) {
        expected.insert(expected.begin(), "Warning: the pass phrase file '" + file.Option().substr(12) +
                                              "' is empty, so the empty pass phrase was used");
      }
      EXPECT_EQ(Messages(r->err), expected) << form;
    }
  }
}

// A cut inside a multi-byte character: the bytes go into the pipe as they
// were decrypted, incomplete character and all. The fixture is encrypted by
// python3 `cryptography` (tests/fixtures/make_fixtures.py).
TEST(Getmnem, ACutInsideACharacterKeepsItsBytesInAPipe) {
  const auto& f = testing_support::kMultiByte;
  const std::string text(f.text);
  // Drop the last group: the plaintext then ends inside a character.
  const std::string cut = text.substr(0, text.size() - 4) + "AB";
  const std::string mnemonic(f.mnemonic);
  const std::size_t kept = ((text.size() - 4) / 4 * 3) - 16;
  ASSERT_EQ(static_cast<unsigned char>(mnemonic[kept]) & 0xC0U, 0x80U) << "the cut must fall inside a character";
  const Result r = GetmnemWithInput("--stdin", std::string(f.pass_phrase) + "\n" + cut);
  EXPECT_EQ(r.exit_status, 1) << r.err;
  EXPECT_TRUE(r.out == mnemonic.substr(0, kept) + "\n");
  const std::vector<std::string> expected = {
      "Warning: the encrypted text ends inside a group of four characters (from character " +
          std::to_string(cut.size() - 1) + "): it looks cut there, and the mnemonic is cut short",
      "Warning: the mnemonic is not a whole BIP-39 phrase of the Japanese list: word 12 is in no list; the text may "
      "be cut there"};
  EXPECT_EQ(Messages(r.err), expected) << r.err;
}

// A single argument starting with '-' that cannot decode to an IV is a
// mistyped option: refused before anything else.
TEST(Getmnem, RefusesUnknownOptions) {
  for (const std::string arg : {"-V", "--verison", "-help", "--stdin=x", "-\x1b[2J"}) {
    const Result r = Getmnem({arg});
    EXPECT_EQ(r.exit_status, 2) << arg;
    EXPECT_EQ(r.out, "") << arg;
    const auto line = ParseLogLine(r.err);
    ASSERT_TRUE(line) << arg << ": " << r.err;
    EXPECT_TRUE(line->message.starts_with("Error: unknown option '-")) << line->message;
    EXPECT_TRUE(line->message.ends_with(" (see getmnem --help)")) << line->message;
    EXPECT_EQ(line->message.find('\x1b'), std::string::npos) << "a raw control byte in the log";
  }
}

TEST(Getmnem, HelpFitsOnAScreen) {
  const Result r = Getmnem({"--help"});
  ASSERT_EQ(r.exit_status, 0);
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < r.out.size();) {
    const std::size_t end = r.out.find('\n', at);
    lines.push_back(r.out.substr(at, end - at));
    at = end + 1;
  }
  EXPECT_LE(lines.size(), 25U) << r.out;
  for (const auto& l : lines) EXPECT_LE(l.size(), 80U) << l;
  EXPECT_EQ(lines.back(), "See man getmnem");
  for (const std::string_view form : {"PASS_PHRASE ENCRYPTED_MNEMONIC ", "ENCRYPTED_MNEMONIC ", "-  ", "--stdin  ",
                                      "--pass-file=FILE  "}) {
    const bool described = std::ranges::any_of(lines, [&](const std::string& l) {
      return l.starts_with("  " + std::string(form));
    });
    EXPECT_TRUE(described) << "no line for " << form;
  }
  EXPECT_NE(r.out.find("\nExit status: 0 "), std::string::npos);
}

TEST(Getmnem, HelpAndVersionReportAFailedWrite) {
  for (const std::string flag : {"--help", "--version"}) {
    const Result r = Getmnem({flag}, Stdout::kDevFull);
    EXPECT_EQ(r.exit_status, 1) << flag;
    EXPECT_EQ(Messages(r.err), std::vector<std::string>{"Error writing output: No space left on device"}) << flag;
  }
}

// A parent may leave a pipe non-blocking (O_NONBLOCK belongs to the pipe,
// not to one process): a writer that is a moment late, or a reader that
// is slow, changes nothing.
TEST(Getmnem, NonBlockingPipesChangeNothing) {
  const std::string large = ReadFile(std::string(GETMNEM_FIXTURES_DIR) + "/largest-argument.enc");
  std::string expected;
  for (std::size_t i = 0; i < 98285; ++i) expected.push_back(static_cast<char>(i * 7 % 251));
  struct Case {
    std::string_view what;
    bool late_writer;  // else a slow reader
  };
  for (const Case c : {Case{"late writer on stdin", true}, Case{"slow reader on stdout", false}}) {
    SCOPED_TRACE(c.what);
    std::array<int, 2> in{};
    std::array<int, 2> out{};
    ASSERT_EQ(pipe2(in.data(), O_CLOEXEC | O_NONBLOCK), 0);
    ASSERT_EQ(pipe2(out.data(), O_CLOEXEC | O_NONBLOCK), 0);
    const pid_t pid = StartStdinForm(GETMNEM_BINARY, in[0], out[1]);
    ASSERT_GE(pid, 0);
    close(in[0]);
    close(out[1]);
    const std::string input = "largest argument\n" + large;
    if (c.late_writer) {
      // The child meets an empty pipe first, and waits for it in poll(2).
      EXPECT_TRUE(WaitForSystemCall(pid, "7")) << "getmnem never waited on its empty pipe";
    }
    fcntl(in[1], F_SETFL, 0);
    // A child that gave up early closes the pipe: EPIPE, not SIGPIPE here.
    const auto old_action = std::signal(SIGPIPE, SIG_IGN);
    const ssize_t written = write(in[1], input.data(), input.size());
    std::signal(SIGPIPE, old_action);
    close(in[1]);
    std::string got;
    std::array<char, 4096> buf{};
    for (;;) {
      if (!c.late_writer) usleep(2000);  // read slowly, so that the child finds the pipe full
      pollfd p{out[0], POLLIN, 0};
      (void)poll(&p, 1, 10000);
      const ssize_t n = read(out[0], buf.data(), buf.size());
      if (n == 0) break;
      if (n < 0 && errno == EAGAIN) continue;
      ASSERT_GT(n, 0) << std::strerror(errno);
      got.append(buf.data(), static_cast<std::size_t>(n));
    }
    close(out[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_EQ(written, static_cast<ssize_t>(input.size())) << "the input was not all read";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << status;  // not text: status 3, bytes written
    EXPECT_EQ(got.size(), expected.size() + 1);
    EXPECT_TRUE(got == expected + "\n") << "output differs";
  }
}

// Each guard against a core file on its own: either alone keeps the core
// away, so each is read where it shows. Run as an unprivileged user, since
// root may read any process's environment whatever its dumpable flag.
TEST(Getmnem, KeepsItsMemoryFromCoreFilesAndOtherProcesses) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to run the command and its neighbour as another user";
  constexpr uid_t kNobody = 65534;
  // The build tree may lie where that user cannot go (a 0700 home, or
  // mktemp -d): a copy of the binary in a folder of its own can be run.
  std::array<char, 32> folder_template{};
  std::string_view("/tmp/getmnem-nobody-XXXXXX").copy(folder_template.data(), folder_template.size() - 1);
  ASSERT_NE(mkdtemp(folder_template.data()), nullptr);
  const std::string folder(folder_template.data());
  const std::string binary = folder + "/getmnem";
  {
    std::ifstream from(GETMNEM_BINARY, std::ios::binary);
    std::ofstream to(binary, std::ios::binary);
    to << from.rdbuf();
  }
  ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
  ASSERT_EQ(chmod(binary.c_str(), 0755), 0);
  struct RemoveOnExit {
    std::string binary, folder;
    ~RemoveOnExit() {
      (void)unlink(binary.c_str());
      (void)rmdir(folder.c_str());
    }
  } remove{binary, folder};
  std::array<int, 2> in{};
  ASSERT_EQ(pipe2(in.data(), O_CLOEXEC), 0);
  const pid_t pid = StartStdinForm(binary, in[0], -1, kNobody, {"SECRET_IN_ENV=1"});
  ASSERT_GE(pid, 0);
  close(in[0]);
  // Waiting for its standard input, in read(2).
  const std::string proc = "/proc/" + std::to_string(pid);
  std::optional<int> early;
  const bool waiting = WaitForSystemCall(pid, "0", &early);
  if (early) {
    close(in[1]);
    FAIL() << "getmnem could not be run as user " << kNobody << " from " << binary << " (wait status " << *early
           << (WIFEXITED(*early) && WEXITSTATUS(*early) == 127 ? ": the exec failed)" : ")");
  }
  ASSERT_TRUE(waiting) << "getmnem never waited for its input";

  const std::string limits = ReadFile(proc + "/limits");
  const std::size_t core = limits.find("Max core file size");
  ASSERT_NE(core, std::string::npos) << limits;
  std::istringstream fields(limits.substr(core + std::string_view("Max core file size").size()));
  std::string soft;
  std::string hard;
  fields >> soft >> hard;
  EXPECT_EQ(soft, "0") << limits;
  EXPECT_EQ(hard, "0") << limits;

  // A neighbour of the same user may read a dumpable process's environment.
  const pid_t neighbour = fork();
  ASSERT_GE(neighbour, 0);
  if (neighbour == 0) {
    if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(126);
    const int fd = open((proc + "/environ").c_str(), O_RDONLY);
    std::array<char, 64> buf{};
    const bool readable = fd >= 0 && read(fd, buf.data(), buf.size()) > 0;
    _exit(readable ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(neighbour, &status, 0), neighbour);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "a process of the same user read its environment: it is dumpable (" << status << ")";

  close(in[1]);
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
}



namespace checks {

// Each form word is too short to be a text, so getmnem --check WORD can
// never have been a working two-argument run: as a text after any other
// pass phrase, each fails.
TEST(Check, NoFormWordCouldBeATextOfTheTwoArgumentForm) {
  for (const std::string& word :
       std::vector<std::string>{"-", "--stdin", "--pass-file=" + std::string(200, 'A'), "--pass-file="}) {
    const Result r = Getmnem({"any pass phrase", word});
    EXPECT_EQ(r.exit_status, 1) << word;
    const auto messages = Messages(r.err);
    ASSERT_FALSE(messages.empty()) << word;
    EXPECT_EQ(messages.back(), "Error decrypting mnemonic ciphertext too short") << word;
  }
}

// Every outcome through each script channel: nothing on standard output,
// one verdict line last, and the status a script can act on.
TEST(Check, SaysWhetherThePassPhraseOpensTheRecordAndWritesNothing) {
  const auto& whole = testing_support::kTwentyFour;
  const auto& electrum = testing_support::kElectrum;
  const auto& unchecked = testing_support::kTwentyFourUnchecked;
  struct Case {
    std::string_view what;
    std::string pass_phrase;
    std::string text;
    std::string verdict;  // the last line
    int status;
  };
  const Case cases[] = {
      {"a whole phrase", std::string(whole.pass_phrase), std::string(whole.text),
       "Check: the pass phrase opens the record: a whole BIP-39 phrase of 24 English words", 0},
      {"an Electrum seed", std::string(electrum.pass_phrase), std::string(electrum.text),
       "Check: the pass phrase opens the record: a whole Electrum seed of 12 words", 0},
      {"a plain text", std::string(kTypical.pass_phrase), std::string(kTypical.text),
       "Check: the pass phrase opens the record: a text of 79 bytes; it is no BIP-39 or Electrum phrase, so whether "
       "it is whole cannot be told",
       0},
      {"a wrong pass phrase", "Correct horse battery staple", std::string(kTypical.text),
       "Check failed: the pass phrase does not open the record: no part of what it gives is text, as a wrong pass "
       "phrase gives",
       3},
      {"a text cut inside a group", std::string(whole.pass_phrase), std::string(whole.text.substr(0, 101)),
       "Check failed: the pass phrase opens the record, but it is cut: the mnemonic it gives is not whole", 1},
      {"a phrase that is not whole", std::string(unchecked.pass_phrase), std::string(unchecked.text),
       "Check failed: the pass phrase opens the record, but the mnemonic is not a whole BIP-39 phrase: its checksum "
       "does not match; the phrase or the text is damaged",
       1},
      {"too short", std::string(whole.pass_phrase), "AAAA", "Check failed: the text is too short to hold a mnemonic", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Result stdin_form = testing_support::Run({GETMNEM_BINARY, "--check", "--stdin"}, kEnv, Stdout::kPipe,
                                                   c.pass_phrase + "\n" + c.text);
    const PassFile file(c.pass_phrase);
    const Result pass_file =
        testing_support::Run({GETMNEM_BINARY, "--check", file.Option()}, kEnv, Stdout::kPipe, c.text);
    // Standard output closed is no error: nothing is written to it.
    const Result closed =
        testing_support::Run({GETMNEM_BINARY, "--check", file.Option()}, kEnv, Stdout::kClosed, c.text);
    for (const auto& [form, r] : {std::pair{"--stdin", &stdin_form}, std::pair{"--pass-file=", &pass_file},
                                  std::pair{"--pass-file=, stdout closed", &closed}}) {
      EXPECT_EQ(r->exit_status, c.status) << form << ": " << r->err;
      EXPECT_EQ(r->out, "") << form;
      const auto messages = Messages(r->err);
      ASSERT_FALSE(messages.empty()) << form;
      EXPECT_EQ(messages.back(), c.verdict) << form;
      // Nothing of the mnemonic's content in any line.
      for (const auto& line : messages) {
        EXPECT_EQ(line.find(whole.mnemonic.substr(0, 12)), std::string::npos) << line;
        EXPECT_EQ(line.find(kTypical.mnemonic.substr(0, 12)), std::string::npos) << line;
      }
    }
  }
}

// getmnem --check TEXT stays the two-argument form, whose pass phrase is
// "--check"; when that fails, a line says how to check a record.
// Three arguments after the program are a pass phrase, a text and one
// ignored, whatever the first is: "--check - extra" is no check.
TEST(Check, MoreArgumentsAreAPassPhraseAndAText) {
  const Result r = Getmnem({"--check", "-", "extra"});
  EXPECT_EQ(r.exit_status, 1) << r.err;  // "-" is too short to decrypt
  EXPECT_EQ(r.out, "\n");
  EXPECT_NE(r.err.find("Error decrypting mnemonic ciphertext too short"), std::string::npos) << r.err;
}

TEST(Check, ATextAfterCheckIsCheckedAtThePrompt) {
  // A drill written as getmnem --check "$TEXT" || alert can fail: with no
  // terminal to ask on, it is misuse, and nothing is written.
  for (const std::string& text : {std::string(kTypical.text), std::string("record.enc")}) {
    const Result r = Getmnem({"--check", text});
    EXPECT_EQ(r.exit_status, 2) << text;
    EXPECT_EQ(r.out, "") << text;
    ASSERT_FALSE(Messages(r.err).empty()) << text;
    EXPECT_TRUE(Messages(r.err).front().starts_with("Error: no terminal to ask the pass phrase on")) << r.err;
  }
  const Result option = Getmnem({"--check", "--stdn"});
  EXPECT_EQ(option.exit_status, 2);
  EXPECT_EQ(Messages(option.err), std::vector<std::string>{"Error: unknown option '--stdn' (see getmnem --help)"});
}

}  // namespace checks

}  // namespace

namespace {

// Locking refused (no CAP_IPC_LOCK, no RLIMIT_MEMLOCK): the mnemonic is
// recovered all the same, with one warning.
TEST(Secrets, LockingRefusedIsAWarningNotAFailure) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer makes mlock a no-op that never fails";
#endif
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to drop CAP_IPC_LOCK from the bounding set";
  const auto& f = testing_support::kTwentyFour;
  const Result r = testing_support::Run({"/usr/bin/setpriv", "--bounding-set=-ipc_lock", "/usr/bin/prlimit",
                                         "--memlock=0", GETMNEM_BINARY, "--stdin"},
                                        kEnv, Stdout::kPipe, std::string(f.pass_phrase) + "\n" + std::string(f.text));
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.out, std::string(f.mnemonic) + "\n");
  const std::vector<std::string> expected = {"Warning: secrets could not be locked in memory and may reach swap"};
  EXPECT_EQ(Messages(r.err), expected);
}

// Memory running out unwinds the run: one dated line and status 1, never
// an abort. The sanitizers reserve terabytes of address space, so no limit
// can be set under them.
TEST(Secrets, MemoryRunningOutEndsTheRunWithStatus1) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizers' shadow memory takes more address space than any limit allows";
#else
  // The address space the command has once loaded and waiting for its
  // input (a static or a shared build alike), and half a MiB more: less
  // than the 900 KB input needs.
  std::array<int, 2> in{};
  ASSERT_EQ(pipe2(in.data(), O_CLOEXEC), 0);
  const pid_t waiting = StartStdinForm(GETMNEM_BINARY, in[0], -1);
  ASSERT_GE(waiting, 0);
  close(in[0]);
  const std::string proc = "/proc/" + std::to_string(waiting);
  ASSERT_TRUE(WaitForSystemCall(waiting, "0")) << "getmnem never waited for its input";
  const std::string status = ReadFile(proc + "/status");
  const std::size_t at = status.find("VmSize:");
  ASSERT_NE(at, std::string::npos) << status;
  const std::size_t loaded_kib = std::stoul(status.substr(at + 7));
  close(in[1]);
  ASSERT_EQ(waitpid(waiting, nullptr, 0), waiting);

  const std::string limit = "--as=" + std::to_string((loaded_kib + 512) * 1024);
  const std::string input = std::string(kTypical.pass_phrase) + "\n" + std::string(900000, 'A') + "\n";
  const Result r =
      testing_support::Run({"/usr/bin/prlimit", limit, GETMNEM_BINARY, "--stdin"}, kEnv, Stdout::kPipe, input);
  EXPECT_EQ(r.signal, 0) << r.err;
  EXPECT_EQ(r.exit_status, 1) << r.err;
  EXPECT_EQ(r.out, "");
  const std::vector<std::string> expected = {"Error: out of memory"};
  EXPECT_EQ(Messages(r.err), expected);
#endif
}

}  // namespace

namespace {

// --pass-file=/dev/stdout into a pipe: that pipe's only writer is the
// process itself, so it is refused instead of waited on for ever.
TEST(Getmnem, PassFileRefusesThePipeItsOwnOutputWritesTo) {
  const Result r = testing_support::Run({"/usr/bin/timeout", "10", GETMNEM_BINARY, "--pass-file=/dev/stdout"}, kEnv,
                                        Stdout::kPipe, std::string(kTypical.text));
  EXPECT_EQ(r.exit_status, 2) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("is the pipe that standard output writes to"), std::string::npos) << r.err;
}

}  // namespace

namespace {

// Misuse ends the run with status 2 and says only why: nothing is
// decrypted, nothing is written.
TEST(Getmnem, MisuseSaysWhyAndNothingElse) {
  const std::string no_terminal =
      "Error: no terminal to ask the pass phrase on; give it in a file with --pass-file=FILE, or with --stdin";
  struct Case {
    std::string_view what;
    std::vector<std::string> args;
    std::string input;
    std::vector<std::string> messages;
  };
  const PassFile file(kTypical.pass_phrase);
  const Case cases[] = {
      {"- without a terminal", {"-"}, std::string(kTypical.text), {no_terminal}},
      {"--pass-file= with standard input empty", {file.Option()}, "",
       {"Error reading the encrypted text: standard input is empty"}},
      // 16 bytes exactly: a text, though it starts with '-', not an option.
      {"a 16-byte text that starts with '-'", {"-AAAAAAAAAAAAAAAAAAAAA=="}, "", {no_terminal}},
      {"an option with an escape sequence", {"-\x1b[2J"}, "",
       {"Error: unknown option '-\\x1B[2J' (see getmnem --help)"}},
  };
  // An unknown option far longer than a log line: one line, cut, and no
  // abort (the line's buffer is fixed).
  {
    const Result r = Getmnem({"-" + std::string(5000, '!')});
    EXPECT_EQ(r.exit_status, 2) << r.err;
    EXPECT_EQ(r.signal, 0);
    const auto messages = Messages(r.err);
    ASSERT_FALSE(messages.empty()) << r.err;
    EXPECT_TRUE(messages.front().starts_with("Error: unknown option '-!!!")) << messages.front().substr(0, 60);
    EXPECT_LT(messages.front().size(), 5000U);
  }
  for (const auto& c : cases) {
    std::vector<std::string> argv = {GETMNEM_BINARY};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const Result r = testing_support::Run(argv, kEnv, Stdout::kPipe, c.input);
    EXPECT_EQ(r.exit_status, 2) << c.what << ": " << r.err;
    EXPECT_EQ(r.out, "") << c.what;
    // The dated lines; the undated usage lines may follow them.
    std::vector<std::string> dated;
    for (const auto& m : Messages(r.err)) {
      if (!m.starts_with("not a log line: ")) dated.push_back(m);
    }
    EXPECT_EQ(dated, c.messages) << c.what;
  }
}

// A standard input that starts closed is held: /dev/fd/0 is no file of
// ours, and reading the text from standard input fails as on a closed one.
TEST(Getmnem, AClosedStandardInputStaysHeld) {
  const Result r = testing_support::Run({"/bin/sh", "-c", "exec \"$0\" --pass-file=/dev/fd/0 <&-", GETMNEM_BINARY},
                                        kEnv, Stdout::kPipe, "");
  EXPECT_EQ(r.exit_status, 2) << r.err;
  EXPECT_NE(r.err.find("Error reading the encrypted text: standard input: Bad file descriptor"), std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("No such file"), std::string::npos) << r.err;
}

// The --pass-file FILE hint comes where the two arguments gave no mnemonic,
// and only there.
TEST(Getmnem, ThePassFileHintComesOnlyWhenItHelps) {
  const std::string hint = "Two arguments are a pass phrase and a text: to read the pass phrase from a file, write "
                           "--pass-file=";
  const auto& spaced = testing_support::kPassFileSpaced;
  struct Case {
    std::string_view what;
    std::string text;
    bool hinted;
  };
  const Case cases[] = {
      {"a mnemonic that is text", std::string(spaced.text), false},
      {"a result that is not text", std::string(kTypical.text), true},
      {"too short", "pass.txt", true},
  };
  for (const auto& c : cases) {
    const Result r = Getmnem({"--pass-file", c.text});
    const auto messages = Messages(r.err);
    const bool hinted = !messages.empty() && messages.back().starts_with(hint);
    EXPECT_EQ(hinted, c.hinted) << c.what << ": " << r.err;
    if (!c.hinted) {
      EXPECT_EQ(r.out, std::string(spaced.mnemonic) + "\n");
    }
  }
}

}  // namespace

// The forms that use the terminal, driven on a pseudo-terminal as an
// operator's shell would drive them: a session leader holds the pty as its
// controlling terminal and runs getmnem in a process group of its own, which
// it moves into and out of the foreground on the test's word.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/fixtures/cases.h"
#include "tests/fixtures/damage.h"
#include "tests/fixtures/exports.h"

namespace {

using testing_support::kTypical;

const std::string kPassPhrase(kTypical.pass_phrase);
const std::string kText(kTypical.text);
const std::string kMnemonic(kTypical.mnemonic);
constexpr std::string_view kPrompt = "Pass phrase: ";
constexpr std::string_view kRetry = "does not give a readable mnemonic";
constexpr std::string_view kTextPrompt = "Encrypted mnemonic (end with an empty line):";

// Every wait is bounded, so that a broken prompt fails the test instead of
// hanging it.
constexpr int kWaitMillis = 10000;

bool ReadSome(int fd, std::string& into) {
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, kWaitMillis) <= 0) return false;
  std::array<char, 4096> buf{};
  const ssize_t n = read(fd, buf.data(), buf.size());
  if (n <= 0) return false;
  into.append(buf.data(), static_cast<std::size_t>(n));
  return true;
}

bool SameMode(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

struct Job {
  explicit Job(std::vector<std::string> arguments) : args(std::move(arguments)) {}
  std::vector<std::string> args;
  bool background = false;          // start it outside the foreground
  bool stdin_on_terminal = false;   // otherwise `input` through a pipe
  bool stdout_on_terminal = false;  // otherwise captured through a pipe
  std::string input;
  std::string core_dir;  // when set, runs there with core files allowed
  std::vector<int> closed;  // standard descriptors it starts without
  std::string stdin_path;   // when set, standard input opened from this path
  bool job_signals_ignored = false;  // SIGTTIN and SIGTTOU ignored, as inherited
  bool hangup_ignored = false;       // SIGHUP ignored, as nohup leaves it
  bool term = false;                 // TERM=xterm: the screen can be cleared
  int start_delay_ms = 0;            // as sh -c 'sleep ...; exec getmnem ...' starts it
  int stdout_fd = -1;                // when set, standard output is this descriptor
  int stdin_fd = -1;                 // when set, standard input is this descriptor
};

// The shell's side: runs the command in its own process group and carries
// out the test's orders, one byte each on `orders`, answering on `answers`:
// 'F' give it the foreground and continue it, 'B' take the foreground
// back, 'W' wait for it to stop or end and send the wait status.
[[noreturn]] void Shell(const Job& job, int orders, int answers, int out, int err, int in) {
  std::signal(SIGTTOU, SIG_IGN);  // as shells do, to move the foreground freely
  std::signal(SIGHUP, SIG_IGN);   // outlives the terminal, to report on the command
  const pid_t child = fork();
  if (child == 0) {
    setpgid(0, 0);
    if (!job.background) tcsetpgrp(STDIN_FILENO, getpid());
    if (!job.core_dir.empty()) {
      rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
      getrlimit(RLIMIT_CORE, &unlimited);
      unlimited.rlim_cur = unlimited.rlim_max;
      setrlimit(RLIMIT_CORE, &unlimited);
      if (chdir(job.core_dir.c_str()) != 0) _exit(126);
    }
    std::signal(SIGTTOU, SIG_DFL);
    std::signal(SIGPIPE, SIG_DFL);
    if (!job.stdin_on_terminal) dup2(in, STDIN_FILENO);
    if (!job.stdout_on_terminal) dup2(out, STDOUT_FILENO);
    if (job.stdout_fd >= 0) dup2(job.stdout_fd, STDOUT_FILENO);
    if (job.stdin_fd >= 0) dup2(job.stdin_fd, STDIN_FILENO);
    std::signal(SIGHUP, job.hangup_ignored ? SIG_IGN : SIG_DFL);
    if (job.start_delay_ms > 0) usleep(static_cast<useconds_t>(job.start_delay_ms) * 1000);
    dup2(err, STDERR_FILENO);
    for (const int fd : job.closed) close(fd);
    if (!job.stdin_path.empty()) dup2(open(job.stdin_path.c_str(), O_RDONLY | O_CLOEXEC), STDIN_FILENO);
    if (job.job_signals_ignored) {
      std::signal(SIGTTIN, SIG_IGN);
      std::signal(SIGTTOU, SIG_IGN);
    }
    std::vector<char*> argv;
    const std::string program = GETMNEM_BINARY;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : job.args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    char env0[] = "TZ=UTC0";
    char env1[] = "TERM=xterm";
    char* envp[] = {env0, job.term ? env1 : nullptr, nullptr};
    execve(argv[0], argv.data(), envp);
    _exit(127);
  }
  setpgid(child, child);
  if (!job.background) tcsetpgrp(STDIN_FILENO, child);
  for (const int fd : {out, err, in}) close(fd);
  (void)!write(answers, &child, sizeof child);
  char order = 0;
  while (read(orders, &order, 1) == 1) {
    int status = 0;
    switch (order) {
      case 'F':
        tcsetpgrp(STDIN_FILENO, child);
        kill(-child, SIGCONT);
        break;
      case 'B':
        tcsetpgrp(STDIN_FILENO, getpgrp());
        break;
      case 'W':
        waitpid(child, &status, WUNTRACED);
        break;
      case 'T':  // kill %1 on a stopped job: SIGTERM, then SIGCONT
        kill(-child, SIGTERM);
        kill(-child, SIGCONT);
        break;
      case 'C':  // bg
        kill(-child, SIGCONT);
        break;
      default:
        break;
    }
    (void)!write(answers, &status, sizeof status);
  }
  kill(child, SIGKILL);
  _exit(0);
}

class TerminalRun : public ::testing::Test {
 protected:
  void SetUp() override {
    // The mode a fresh pty starts in: what every run must leave behind.
    ASSERT_EQ(openpty(&master_, &spare_, nullptr, nullptr, nullptr), 0);
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    fcntl(spare_, F_SETFD, FD_CLOEXEC);
  }

  // A new terminal and no command, for tests that try one case after another.
  void Restart() {
    TearDown();
    master_ = spare_ = out_ = err_ = orders_ = answers_ = -1;
    shell_ = pid_ = -1;
    screen_.clear();
    seen_.clear();
    out_text_.clear();
    err_text_.clear();
    SetUp();
  }

  // Sets the terminal's mode before the run, from the test's side.
  // Makes `job` one whose mnemonic goes onto the display: standard output
  // the terminal, TERM set, and the window `window`.
  bool OnTheScreen(Job& job, const winsize& window) const {
    job.stdout_on_terminal = true;
    job.term = true;
    return ioctl(master_, TIOCSWINSZ, &window) == 0;
  }

  void SetMode(const std::function<void(termios&)>& change) const {
    termios t{};
    ASSERT_EQ(tcgetattr(master_, &t), 0);
    change(t);
    ASSERT_EQ(tcsetattr(master_, TCSANOW, &t), 0);
  }

  void Start(const Job& job) {
    ASSERT_EQ(tcgetattr(master_, &before_), 0);
    std::array<int, 2> out{};
    std::array<int, 2> err{};
    std::array<int, 2> in{};
    std::array<int, 2> orders{};
    std::array<int, 2> answers{};
    for (auto* p : {&out, &err, &in, &orders, &answers}) ASSERT_EQ(pipe2(p->data(), O_CLOEXEC), 0);
    const int slave = spare_;
    shell_ = fork();
    ASSERT_GE(shell_, 0);
    if (shell_ == 0) {
      setsid();
      ioctl(slave, TIOCSCTTY, 0);
      dup2(slave, STDIN_FILENO);
      dup2(slave, STDOUT_FILENO);
      for (const int fd : {out[0], err[0], in[1], orders[1], answers[0], master_}) close(fd);
      Shell(job, orders[0], answers[1], out[1], err[1], in[0]);
    }
    for (const int fd : {out[1], err[1], in[0], orders[0], answers[1], spare_}) close(fd);
    spare_ = -1;
    out_ = out[0];
    err_ = err[0];
    orders_ = orders[1];
    answers_ = answers[0];
    (void)!write(in[1], job.input.data(), job.input.size());
    close(in[1]);
    std::string pid;
    ASSERT_TRUE(Answer(pid, sizeof pid_));
    std::memcpy(&pid_, pid.data(), sizeof pid_);
  }

  void TearDown() override {
    if (shell_ > 0) {
      if (pid_ > 0) kill(pid_, SIGKILL);
      close(orders_);  // the shell reaps the command and leaves
      waitpid(shell_, nullptr, 0);
    }
    for (const int fd : {master_, spare_, out_, err_, answers_}) {
      if (fd >= 0) close(fd);
    }
    shell_ = -1;
  }

  bool Answer(std::string& into, std::size_t size) const {
    into.clear();
    while (into.size() < size) {
      if (!ReadSome(answers_, into)) return false;
    }
    return true;
  }

  // Tells the shell `order` and returns its answer: for 'W', the wait status.
  int Order(char order) {
    EXPECT_EQ(write(orders_, &order, 1), 1);
    std::string answer;
    EXPECT_TRUE(Answer(answer, sizeof(int))) << "the shell did not answer '" << order << "'";
    int status = -1;
    if (answer.size() == sizeof status) std::memcpy(&status, answer.data(), sizeof status);
    return status;
  }

  // Waits for the command to stop or end and returns the wait status. When
  // it ended, collects what it wrote.
  int Wait() {
    const int status = Order('W');
    if (WIFEXITED(status) || WIFSIGNALED(status)) {
      while (ReadSome(out_, out_text_)) {
      }
      while (ReadSome(err_, err_text_)) {
      }
      pollfd p{master_, POLLIN, 0};
      while (poll(&p, 1, 0) > 0 && (p.revents & POLLIN) != 0 && ReadSome(master_, screen_)) {
      }
      seen_ += screen_;
    }
    return status;
  }

  // Reads the terminal until `what` has appeared in it since the last call.
  bool WaitForTerminal(std::string_view what) {
    while (screen_.find(what) == std::string::npos) {
      if (!ReadSome(master_, screen_)) return false;
    }
    seen_ += screen_.substr(0, screen_.find(what) + what.size());
    screen_.erase(0, screen_.find(what) + what.size());
    return true;
  }

  void Type(std::string_view keys) const {
    ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }

  [[nodiscard]] termios Mode() const {
    termios t{};
    EXPECT_EQ(tcgetattr(master_, &t), 0);
    return t;
  }
  [[nodiscard]] bool EchoOn() const { return (Mode().c_lflag & ECHO) != 0; }
  [[nodiscard]] bool ModeAsBefore() const { return SameMode(Mode(), before_); }

  // The usual end of a run that recovers the typical mnemonic.
  void ExpectRecovered(int status) {
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << err_text_;
    EXPECT_EQ(out_text_, kMnemonic + "\n");
    EXPECT_EQ(err_text_, "");
    EXPECT_EQ(seen_.find(kPassPhrase), std::string::npos) << "echoed: " << seen_;
    EXPECT_TRUE(ModeAsBefore()) << "the terminal was left in another mode";
  }

  // Starts `job`, answers its pass phrase prompt with `pass_phrase` and
  // returns its exit status, or -1 when it did not exit.
  int AnswerAndWait(const Job& job, std::string_view pass_phrase) {
    Start(job);
    if (!WaitForTerminal(kPrompt)) return -1;
    Type(std::string(pass_phrase) + "\n");
    const int status = Wait();
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Waits for the pass phrase prompt, types the right one with echo off,
  // and checks the end of the run.
  void AnswerThePrompt() {
    ASSERT_TRUE(WaitForTerminal(kPrompt)) << seen_ + screen_;
    EXPECT_FALSE(EchoOn());
    Type(kPassPhrase + "\n");
    ExpectRecovered(Wait());
  }

  int master_ = -1;
  int spare_ = -1;  // the slave until the shell takes it
  pid_t shell_ = -1;
  pid_t pid_ = -1;  // the command
  int out_ = -1;
  int err_ = -1;
  int orders_ = -1;
  int answers_ = -1;
  termios before_{};
  std::string screen_;  // terminal output not yet matched
  std::string seen_;    // all terminal output matched so far
  std::string out_text_;
  std::string err_text_;
};

TEST_F(TerminalRun, ReadsThePassPhraseWithEchoOff) {
  Start(Job({kText}));
  AnswerThePrompt();
  // The first prompt is the plain one, with bracketed paste on while it is
  // up, and the hidden line is followed by the line feed that echo did not
  // show.
  const std::string expected = "\x1b[?2004h" + std::string(kPrompt) + "\x1b[?2004l\r\n";
  EXPECT_EQ(seen_.substr(0, expected.size()), expected) << seen_;
}

TEST_F(TerminalRun, InterruptAtThePromptRestoresTheTerminalAndKills) {
  Start(Job({kText}));
  ASSERT_TRUE(WaitForTerminal(kPrompt));
  ASSERT_FALSE(EchoOn());
  Type("corr\003");  // part of a pass phrase, then ^C
  const int status = Wait();
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGINT);
  EXPECT_TRUE(ModeAsBefore());
  EXPECT_EQ(out_text_, "");
}

// Signals from outside whose default ends the process: each restores the
// terminal first, then ends it as it would have anyway.
TEST_F(TerminalRun, SignalsAtThePromptRestoreTheTerminalFirst) {
  for (const int signo : {SIGUSR1, SIGALRM, SIGTERM, SIGHUP, SIGXCPU, SIGRTMIN, SIGRTMIN + 5, SIGRTMAX}) {
    Restart();
    Start(Job({kText}));
    ASSERT_TRUE(WaitForTerminal(kPrompt)) << strsignal(signo);
    ASSERT_FALSE(EchoOn());
    ASSERT_EQ(kill(pid_, signo), 0);
    const int status = Wait();
    ASSERT_TRUE(WIFSIGNALED(status)) << strsignal(signo) << ": " << status;
    EXPECT_EQ(WTERMSIG(status), signo);
    EXPECT_TRUE(ModeAsBefore()) << strsignal(signo);
  }
}

// SIGQUIT's default writes a core file, which would hold the key schedule,
// the pass phrase typed so far and more: the process allows none, even
// where the limits would.
TEST_F(TerminalRun, QuitAtThePromptWritesNoCoreFile) {
  std::string dir = ::testing::TempDir() + "getmnem-core-XXXXXX";
  ASSERT_NE(mkdtemp(dir.data()), nullptr);
  Job job({kText});
  job.core_dir = dir;
  Start(job);
  ASSERT_TRUE(WaitForTerminal(kPrompt));
  Type("corr\034");  // part of a pass phrase, then ^\ (SIGQUIT)
  const int status = Wait();
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGQUIT);
  EXPECT_FALSE(WCOREDUMP(status)) << "a core file was written";
  EXPECT_TRUE(ModeAsBefore());
  const bool no_file = unlink((dir + "/core").c_str()) != 0 &&
                       unlink((dir + "/core." + std::to_string(pid_)).c_str()) != 0;
  EXPECT_TRUE(no_file) << "a core file was written in " << dir;
  rmdir(dir.c_str());
}

TEST_F(TerminalRun, EndOfFileAtThePromptIsMisuse) {
  Start(Job({kText}));
  ASSERT_TRUE(WaitForTerminal(kPrompt));
  Type("\004");  // ^D on an empty line
  const int status = Wait();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
  EXPECT_NE(err_text_.find("end of file"), std::string::npos) << err_text_;
  EXPECT_EQ(std::count(err_text_.begin(), err_text_.end(), '\n'), 1) << "not one line: " << err_text_;
  EXPECT_EQ(out_text_, "");
  EXPECT_TRUE(ModeAsBefore());
}

TEST_F(TerminalRun, AnEmptyLineIsTheEmptyPassPhrase) {
  Start(Job({std::string(testing_support::kEmptyPassPhrase.text)}));
  ASSERT_TRUE(WaitForTerminal(kPrompt));
  Type("\n");
  const int status = Wait();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << err_text_;
  EXPECT_EQ(out_text_, std::string(testing_support::kEmptyPassPhrase.mnemonic) + "\n");
}

// The kernel keeps at most 4095 characters of a line and drops the rest: a
// line that long may have been cut, and is never used.
TEST_F(TerminalRun, ALineTheTerminalMayHaveCutIsRefused) {
  Start(Job({kText}));
  ASSERT_TRUE(WaitForTerminal(kPrompt));
  Type(std::string(5000, 'a') + "\n");
  const int status = Wait();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 2);
  EXPECT_NE(err_text_.find("4095"), std::string::npos) << err_text_;
  EXPECT_EQ(out_text_, "");
  EXPECT_TRUE(ModeAsBefore());
}

// Whatever mode the terminal was left in, the prompt reads a line with the
// usual editing and leaves the mode exactly as it found it.
TEST_F(TerminalRun, ReadsTheLineWhateverModeTheTerminalIsIn) {
  struct Case {
    std::string_view name;
    std::function<void(termios&)> mode;
    std::string keys;
  };
  const Case cases[] = {
      {"raw", [](termios& t) { cfmakeraw(&t); }, kPassPhrase + "\r"},
      {"-icanon, a typo erased", [](termios& t) { t.c_lflag &= ~static_cast<tcflag_t>(ICANON); },
       kPassPhrase.substr(0, 10) + "x\177" + kPassPhrase.substr(10) + "\n"},
      {"-icanon min 0",
       [](termios& t) {
         t.c_lflag &= ~static_cast<tcflag_t>(ICANON);
         t.c_cc[VMIN] = 0;
         t.c_cc[VTIME] = 0;
       },
       kPassPhrase + "\n"},
      {"-icrnl", [](termios& t) { t.c_iflag &= ~static_cast<tcflag_t>(ICRNL); }, kPassPhrase + "\r"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    SetMode(c.mode);
    Start(Job({kText}));
    ASSERT_TRUE(WaitForTerminal(kPrompt));
    Type(c.keys);
    ExpectRecovered(Wait());
  }
}

// Modes the prompt sets whatever the terminal had: istrip would strip the
// high bit of every byte of a pass phrase that is not ASCII, -isig would
// read ^C as a character.
TEST_F(TerminalRun, ThePromptSetsTheModeItNeeds) {
  {
    SCOPED_TRACE("istrip, a pass phrase that is not ASCII");
    const auto& f = testing_support::kMultiByte;
    SetMode([](termios& t) { t.c_iflag |= ISTRIP; });
    EXPECT_EQ(AnswerAndWait(Job({std::string(f.text)}), f.pass_phrase), 0) << err_text_;
    EXPECT_EQ(out_text_, std::string(f.mnemonic) + "\n");
  }
  {
    SCOPED_TRACE("-isig, ^C");
    Restart();
    SetMode([](termios& t) { t.c_lflag &= ~static_cast<tcflag_t>(ISIG); });
    Start(Job({kText}));
    ASSERT_TRUE(WaitForTerminal(kPrompt));
    Type("corr\003");
    const int status = Wait();
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGINT);
    EXPECT_TRUE(ModeAsBefore());
  }
}

// A window so large that the prepared erase outgrows the room a fault's
// handler has for it: the handler's plain clear stands in, and the run
// ends as any other.
TEST_F(TerminalRun, AVeryLargeWindowIsClearedAsAnyOther) {
  Job job({kText});
  const winsize window{200, 300, 0, 0};
  ASSERT_TRUE(OnTheScreen(job, window));
  Start(job);
  ASSERT_TRUE(WaitForTerminal(kPrompt));
  Type(kPassPhrase + "\n");
  ASSERT_TRUE(WaitForTerminal("press Enter")) << err_text_;
  Type("\n");
  // Read while it clears: the erase of 200 rows is more than a terminal's
  // buffer holds.
  ASSERT_TRUE(WaitForTerminal("the mnemonic was shown, and cleared")) << err_text_;
  const int status = Wait();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0) << err_text_;
}

TEST_F(TerminalRun, SuspendAtThePromptStopsThenAsksAgain) {
  Start(Job({kText}));
  ASSERT_TRUE(WaitForTerminal(kPrompt));
  Type("wrong\032");  // ^Z drops what was typed before it
  const int stopped = Wait();
  ASSERT_TRUE(WIFSTOPPED(stopped)) << stopped;
  EXPECT_EQ(WSTOPSIG(stopped), SIGTSTP);
  EXPECT_TRUE(ModeAsBefore()) << "stopped with the prompt's mode in force";
  Order('F');  // fg
  AnswerThePrompt();
}

// getmnem TEXT &, then fg: it stops like any program that touches the
// terminal from the background, and prompts once in the foreground.
TEST_F(TerminalRun, StartedInTheBackgroundStopsUntilBroughtToTheForeground) {
  Job job({kText});
  job.background = true;
  Start(job);
  const int stopped = Wait();
  ASSERT_TRUE(WIFSTOPPED(stopped)) << "ended instead of stopping: " << stopped << " " << err_text_;
  EXPECT_TRUE(ModeAsBefore()) << "changed the terminal from the background";
  Order('F');
  AnswerThePrompt();
}

// The foreground is taken away while the prompt waits, and a line arrives
// meanwhile: getmnem stops, and once back in the foreground asks again and
// still leaves the terminal as it was.
TEST_F(TerminalRun, ForegroundTakenAwayMidReadStopsThenAsksAgain) {
  Start(Job({kText}));
  ASSERT_TRUE(WaitForTerminal(kPrompt));
  Order('B');
  Type("typed for the shell\n");
  const int stopped = Wait();
  ASSERT_TRUE(WIFSTOPPED(stopped)) << stopped << " " << err_text_;
  Order('F');
  AnswerThePrompt();
}

}  // namespace

namespace {

// A mnemonic that is not text never reaches the terminal, where it could
// garble or drive it; into a pipe the same run gives the bytes unchanged.
TEST_F(TerminalRun, NoTextMnemonicIsRefusedOnTheTerminalOnly) {
  const auto& binary = testing_support::kFixtures[1];
  for (const bool on_terminal : {true, false}) {
    SCOPED_TRACE(on_terminal ? "stdout on the terminal" : "stdout on a pipe");
    Restart();
    Job job({std::string(binary.pass_phrase), std::string(binary.text)});
    job.stdout_on_terminal = on_terminal;
    Start(job);
    const int status = Wait();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    if (on_terminal) {
      EXPECT_EQ(WEXITSTATUS(status), 1);
      EXPECT_EQ(seen_, "\r\n") << "bytes reached the terminal";
      EXPECT_NE(err_text_.find("Error showing mnemonic: it is not text"), std::string::npos) << err_text_;
      EXPECT_NE(err_text_.find("> file or | od -c"), std::string::npos) << err_text_;
    } else {
      EXPECT_EQ(WEXITSTATUS(status), 0);
      EXPECT_TRUE(out_text_ == std::string(binary.mnemonic) + "\n");
      EXPECT_NE(err_text_.find("Warning: the mnemonic is not text"), std::string::npos) << err_text_;
    }
  }
}

// A pass phrase that gives no text was mistyped: the prompt asks again.
TEST_F(TerminalRun, AMistypedPassPhraseGetsAnotherTry) {
  Start(Job({kText}));
  ASSERT_TRUE(WaitForTerminal(kPrompt));
  Type("correct horse battery stapel\n");
  ASSERT_TRUE(WaitForTerminal(std::string(kRetry) + "; try again (2 of 3).")) << seen_ + screen_;
  AnswerThePrompt();
}

TEST_F(TerminalRun, ThreeWrongPassPhrasesFailWithStatus3) {
  Start(Job({kText}));
  for (int attempt = 1; attempt <= 3; ++attempt) {
    ASSERT_TRUE(WaitForTerminal(kPrompt)) << attempt;
    Type("wrong " + std::to_string(attempt) + "\n");
  }
  const int status = Wait();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 3);
  EXPECT_EQ(out_text_, "\n");
  EXPECT_NE(err_text_.find("no pass phrase of 3 gave a readable mnemonic; check its letter case"), std::string::npos)
      << err_text_;
  EXPECT_EQ(err_text_.find("--stdin"), std::string::npos) << "another form is no remedy: " << err_text_;
  EXPECT_TRUE(ModeAsBefore());
}

// getmnem -, with the text typed at its own prompt (echo on), then the
// pass phrase (echo off); or with the text on a pipe.
TEST_F(TerminalRun, DashTakesTheTextFromStdin) {
  for (const bool typed : {true, false}) {
    SCOPED_TRACE(typed ? "typed" : "piped");
    Restart();
    Job job({"-"});
    job.stdin_on_terminal = typed;
    if (!typed) job.input = testing_support::Wrap(kText, 76, "\r\n");
    Start(job);
    if (typed) {
      ASSERT_TRUE(WaitForTerminal(kTextPrompt));
      EXPECT_TRUE(EchoOn());
      Type(kText + "\r\r");  // the text, then the empty line that ends it
      ASSERT_TRUE(WaitForTerminal(kText)) << "the text was not echoed";
    }
    AnswerThePrompt();
  }
}

}  // namespace

namespace {

// Standard input that cannot be used ends the run before any prompt.
TEST_F(TerminalRun, StdinFormsRefuseWhatTheyCannotUse) {
  struct Case {
    std::string_view what;
    std::string flag;
    bool stdin_on_terminal;
    std::string message;
  };
  const Case cases[] = {
      {"- with empty input", "-", false, "Error reading the encrypted text: standard input is empty"},
      {"--stdin on the terminal, where the pass phrase would show", "--stdin", true,
       "Error: --stdin reads from a pipe or a file, not a terminal; there, use getmnem - or getmnem TEXT"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Restart();
    Job job({c.flag});
    job.stdin_on_terminal = c.stdin_on_terminal;
    Start(job);
    const int status = Wait();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_NE(err_text_.find(c.message), std::string::npos) << err_text_;
    EXPECT_EQ(out_text_, "");
    EXPECT_EQ(seen_, "") << "wrote to the terminal";
    EXPECT_TRUE(ModeAsBefore());
  }
}

}  // namespace

namespace {

// A text copied from a file wrapped at 64 or 76 columns arrives as several
// lines, at once or one by one: all of them are the text, up to an empty
// line or ^D at the start of a line.
TEST_F(TerminalRun, APastedWrappedTextIsReadWhole) {
  // 24 words, the length of the longest common mnemonics.
  const auto& f = testing_support::kTwentyFour;
  for (const std::size_t width : {64, 76}) {
    for (const bool at_once : {true, false}) {
      for (const std::string_view end : {"\n", "\004"}) {
        SCOPED_TRACE(std::to_string(width) + (at_once ? " at once" : " line by line") +
                     (end == "\n" ? ", empty line" : ", ^D"));
        Restart();
        Job job({"-"});
        job.stdin_on_terminal = true;
        Start(job);
        ASSERT_TRUE(WaitForTerminal(kTextPrompt));
        const std::string wrapped = testing_support::Wrap(f.text, width, "\n");
        if (at_once) {
          Type(wrapped + std::string(end));
        } else {
          for (std::size_t at = 0; at < f.text.size(); at += width) {
            const std::string line(f.text.substr(at, width));
            Type(line + "\n");
            ASSERT_TRUE(WaitForTerminal(line));
          }
          Type(end);
        }
        ASSERT_TRUE(WaitForTerminal(kPrompt)) << seen_ + screen_;
        Type(std::string(f.pass_phrase) + "\n");
        const int status = Wait();
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 0) << err_text_;
        EXPECT_EQ(out_text_, std::string(f.mnemonic) + "\n");
        EXPECT_EQ(err_text_, "");
        EXPECT_TRUE(ModeAsBefore());
      }
    }
  }
}

// Nothing before the empty line or ^D: no text, nothing asked after it.
TEST_F(TerminalRun, NoTextAtTheTextPromptIsMisuse) {
  for (const std::string_view keys : {"\n", "\004"}) {
    Restart();
    Job job({"-"});
    job.stdin_on_terminal = true;
    Start(job);
    ASSERT_TRUE(WaitForTerminal(kTextPrompt));
    Type(keys);
    const int status = Wait();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_NE(err_text_.find("Error reading the encrypted text: the prompt ended before any text"), std::string::npos)
        << err_text_;
    EXPECT_EQ(seen_.find(kPrompt), std::string::npos) << "asked for a pass phrase";
    EXPECT_TRUE(ModeAsBefore());
  }
}

// A line the terminal may have cut at the text prompt: the way out is a
// file, since standard input is already the terminal.
TEST_F(TerminalRun, ALongLineAtTheTextPromptPointsToAFile) {
  Job job({"-"});
  job.stdin_on_terminal = true;
  Start(job);
  ASSERT_TRUE(WaitForTerminal(kTextPrompt));
  Type(std::string(5000, 'A') + "\n");
  const int status = Wait();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 2);
  EXPECT_NE(err_text_.find("give the text from a file instead (getmnem - < file)"), std::string::npos) << err_text_;
  EXPECT_EQ(err_text_.find("on standard input"), std::string::npos) << err_text_;
  EXPECT_EQ(seen_.find(kPrompt), std::string::npos) << "asked for a pass phrase";
  EXPECT_TRUE(ModeAsBefore());
}

// Started with a standard stream closed, the program must not let the
// terminal it opens take its number: the mnemonic would go onto the
// screen, or the log lines, or the text would be read from the terminal.
TEST_F(TerminalRun, ClosedStandardStreamsStayClosed) {
  const std::string damaged = kText.substr(0, kText.size() - 1);  // gives a warning
  struct Case {
    std::string_view what;
    std::vector<std::string> args;
    int closed;
    bool prompts;
    int status;
    std::string_view message;  // on stderr, when it is open
    std::string out;
  };
  const Case cases[] = {
      {"TEXT, stdout closed", {kText}, STDOUT_FILENO, false, 1, "Error writing mnemonic: Bad file descriptor", ""},
      {"-, stdout closed", {"-"}, STDOUT_FILENO, false, 1, "Error writing mnemonic: Bad file descriptor", ""},
      {"-, stdin closed", {"-"}, STDIN_FILENO, false, 2,
       "Error reading the encrypted text: standard input: Bad file descriptor", ""},
      {"TEXT, stdin closed", {kText}, STDIN_FILENO, true, 0, "", kMnemonic + "\n"},
      {"TEXT, stderr closed", {damaged}, STDERR_FILENO, true, 1, "", kMnemonic.substr(0, 77) + "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Restart();
    Job job(c.args);
    job.closed = {c.closed};
    Start(job);
    if (c.prompts) {
      ASSERT_TRUE(WaitForTerminal(kPrompt)) << seen_ + screen_;
      Type(kPassPhrase + "\n");
    }
    const int status = Wait();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), c.status) << err_text_;
    if (!c.prompts) {
      EXPECT_EQ(seen_, "") << "wrote to the terminal";
    }
    const std::string all = seen_ + screen_;
    EXPECT_EQ(all.find("apple river"), std::string::npos) << "the mnemonic reached the terminal";
    EXPECT_EQ(all.find("Warning"), std::string::npos) << "a log line reached the terminal";
    if (!c.message.empty()) {
      EXPECT_NE(err_text_.find(c.message), std::string::npos) << err_text_;
    }
    EXPECT_EQ(out_text_, c.out);
    EXPECT_TRUE(ModeAsBefore());
  }
}

// Mistyped options and texts that cannot give a mnemonic fail before any
// prompt: nobody types a pass phrase for nothing.
TEST_F(TerminalRun, WhatCannotSucceedFailsBeforeThePrompt) {
  struct Case {
    std::string arg;
    int status;
    std::string_view message;
  };
  const Case cases[] = {
      {"-V", 2, "Error: unknown option '-V' (see getmnem --help)"},
      {"--verison", 2, "Error: unknown option '--verison' (see getmnem --help)"},
      {"AAECAwQFBgcICQoLDA0O", 1, "Error decrypting mnemonic ciphertext too short"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arg);
    Restart();
    Start(Job({c.arg}));
    const int status = Wait();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), c.status);
    EXPECT_NE(err_text_.find(c.message), std::string::npos) << err_text_;
    EXPECT_EQ(seen_, "") << "prompted";
  }
}

}  // namespace

namespace {

// A window resize in the middle of a line changes nothing of what was typed.
TEST_F(TerminalRun, AWindowResizeKeepsWhatWasTyped) {
  Start(Job({kText}));
  ASSERT_TRUE(WaitForTerminal(kPrompt));
  Type(kPassPhrase.substr(0, 10));
  usleep(100 * 1000);
  const winsize size{30, 90, 0, 0};
  ASSERT_EQ(ioctl(master_, TIOCSWINSZ, &size), 0);  // SIGWINCH to the foreground
  usleep(100 * 1000);
  Type(kPassPhrase.substr(10) + "\n");
  ExpectRecovered(Wait());
}

// getmnem - < /dev/tty: standard input is the terminal, opened anew.
TEST_F(TerminalRun, DashFromDevTtyShowsItsTextPrompt) {
  Job job({"-"});
  job.stdin_path = "/dev/tty";
  Start(job);
  ASSERT_TRUE(WaitForTerminal(kTextPrompt)) << seen_ + screen_;
  Type(kText + "\n\n");
  AnswerThePrompt();
}

// A terminal that cannot be read (in the background with SIGTTIN ignored,
// read gives EIO once there is input) ends the run with status 2, not a
// loop.
TEST_F(TerminalRun, ATerminalThatCannotBeReadIsMisuse) {
  Job job({kText});
  job.background = true;
  job.job_signals_ignored = true;
  Start(job);
  ASSERT_TRUE(WaitForTerminal(kPrompt)) << seen_ + screen_;
  Type("typed for the shell\n");  // input to wake the wait; the read itself fails
  const int status = Wait();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 2);
  EXPECT_NE(err_text_.find("Error reading the pass phrase: the terminal could not be read"), std::string::npos) << err_text_;
  EXPECT_EQ(out_text_, "");
}

// A line of exactly 4095 characters, ended by ^D, may have been cut: it is
// refused at once, without waiting for more.
TEST_F(TerminalRun, AFullLineEndedByEndOfFileIsRefused) {
  Start(Job({kText}));
  ASSERT_TRUE(WaitForTerminal(kPrompt));
  Type(std::string(4095, 'a') + "\004");
  const int status = Wait();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 2);
  EXPECT_NE(err_text_.find("4095"), std::string::npos) << err_text_;
  EXPECT_TRUE(ModeAsBefore());
}

// The prompt forms warn about a damaged text as the other forms do, and
// say with status 1 that what came out is not the whole mnemonic.
TEST_F(TerminalRun, WarnsOfADamagedText) {
  EXPECT_EQ(AnswerAndWait(Job({kText.substr(0, kText.size() - 1)}), kPassPhrase), 1);
  EXPECT_EQ(out_text_, kMnemonic.substr(0, 77) + "\n");
  EXPECT_NE(err_text_.find("Warning: the encrypted text ends inside a group of four characters (from character 125): it "
                           "looks cut there, and the mnemonic is cut short"),
            std::string::npos)
      << err_text_;
}

// Words of a list that are no whole phrase come from the right pass phrase:
// they are reported once, with status 1, and the pass phrase is not asked
// for again.
TEST_F(TerminalRun, APhraseThatIsNotWholeIsReportedNotRetried) {
  const auto& f = testing_support::kTwentyFourUnchecked;
  EXPECT_EQ(AnswerAndWait(Job({std::string(f.text)}), f.pass_phrase), 1) << err_text_;
  EXPECT_EQ(out_text_, std::string(f.mnemonic) + "\n");
  EXPECT_EQ((seen_ + screen_).find(kRetry), std::string::npos) << seen_ + screen_;
  EXPECT_NE(err_text_.find("Warning: the mnemonic is not a whole BIP-39 phrase of the English list: its checksum does "
                           "not match"),
            std::string::npos)
      << err_text_;
}

// A damaged record, or one stored with CR LF line ends, is no wrong pass
// phrase: the prompt takes the right one at once, says what is damaged,
// and into a pipe writes the bytes as decrypted (python3 `cryptography`).
TEST_F(TerminalRun, TheRightPassPhraseOpensADamagedRecordAtOnce) {
  for (const auto& record : testing_support::kDamagedRecords) {
    if (record.status == 3) continue;  // no part of it text: asked again, as a wrong pass phrase is
    SCOPED_TRACE(record.name);
    Restart();
    Job job({"-"});
    job.input = std::string(record.text);
    EXPECT_EQ(AnswerAndWait(job, testing_support::kDamagePassPhrase), record.status) << err_text_;
    EXPECT_TRUE(out_text_ == std::string(record.output) + "\n");
    EXPECT_EQ((seen_ + screen_).find(kRetry), std::string::npos) << seen_ + screen_;
    if (!record.warning.empty()) {
      EXPECT_NE(err_text_.find(record.warning), std::string::npos) << err_text_;
    }
  }
}

// On the display, a garbled run shows as one marker between the parts that
// read, and a CR LF as a line end: no raw byte of the garbled run, no CR.
TEST_F(TerminalRun, TheDisplayShowsTheReadablePartsOfADamagedRecord) {
  for (const std::string_view name : {std::string_view("one changed character"), std::string_view("CR LF line ends")}) {
    SCOPED_TRACE(name);
    const testing_support::DamagedRecord* record = nullptr;
    for (const auto& r : testing_support::kDamagedRecords) {
      if (r.name == name) record = &r;
    }
    ASSERT_NE(record, nullptr);
    Restart();
    Job job({"-"});
    job.input = std::string(record->text);
    const winsize window{30, 100, 0, 0};
    ASSERT_TRUE(OnTheScreen(job, window));
    Start(job);
    ASSERT_TRUE(WaitForTerminal(kPrompt));
    Type(std::string(testing_support::kDamagePassPhrase) + "\n");
    ASSERT_TRUE(WaitForTerminal("press Enter")) << seen_ + screen_;
    const std::string shown = seen_;
    Type("\n");
    const int status = Wait();
    EXPECT_EQ(WEXITSTATUS(status), record->status) << err_text_;
    const bool damaged = record->warning.find("garbled") != std::string_view::npos;
    EXPECT_EQ(shown.find("[garbled]") != std::string::npos, damaged) << shown;
    // The words before the damage are there, whole; the terminal turns
    // each line feed into CR LF, but no CR comes without its LF.
    const std::string_view first = record->mnemonic.substr(0, record->mnemonic.find_first_of(" \r"));
    EXPECT_NE(shown.find(first), std::string::npos) << shown;
    for (std::size_t at = shown.find('\r'); at != std::string::npos; at = shown.find('\r', at + 1)) {
      const bool line_end = at + 1 < shown.size() && shown[at + 1] == '\n';
      const bool escape_after = at + 1 < shown.size() && shown[at + 1] == '\x1b';
      EXPECT_TRUE(line_end || escape_after) << "a raw CR at " << at;
    }
  }
}

// An export checked with the pass phrase at the prompt: it is asked once,
// and again only while the first record that can tell (a result of 32
// bytes or more) says that it does not open; records before it wait for the
// key, and after three attempts there is no report.
TEST_F(TerminalRun, AnExportAsksThePassPhraseOnceAndTriesItOnTheFirstRecordThatCanTell) {
  const auto text = [](std::string_view name) {
    for (const auto& r : testing_support::kExportRecords) {
      if (r.name == name) return std::string(r.text);
    }
    return std::string();
  };
  // The short one (31 bytes) cannot tell; the phrase can.
  const std::string records = "s," + text("plain") + "\nw," + text("whole0") + "\n";
  struct Case {
    std::vector<std::string> typed;
    int status;
    std::string report;
  };
  const std::string pass(testing_support::kExportPassPhrase);
  for (const Case& c : {Case{{pass}, 0, "1\ts\topens\t"}, Case{{"wrong", pass}, 0, "1\ts\topens\t"},
                        Case{{"wrong 1", "wrong 2", "wrong 3"}, 3, ""}}) {
    SCOPED_TRACE(c.typed.size());
    Restart();
    Job job({"--check", "--each-line", "-"});
    job.input = records;
    Start(job);
    for (std::size_t k = 0; k < c.typed.size(); ++k) {
      ASSERT_TRUE(WaitForTerminal(k == 0 ? std::string(kPrompt) : std::string(kRetry))) << seen_ + screen_;
      Type(c.typed[k] + "\n");
    }
    const int status = Wait();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.status) << err_text_;
    EXPECT_TRUE(out_text_.starts_with(c.report)) << out_text_;
    if (c.status == 0) {
      EXPECT_NE(out_text_.find("\n2\tw\twhole\t"), std::string::npos) << out_text_;
    }
    if (c.status == 3) {
      EXPECT_EQ(out_text_, "");
      EXPECT_NE(err_text_.find("Check failed: no pass phrase of 3 opens the record"), std::string::npos) << err_text_;
    }
    EXPECT_TRUE(ModeAsBefore());
  }
}

// getmnem --check at a terminal: the pass phrase at the prompt with its
// three attempts, the text piped, typed or pasted; standard output the
// terminal or a pipe, and nothing of the mnemonic reaches either.
TEST_F(TerminalRun, CheckAtATerminalShowsNothingOfTheMnemonic) {
  const auto& whole = testing_support::kTwentyFour;
  const auto& unchecked = testing_support::kTwentyFourUnchecked;
  struct Case {
    std::string_view what;
    std::vector<std::string> args;
    const testing_support::Fixture* record;
    bool typed;
    bool stdout_on_terminal;
    std::vector<std::string> attempts;
    int status;
    std::string_view verdict;
  };
  const Case cases[] = {
      {"--check, piped, a whole phrase", {"--check"}, &whole, false, true, {std::string(whole.pass_phrase)}, 0,
       "Check: the pass phrase opens the record: a whole BIP-39 phrase of 24 English words"},
      {"--check -, typed", {"--check", "-"}, &whole, true, false, {std::string(whole.pass_phrase)}, 0,
       "Check: the pass phrase opens the record: a whole BIP-39 phrase of 24 English words"},
      {"--check, a phrase not whole", {"--check"}, &unchecked, false, true, {std::string(unchecked.pass_phrase)}, 1,
       "Check failed: the pass phrase opens the record, but the mnemonic is not a whole BIP-39 phrase"},
      {"--check, a mistyped then the right pass phrase", {"--check"}, &whole, false, true,
       {"twenty four wordz", std::string(whole.pass_phrase)}, 0, "Check: the pass phrase opens the record"},
      {"--check, three wrong pass phrases", {"--check"}, &whole, false, true, {"wrong 1", "wrong 2", "wrong 3"}, 3,
       "Check failed: no pass phrase of 3 opens the record"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Restart();
    Job job(c.args);
    job.stdin_on_terminal = c.typed;
    job.stdout_on_terminal = c.stdout_on_terminal;
    if (!c.typed) job.input = std::string(c.record->text);
    Start(job);
    if (c.typed) {
      ASSERT_TRUE(WaitForTerminal(kTextPrompt));
      Type(std::string(c.record->text) + "\r\r");
    }
    for (const auto& attempt : c.attempts) {
      ASSERT_TRUE(WaitForTerminal(kPrompt)) << seen_ + screen_;
      Type(attempt + "\n");
    }
    const int status = Wait();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), c.status) << err_text_;
    EXPECT_EQ(out_text_, "");
    EXPECT_NE(err_text_.find(c.verdict), std::string::npos) << err_text_;
    const std::string terminal = seen_ + screen_;
    for (const std::string_view shown : {c.record->mnemonic.substr(0, 12), c.record->mnemonic.substr(40, 12)}) {
      EXPECT_EQ(terminal.find(shown), std::string::npos) << "the mnemonic reached the terminal";
      EXPECT_EQ(err_text_.find(shown), std::string::npos) << "the mnemonic reached standard error";
    }
    EXPECT_TRUE(ModeAsBefore());
  }
}

// Pastes at the text prompt lose nothing: CR LF line ends (CR CR as tmux
// pastes them), a paste begun before the prompt is up, and the markers of
// a bracketed paste, at both prompts.
TEST_F(TerminalRun, PastesAtTheTextPromptLoseNothing) {
  struct Case {
    std::string_view what;
    std::string keys;  // the text, then the Enter that ends it; "|" marks a pause of 30 ms
    std::string pass_phrase;
    int start_delay_ms;
  };
  // A slow link: each CR, then its LF alone a moment later, then the next
  // line a moment after that.
  const std::string slow = testing_support::Wrap(kText, 64, "\r|\n|") + "\r";
  const Case cases[] = {
      {"CR LF line ends", testing_support::Wrap(kText, 64, "\r\n") + "\r", kPassPhrase, 0},
      {"CR LF line ends, each LF 30 ms after its CR", slow, kPassPhrase, 0},
      {"CR CR line ends", testing_support::Wrap(kText, 64, "\r\r") + "\r", kPassPhrase, 0},
      {"pasted before the prompt is up", testing_support::Wrap(kText, 64, "\r") + "\r", kPassPhrase, 300},
      {"bracketed paste markers", "\x1b[200~" + testing_support::Wrap(kText, 64, "\r") + "\x1b[201~\r",
       "\x1b[200~" + kPassPhrase + "\x1b[201~", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Restart();
    Job job({"-"});
    job.stdin_on_terminal = true;
    job.start_delay_ms = c.start_delay_ms;
    Start(job);
    if (c.start_delay_ms == 0) {
      ASSERT_TRUE(WaitForTerminal(kTextPrompt));
    }
    for (std::size_t at = 0; at <= c.keys.size();) {
      const std::size_t pause = std::min(c.keys.find('|', at), c.keys.size());
      Type(c.keys.substr(at, pause - at));
      if (pause < c.keys.size()) usleep(30'000);
      at = pause + 1;
    }
    ASSERT_TRUE(WaitForTerminal(kPrompt)) << seen_ + screen_;
    Type(c.pass_phrase + "\n");
    const int status = Wait();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << err_text_;
    EXPECT_EQ(out_text_, kMnemonic + "\n");
    EXPECT_EQ(err_text_, "");
  }
}

// With bracketed paste: inside a paste's brackets a line end never ends
// the text, however long the paste pauses (400 ms after a CR LF here); at
// the pass phrase prompt a paste's first line is the attempt, and the rest
// of that paste is thrown away, never taken for further attempts.
TEST_F(TerminalRun, BracketedPastesHoldTogether) {
  {
    SCOPED_TRACE("a text pasted with a pause inside its brackets");
    Job job({"-"});
    job.stdin_on_terminal = true;
    Start(job);
    ASSERT_TRUE(WaitForTerminal(kTextPrompt));
    EXPECT_NE(seen_.find("\x1b[?2004h"), std::string::npos) << "bracketed paste not turned on: " << seen_;
    const std::string lines = testing_support::Wrap(kText, 64, "\r\n");
    Type("\x1b[200~" + lines.substr(0, 66));
    usleep(400'000);
    Type(lines.substr(66) + "\x1b[201~\r");
    AnswerThePrompt();
  }
  {
    SCOPED_TRACE("a pasted pass phrase with lines after it");
    Restart();
    Start(Job({kText}));
    ASSERT_TRUE(WaitForTerminal(kPrompt));
    Type("\x1b[200~wrong\rsecond line\rthird line\r\x1b[201~");
    ASSERT_TRUE(WaitForTerminal(std::string(kRetry) + "; try again (2 of 3).")) << seen_ + screen_;
    Type(kPassPhrase + "\n");
    ExpectRecovered(Wait());
  }
}

// ^Z at the text prompt keeps the lines entered; after fg the prompt says
// so and goes on.
// The bytes process `pid` has read so far (rchar of /proc/PID/io).
std::uint64_t BytesRead(pid_t pid) {
  std::ifstream io("/proc/" + std::to_string(pid) + "/io");
  std::string name;
  std::uint64_t value = 0;
  while (io >> name >> value) {
    if (name == "rchar:") return value;
  }
  return 0;
}

TEST_F(TerminalRun, SuspendAtTheTextPromptKeepsTheLinesEntered) {
  const std::string wrapped = testing_support::Wrap(kText, 64, "\r");
  for (const bool one_write : {true, false}) {
    SCOPED_TRACE(one_write ? "the line and ^Z in one write" : "^Z once the line was read");
    Restart();
    Job job({"-"});
    job.stdin_on_terminal = true;
    Start(job);
    ASSERT_TRUE(WaitForTerminal(kTextPrompt));
    if (one_write) {
      // The terminal completes the line and stops the job at once, perhaps
      // before the line is read: it must not be thrown away.
      Type(wrapped.substr(0, 65) + "\032");
    } else {
      const std::uint64_t before = BytesRead(pid_);
      Type(wrapped.substr(0, 65));
      for (int i = 0; i < 5000 && BytesRead(pid_) < before + 65; ++i) usleep(1000);
      ASSERT_GE(BytesRead(pid_), before + 65) << "the line was never read";
      Type("\032");
    }
    const int stopped = Wait();
    ASSERT_TRUE(WIFSTOPPED(stopped)) << stopped;
    EXPECT_TRUE(ModeAsBefore()) << "stopped with the prompt's mode in force";
    Order('F');
    if (one_write) {
      // Kept either way: read and counted, or still queued for the prompt.
      ASSERT_TRUE(WaitForTerminal("Encrypted mnemonic")) << seen_ + screen_;
    } else {
      // Read before the stop: the prompt after it says so.
      ASSERT_TRUE(WaitForTerminal("Encrypted mnemonic: 1 line kept")) << seen_ + screen_;
    }
    Type(wrapped.substr(65) + "\r");
    AnswerThePrompt();
  }
}

// The display and job control: a stopped job that the shell ends draws
// nothing again; the terminal going away while the mnemonic is shown is
// no success.
TEST_F(TerminalRun, TheDisplayNeverDrawsAgainForAnEndedJob) {
  Job job({kText});
  const winsize window{30, 100, 0, 0};
  ASSERT_TRUE(OnTheScreen(job, window));
  Start(job);
  ASSERT_TRUE(WaitForTerminal(kPrompt));
  Type(kPassPhrase + "\n");
  ASSERT_TRUE(WaitForTerminal("press Enter")) << seen_ + screen_ << err_text_;
  Type("\032");
  const int stopped = Wait();
  ASSERT_TRUE(WIFSTOPPED(stopped)) << stopped;
  screen_.clear();
  Order('B');
  Order('T');  // kill %1
  const int status = Wait();
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_EQ(screen_.find("\x1b[?1049h"), std::string::npos) << "drawn again: " << screen_;
  EXPECT_EQ(screen_.find(kMnemonic.substr(0, 20)), std::string::npos) << "drawn again: " << screen_;
  EXPECT_TRUE(ModeAsBefore());
}

TEST_F(TerminalRun, ATerminalThatGoesAwayWhileShownIsNoSuccess) {
  Job job({kText});
  const winsize window{30, 100, 0, 0};
  ASSERT_TRUE(OnTheScreen(job, window));
  job.hangup_ignored = true;
  Start(job);
  ASSERT_TRUE(WaitForTerminal(kPrompt));
  Type(kPassPhrase + "\n");
  ASSERT_TRUE(WaitForTerminal("press Enter"));
  close(master_);  // the terminal emulator goes away
  master_ = -1;
  const int status = Wait();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 1) << err_text_;
  EXPECT_EQ(err_text_.find("shown, and cleared"), std::string::npos) << err_text_;
  EXPECT_NE(err_text_.find("could not be cleared for certain"), std::string::npos) << err_text_;
}

// Where the display cannot keep its promise, the mnemonic is printed as it
// is, with a warning that it stays: tabs that make it wider than it looks,
// and a standard output that is another terminal than the one asked on.
TEST_F(TerminalRun, TheDisplayWarnsWhereItCannotClear) {
  {
    SCOPED_TRACE("a window of unknown size");
    Job job({kText});
    winsize window{0, 0, 0, 0};
    ASSERT_TRUE(OnTheScreen(job, window));
    EXPECT_EQ(AnswerAndWait(job, kPassPhrase), 0) << err_text_;
    EXPECT_NE(err_text_.find("does not fit the window"), std::string::npos) << err_text_;
    EXPECT_EQ((seen_ + screen_).find("\x1b[?1049h"), std::string::npos) << "shown on the alternate screen";
  }
  {
    SCOPED_TRACE("another terminal");
    Restart();
    int other_master = -1;
    int other = -1;
    ASSERT_EQ(openpty(&other_master, &other, nullptr, nullptr, nullptr), 0);
    Job job({kText});
    job.term = true;
    job.stdout_fd = other;
    EXPECT_EQ(AnswerAndWait(job, kPassPhrase), 0) << err_text_;
    close(other);
    EXPECT_NE(err_text_.find("stays on"), std::string::npos) << err_text_;
    std::string printed;
    while (ReadSome(other_master, printed) && printed.find(kMnemonic) == std::string::npos) {
    }
    EXPECT_NE(printed.find(kMnemonic), std::string::npos) << printed;
    close(other_master);
  }
}

// --pass-file refuses a terminal, which would echo the pass phrase.
TEST_F(TerminalRun, PassFileRefusesATerminal) {
  Start(Job({"--pass-file=/dev/tty"}));
  const int status = Wait();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 2) << err_text_;
  EXPECT_NE(err_text_.find("is a terminal, which would show the pass phrase as it is typed"), std::string::npos)
      << err_text_;
  EXPECT_TRUE(ModeAsBefore());
}

// A core-dumping signal sent by another process is caught like SIGTERM:
// the screen is cleared and the mode put back before it takes effect.
TEST_F(TerminalRun, CoreDumpingSignalsSentFromOutsideClearFirst) {
#if defined(__SANITIZE_ADDRESS__)
  // AddressSanitizer takes SIGSEGV, SIGBUS, SIGFPE and SIGILL for itself.
  const std::vector<int> signals = {SIGABRT, SIGSYS, SIGTRAP};
#else
  const std::vector<int> signals = {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGSYS, SIGTRAP};
#endif
  for (const int signo : signals) {
    for (const bool shown : {false, true}) {
      SCOPED_TRACE(std::string(strsignal(signo)) + (shown ? ", shown" : ", at the prompt"));
      Restart();
      Job job({kText});
      job.stdout_on_terminal = shown;
      job.term = true;
      const winsize window{30, 100, 0, 0};
      ASSERT_EQ(ioctl(master_, TIOCSWINSZ, &window), 0);
      Start(job);
      ASSERT_TRUE(WaitForTerminal(kPrompt));
      if (shown) {
        Type(kPassPhrase + "\n");
        ASSERT_TRUE(WaitForTerminal("press Enter"));
      }
      screen_.clear();
      ASSERT_EQ(kill(pid_, signo), 0);
      const int status = Wait();
      ASSERT_TRUE(WIFSIGNALED(status)) << status << " " << err_text_;
      EXPECT_EQ(WTERMSIG(status), signo);
      EXPECT_TRUE(ModeAsBefore()) << "the terminal was left in the prompt's mode";
      if (shown) {
        EXPECT_NE(screen_.find("\x1b[?1049l"), std::string::npos) << "the alternate screen was not left";
        EXPECT_EQ(out_text_, "");
      }
    }
  }
}

// A text of exactly 16 bytes is the empty mnemonic: asked for, and
// recovered; and a last line of one character at the text prompt is kept.
TEST_F(TerminalRun, TheSmallestTextsAreRecovered) {
  {
    SCOPED_TRACE("the empty mnemonic");
    const auto& f = testing_support::kFixtures[2];
    EXPECT_EQ(AnswerAndWait(Job({std::string(f.text)}), f.pass_phrase), 0) << err_text_;
    EXPECT_EQ(out_text_, "\n");
  }
  {
    SCOPED_TRACE("a last line of one character");
    Restart();
    Job job({"-"});
    job.stdin_on_terminal = true;
    Start(job);
    ASSERT_TRUE(WaitForTerminal(kTextPrompt));
    ASSERT_TRUE(kText.ends_with("="));
    Type(testing_support::Wrap(kText, kText.size() - 1, "\r") + "\r");  // the last line: "="
    AnswerThePrompt();
  }
}

// The display's fit check at its bounds, with TERM set for the job: what
// fits is shown on the alternate screen, what does not is printed plainly
// with a warning, and a window of no columns is no division by zero.
TEST_F(TerminalRun, TheDisplayFitsWhatFitsAndNothingElse) {
  constexpr std::string_view kAlternate = "\x1b[?1049h";
  const auto& two_byte = testing_support::kTwoByte;
  const auto& empty = testing_support::kFixtures[2];
  struct Case {
    std::string_view what;
    const testing_support::Fixture* record;
    unsigned short rows;
    unsigned short columns;
    bool shown;
  };
  const Case cases[] = {
      // 40 characters of two bytes: 80 columns, one row of 100; with the
      // empty line, the request and the cursor's line, exactly 4 rows.
      {"40 two-byte characters at 4x100", &two_byte, 4, 100, true},
      {"40 two-byte characters at 3x100", &two_byte, 3, 100, false},
      {"the empty mnemonic at 4 rows", &empty, 4, 100, true},
      {"the typical mnemonic, an exact fit at 4x100", &testing_support::kTypical, 4, 100, true},
      {"the typical mnemonic at 4x78: two rows", &testing_support::kTypical, 4, 78, false},
      {"a window of no columns", &testing_support::kTypical, 30, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Restart();
    Job job({std::string(c.record->text)});
    const winsize window{c.rows, c.columns, 0, 0};
    ASSERT_TRUE(OnTheScreen(job, window));
    Start(job);
    ASSERT_TRUE(WaitForTerminal(kPrompt));
    Type(std::string(c.record->pass_phrase) + "\n");
    const bool unknown = c.columns == 0;  // a window of unknown size: printed plainly, with a warning
    if (c.shown) {
      ASSERT_TRUE(WaitForTerminal("press Enter")) << seen_ + screen_ << err_text_;
      Type("\n");
    } else if (!unknown) {
      // Too small: a request to enlarge it, and none of the mnemonic; q
      // gives up.
      ASSERT_TRUE(WaitForTerminal("Enlarge the window to at least")) << seen_ + screen_ << err_text_;
      EXPECT_EQ((seen_ + screen_).find(c.record->mnemonic.substr(0, 10)), std::string::npos) << seen_ + screen_;
      Type("q\n");
    }
    const int status = Wait();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), c.shown || unknown ? 0 : 1) << err_text_;
    const std::string terminal = seen_ + screen_;
    EXPECT_EQ(terminal.find(kAlternate) != std::string::npos, !unknown) << terminal;
    EXPECT_EQ(err_text_.find("does not fit the window") != std::string::npos, unknown) << err_text_;
    EXPECT_EQ(err_text_.find("the mnemonic was not shown: the window was too small") != std::string::npos,
              !c.shown && !unknown)
        << err_text_;
    if (unknown) {
      EXPECT_NE(terminal.find(c.record->mnemonic.substr(0, 10)), std::string::npos) << "not printed";
    }
  }
}

// Standard input a terminal other than the controlling one: --pass-file=
// asks for the text there, and reads it there.
TEST_F(TerminalRun, ATextIsReadFromTheTerminalThatStandardInputIs) {
  int other_master = -1;
  int other = -1;
  ASSERT_EQ(openpty(&other_master, &other, nullptr, nullptr, nullptr), 0);
  const int pass_file = memfd_create("pass", 0);
  ASSERT_EQ(write(pass_file, kPassPhrase.data(), kPassPhrase.size()), static_cast<ssize_t>(kPassPhrase.size()));
  Job job({"--pass-file=/dev/fd/" + std::to_string(pass_file)});
  job.stdin_fd = other;
  Start(job);
  close(other);
  std::string there;
  while (there.find(kTextPrompt) == std::string::npos && ReadSome(other_master, there)) {
  }
  ASSERT_NE(there.find(kTextPrompt), std::string::npos) << "no prompt on the other terminal: " << there;
  const std::string keys = testing_support::Wrap(kText, 64, "\r") + "\r";
  ASSERT_EQ(write(other_master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  const int status = Wait();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0) << err_text_;
  EXPECT_EQ(out_text_, kMnemonic + "\n");
  close(other_master);
  close(pass_file);
}

// The window changes while the mnemonic is shown: drawn again when it
// still fits; cleared at once, with status 1, when it no longer does.
TEST_F(TerminalRun, AWindowThatChangesWhileShownIsFollowed) {
  constexpr std::string_view kAlternate = "\x1b[?1049h";
  for (const bool still_fits : {true, false}) {
    SCOPED_TRACE(still_fits ? "still fits" : "too small");
    Restart();
    Job job({kText});
    const winsize window{30, 100, 0, 0};
    ASSERT_TRUE(OnTheScreen(job, window));
    Start(job);
    ASSERT_TRUE(WaitForTerminal(kPrompt));
    Type(kPassPhrase + "\n");
    ASSERT_TRUE(WaitForTerminal("press Enter"));
    const winsize smaller{static_cast<unsigned short>(still_fits ? 20 : 3), 100, 0, 0};
    ASSERT_EQ(ioctl(master_, TIOCSWINSZ, &smaller), 0);  // the kernel sends SIGWINCH
    ASSERT_TRUE(WaitForTerminal(kAlternate)) << "not drawn again";
    if (!still_fits) {
      // Cleared at once, and a request in its place, until the window is
      // large enough again: then the mnemonic, whole.
      ASSERT_TRUE(WaitForTerminal("Enlarge the window to at least")) << seen_ + screen_;
      EXPECT_EQ(screen_.find(kMnemonic.substr(0, 12)), std::string::npos) << screen_;
      ASSERT_EQ(ioctl(master_, TIOCSWINSZ, &window), 0);
      ASSERT_TRUE(WaitForTerminal(kAlternate)) << "not drawn again";
    }
    ASSERT_TRUE(WaitForTerminal("press Enter"));
    Type("\n");
    const int status = Wait();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << err_text_;
    EXPECT_EQ(err_text_.find("too small"), std::string::npos) << err_text_;
    EXPECT_NE((seen_ + screen_).find("\x1b[?1049l"), std::string::npos) << "the alternate screen was not left";
    EXPECT_TRUE(ModeAsBefore());
  }
}

// A stopped display sent to the background: with tostop it stops again at
// once, instead of spinning, and ends on SIGTERM; with SIGTTOU ignored it
// draws nothing there, and is drawn again only in the foreground.
TEST_F(TerminalRun, TheDisplayNeverDrawsInTheBackground) {
  for (const bool tostop : {true, false}) {
    SCOPED_TRACE(tostop ? "stty tostop" : "SIGTTOU ignored");
    Restart();
    termios mode = Mode();
    if (tostop) mode.c_lflag |= TOSTOP;
    ASSERT_EQ(tcsetattr(master_, TCSANOW, &mode), 0);
    before_ = Mode();
    Job job({kText});
    job.stdout_on_terminal = true;
    job.term = true;
    job.job_signals_ignored = !tostop;
    const winsize window{30, 100, 0, 0};
    ASSERT_EQ(ioctl(master_, TIOCSWINSZ, &window), 0);
    Start(job);
    ASSERT_TRUE(WaitForTerminal(kPrompt));
    Type(kPassPhrase + "\n");
    ASSERT_TRUE(WaitForTerminal("press Enter"));
    Type("\032");
    ASSERT_TRUE(WIFSTOPPED(Wait()));
    Order('B');
    screen_.clear();
    Order('C');  // bg
    const int again = Wait();
    ASSERT_TRUE(WIFSTOPPED(again)) << "not stopped in the background: " << again;
    pollfd p{master_, POLLIN, 0};
    while (poll(&p, 1, 200) > 0 && ReadSome(master_, screen_)) {
    }
    EXPECT_EQ(screen_.find(kMnemonic.substr(0, 20)), std::string::npos) << "drawn in the background";
    if (tostop) {
      Order('T');  // kill %1
      const int status = Wait();
      ASSERT_TRUE(WIFSIGNALED(status)) << status;
      EXPECT_EQ(WTERMSIG(status), SIGTERM);
    } else {
      Order('F');  // fg
      ASSERT_TRUE(WaitForTerminal("press Enter"));
      Type("\n");
      const int status = Wait();
      ASSERT_TRUE(WIFEXITED(status)) << status;
      EXPECT_EQ(WEXITSTATUS(status), 0) << err_text_;
    }
    EXPECT_TRUE(ModeAsBefore());
  }
}

}  // namespace


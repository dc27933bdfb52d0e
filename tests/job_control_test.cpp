// Job control and signals at a prompt and on the display: ^C, ^Z and fg, the
// background, a window resize, signals from outside; the terminal is put back
// first every time.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/fixtures/cases.h"
#include "tests/fixtures/damage.h"
#include "tests/fixtures/exports.h"
#include "tests/terminal_run.h"

namespace testing_support {
namespace {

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

// Stopped at the prompt, then ended by the shell (signals sent while it is
// stopped, then SIGCONT): nothing is drawn again, and of two ending
// signals the first delivered (the lower number) ends it.
TEST_F(TerminalRun, SignalsQueuedWhileStoppedEndItWithoutAPrompt) {
  struct Case {
    std::string_view what;
    std::vector<int> sent;
    int ends_by;
  };
  for (const Case& c : {Case{"SIGTERM", {SIGTERM}, SIGTERM}, Case{"SIGTERM and SIGINT", {SIGTERM, SIGINT}, SIGINT}}) {
    SCOPED_TRACE(c.what);
    Restart();
    Start(Job({kText}));
    ASSERT_TRUE(WaitForTerminal(kPrompt));
    Type("\032");
    const int stopped = Wait();
    ASSERT_TRUE(WIFSTOPPED(stopped)) << stopped;
    screen_.clear();
    for (const int signo : c.sent) ASSERT_EQ(kill(pid_, signo), 0);
    ASSERT_EQ(kill(pid_, SIGCONT), 0);
    const int status = Wait();
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), c.ends_by);
    EXPECT_EQ(screen_.find(kPrompt), std::string::npos) << "asked again: " << screen_;
    EXPECT_TRUE(ModeAsBefore());
  }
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
  ASSERT_TRUE(ShowTheMnemonic(job, window)) << seen_ + screen_ << err_text_;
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

// Ended while the shell has taken the terminal back, on a terminal that
// stops background writers (stty tostop): the clearing is written all the
// same, for a process that is ending has nothing to stop for.
TEST_F(TerminalRun, EndedInTheBackgroundItClearsDespiteTostop) {
  SetMode([](termios& t) { t.c_lflag |= TOSTOP; });
  Job job({kText});
  ASSERT_TRUE(ShowTheMnemonic(job, winsize{30, 100, 0, 0})) << seen_ + screen_ << err_text_;
  ASSERT_TRUE(WaitForTerminal("\x1b[6n"));
  ASSERT_TRUE(WaitUntilItWaitsForInput()) << "the wait for Enter never began";
  (void)Order('B');
  screen_.clear();
  ASSERT_EQ(kill(pid_, SIGTERM), 0);
  const int status = Wait();
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_NE(screen_.find("\x1b[?1049l"), std::string::npos) << "not cleared: " << screen_;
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
        // Cleared as for SIGTERM, not as for a fault of its own: the
        // closing line says so.
        EXPECT_NE(screen_.find("the mnemonic was shown, and cleared"), std::string::npos) << screen_;
        EXPECT_EQ(out_text_, "");
      }
    }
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
}  // namespace testing_support

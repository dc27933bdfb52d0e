// The one-argument form, driven on a pseudo-terminal as an operator would.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <string>
#include <string_view>

#include "tests/fixtures/cases.h"

namespace {

constexpr std::string_view kPassPhrase = testing_support::kTypical.pass_phrase;
constexpr std::string_view kText = testing_support::kTypical.text;
constexpr std::string_view kMnemonic = testing_support::kTypical.mnemonic;
constexpr std::string_view kPrompt = "Pass phrase: ";

// Every wait is bounded, so that a broken prompt fails the test instead of
// hanging it.
constexpr int kWaitMillis = 10000;

// getmnem with `text` as its only argument, the pty slave as its
// controlling terminal, stdin on /dev/null and stdout/stderr on pipes.
class TerminalRun : public ::testing::Test {
 protected:
  void Start(const std::string& text) {
    std::array<int, 2> out{};
    std::array<int, 2> err{};
    ASSERT_EQ(pipe2(out.data(), O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(err.data(), O_CLOEXEC), 0);
    pid_ = forkpty(&master_, nullptr, nullptr, nullptr);
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      std::signal(SIGPIPE, SIG_DFL);
      // Keep the slave open, as a login shell would, while stdin, stdout
      // and stderr leave it; the master would read as hung up otherwise.
      dup2(STDIN_FILENO, 3);
      dup2(open("/dev/null", O_RDONLY), STDIN_FILENO);
      dup2(out[1], STDOUT_FILENO);
      dup2(err[1], STDERR_FILENO);
      const std::string program = GETMNEM_BINARY;
      char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(text.c_str()), nullptr};
      char env0[] = "TZ=UTC0";
      char* envp[] = {env0, nullptr};
      execve(argv[0], argv, envp);
      _exit(127);
    }
    close(out[1]);
    close(err[1]);
    out_ = out[0];
    err_ = err[0];
  }

  void TearDown() override {
    if (pid_ > 0 && status_ < 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    for (const int fd : {master_, out_, err_}) {
      if (fd >= 0) close(fd);
    }
  }

  // Reads the terminal until `what` has appeared in it since the last call.
  bool WaitForTerminal(std::string_view what) {
    while (screen_.find(what) == std::string::npos) {
      if (!ReadSome(master_, screen_)) return false;
    }
    seen_ += screen_;
    screen_.erase(0, screen_.find(what) + what.size());
    return true;
  }

  void Type(std::string_view keys) const {
    ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }

  [[nodiscard]] bool EchoOn() const {
    termios t{};
    EXPECT_EQ(tcgetattr(master_, &t), 0);
    return (t.c_lflag & ECHO) != 0;
  }

  // Waits for the process to end; reads what it wrote to its pipes.
  void Finish() {
    while (ReadSome(out_, out_text_)) {
    }
    while (ReadSome(err_, err_text_)) {
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid_, &status, 0), pid_);
    status_ = status;
    // Whatever else reached the terminal (it may be gone with the process).
    while (ReadSome(master_, screen_)) {
    }
    seen_ += screen_;
  }

  static bool ReadSome(int fd, std::string& into) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, kWaitMillis) <= 0) return false;
    std::array<char, 1024> buf{};
    const ssize_t n = read(fd, buf.data(), buf.size());
    if (n <= 0) return false;
    into.append(buf.data(), static_cast<std::size_t>(n));
    return true;
  }

  pid_t pid_ = -1;
  int master_ = -1;
  int out_ = -1;
  int err_ = -1;
  int status_ = -1;
  std::string screen_;  // terminal output not yet matched
  std::string seen_;    // all terminal output so far
  std::string out_text_;
  std::string err_text_;
};

TEST_F(TerminalRun, ReadsThePassPhraseWithEchoOff) {
  Start(std::string(kText));
  ASSERT_TRUE(WaitForTerminal(kPrompt)) << seen_ + screen_;
  EXPECT_FALSE(EchoOn());
  Type(std::string(kPassPhrase) + "\n");
  Finish();
  ASSERT_TRUE(WIFEXITED(status_));
  EXPECT_EQ(WEXITSTATUS(status_), 0) << err_text_;
  EXPECT_EQ(out_text_, std::string(kMnemonic) + "\n");
  EXPECT_EQ(err_text_, "");
  EXPECT_EQ(seen_.find(kPassPhrase), std::string::npos) << "echoed: " << seen_;
  EXPECT_TRUE(EchoOn());
}

TEST_F(TerminalRun, InterruptAtThePromptRestoresEchoAndKills) {
  Start(std::string(kText));
  ASSERT_TRUE(WaitForTerminal(kPrompt));
  ASSERT_FALSE(EchoOn());
  Type("corr\003");  // part of a pass phrase, then ^C
  Finish();
  ASSERT_TRUE(WIFSIGNALED(status_)) << status_;
  EXPECT_EQ(WTERMSIG(status_), SIGINT);
  EXPECT_TRUE(EchoOn());
  EXPECT_EQ(out_text_, "");
}

TEST_F(TerminalRun, EndOfFileAtThePromptIsMisuse) {
  Start(std::string(kText));
  ASSERT_TRUE(WaitForTerminal(kPrompt));
  Type("\004");  // ^D on an empty line
  Finish();
  ASSERT_TRUE(WIFEXITED(status_));
  EXPECT_EQ(WEXITSTATUS(status_), 2);
  EXPECT_NE(err_text_.find("end of file"), std::string::npos) << err_text_;
  EXPECT_EQ(out_text_, "");
  EXPECT_TRUE(EchoOn());
}

TEST_F(TerminalRun, AnEmptyLineIsTheEmptyPassPhrase) {
  Start(std::string(testing_support::kEmptyPassPhrase.text));
  ASSERT_TRUE(WaitForTerminal(kPrompt));
  Type("\n");
  Finish();
  EXPECT_EQ(out_text_, std::string(testing_support::kEmptyPassPhrase.mnemonic) + "\n");
}

// A process started by forkpty leads its own session, so its group is
// orphaned and the kernel does not stop it on ^Z: what shows is that the
// prompt restores the terminal, re-raises, and asks again with echo off.
TEST_F(TerminalRun, SuspendAtThePromptAsksAgain) {
  Start(std::string(kText));
  ASSERT_TRUE(WaitForTerminal(kPrompt));
  Type("wrong\032");  // ^Z drops what was typed before it
  ASSERT_TRUE(WaitForTerminal(kPrompt)) << seen_ + screen_;
  EXPECT_FALSE(EchoOn());
  Type(std::string(kPassPhrase) + "\n");
  Finish();
  EXPECT_EQ(out_text_, std::string(kMnemonic) + "\n");
  EXPECT_TRUE(EchoOn());
}

}  // namespace

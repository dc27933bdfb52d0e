// The forms that use the terminal, driven on a pseudo-terminal as an
// operator's shell would drive them: a session leader holds the pty as its
// controlling terminal and runs getmnem in a process group of its own, which
// it moves into and out of the foreground on the test's word.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/fixtures/cases.h"

namespace testing_support {

inline const std::string kPassPhrase(kTypical.pass_phrase);
inline const std::string kText(kTypical.text);
inline const std::string kMnemonic(kTypical.mnemonic);
inline constexpr std::string_view kPrompt = "Pass phrase: ";
inline constexpr std::string_view kRetry = "does not give a readable mnemonic";
inline constexpr std::string_view kTextPrompt = "Encrypted mnemonic (end with an empty line):";

// Every wait is bounded, so that a broken prompt fails the test instead of
// hanging it.
inline constexpr int kWaitMillis = 10000;

// Reads what `fd` has within kWaitMillis onto `into`; false when nothing came.
bool ReadSome(int fd, std::string& into);

// Whether two terminal modes are the same in every field a program sets.
bool SameMode(const termios& a, const termios& b);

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
[[noreturn]] void Shell(const Job& job, int orders, int answers, int out, int err, int in);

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

  // Starts `job` with its mnemonic going onto the display in `window`,
  // answers the pass phrase prompt, and waits until the mnemonic is shown.
  bool ShowTheMnemonic(Job& job, const winsize& window) {
    if (!OnTheScreen(job, window)) return false;
    Start(job);
    if (!WaitForTerminal(kPrompt)) return false;
    Type(kPassPhrase + "\n");
    return WaitForTerminal("press Enter");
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

  // Waits until the command sleeps in a wait for input with no time limit,
  // as a prompt or the display waiting for a key does (not the bounded wait
  // for a terminal's reports): what it has read so far is taken.
  [[nodiscard]] bool WaitUntilItWaitsForInput() const {
    for (int k = 0; k < 1'000'000; ++k) {
      std::ifstream syscall("/proc/" + std::to_string(pid_) + "/syscall");
      long number = -1;
      std::string fds;
      std::string count;
      std::string timeout;
      if (syscall >> number >> fds >> count >> timeout && number == SYS_ppoll && timeout == "0x0") return true;
      sched_yield();
    }
    return false;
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

}  // namespace testing_support

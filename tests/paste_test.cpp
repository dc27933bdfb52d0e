// Pastes at the prompts: wrapped texts, CR LF line ends, slow links, and
// bracketed paste.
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
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <string_view>
#include <vector>

#include "tests/fixtures/cases.h"
#include "tests/fixtures/damage.h"
#include "tests/fixtures/exports.h"
#include "tests/terminal_run.h"

namespace testing_support {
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
// the text, however long the paste pauses (here until the prompt has
// echoed what came and waits for more, after a CR LF); at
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
    ASSERT_TRUE(WaitForTerminal(lines.substr(56, 8))) << "the first line was not echoed: " << seen_ + screen_;
    ASSERT_TRUE(WaitUntilItWaitsForInput());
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

// The rest of a paste that comes a moment after its first line (a slow
// link) is thrown away too, not taken for the next attempt; and a signal
// that arrives while the rest is still coming ends the run as it would
// anywhere.
TEST_F(TerminalRun, TheRestOfASlowPasteIsNoAttempt) {
  {
    SCOPED_TRACE("the second line 50 ms after the first");
    Start(Job({kText}));
    ASSERT_TRUE(WaitForTerminal(kPrompt));
    Type("\x1b[200~wrong\r");
    usleep(50'000);
    Type("second\r\x1b[201~");
    ASSERT_TRUE(WaitForTerminal(std::string(kRetry) + "; try again (2 of 3).")) << seen_ + screen_;
    Type(kPassPhrase + "\n");
    const int status = Wait();
    EXPECT_EQ((seen_ + screen_).find("(3 of 3)"), std::string::npos) << "the rest was an attempt: " << seen_ + screen_;
    ExpectRecovered(status);
  }
  {
    SCOPED_TRACE("SIGTERM while the rest is coming");
    Restart();
    Start(Job({kText}));
    ASSERT_TRUE(WaitForTerminal(kPrompt));
    // The signal comes while a line of the rest is half read, and more of
    // the paste is waiting after it.
    Type("\x1b[200~wrong\r");
    usleep(30'000);
    Type("mor");
    usleep(30'000);
    ASSERT_EQ(kill(pid_, SIGTERM), 0);
    usleep(30'000);
    Type("e\rmore\rmore\r");
    const int status = Wait();
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_TRUE(ModeAsBefore());
  }
}

// A paste that holds an end marker of its own and a command after it (as
// a planted runbook line does) leaves nothing on the terminal for the
// shell to run: not at the last attempt, not after --check, not with
// standard output a pipe.
TEST_F(TerminalRun, NoPasteReachesTheShell) {
  // The bytes the terminal still holds for whoever reads it next.
  const auto left_for_the_shell = [this] {
    const int slave = open(ptsname(master_), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    int waiting = -1;
    if (slave >= 0) {
      (void)ioctl(slave, FIONREAD, &waiting);
      close(slave);
    }
    return waiting;
  };
  const auto planted = [](const std::string& pass_phrase) {
    return "\x1b[200~" + pass_phrase + "\x1b[201~\ntouch PWNED\n\x1b[201~";
  };
  struct Case {
    std::string_view what;
    std::vector<std::string> args;
    std::vector<std::string> typed;  // before the paste
    std::string pasted;
    int status;
  };
  for (const Case& c : {Case{"TEXT | cat", {kText}, {}, kPassPhrase, 0},
                        Case{"--check TEXT", {"--check", kText}, {}, kPassPhrase, 0},
                        Case{"the last attempt", {kText}, {"wrong 1", "wrong 2"}, "wrong 3", 3}}) {
    SCOPED_TRACE(c.what);
    Restart();
    Start(Job(c.args));
    for (std::size_t k = 0; k <= c.typed.size(); ++k) {
      ASSERT_TRUE(WaitForTerminal(k == 0 ? std::string(kPrompt) : std::string(kRetry))) << seen_ + screen_;
      Type(k < c.typed.size() ? c.typed[k] + "\n" : planted(c.pasted));
    }
    const int status = Wait();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), c.status) << err_text_;
    EXPECT_EQ(left_for_the_shell(), 0) << "the paste's rest waits for the shell";
    EXPECT_TRUE(ModeAsBefore());
  }
}

// The text prompt takes a text of exactly its limit, 1 MiB with the line
// feeds, in lines longer than a terminal's own line editing keeps, and
// refuses one byte more. The record's own text ends at its padding; the
// lines after it are filler the format ignores.
TEST_F(TerminalRun, TheTextPromptTakesUpToItsLimit) {
  constexpr std::size_t kLimit = std::size_t{1} << 20;
  for (const std::size_t size : {kLimit, kLimit + 1}) {
    SCOPED_TRACE(size);
    Restart();
    Job job({"-"});
    job.stdin_on_terminal = true;
    Start(job);
    ASSERT_TRUE(WaitForTerminal(kTextPrompt));
    std::string text = kText + "\n";
    while (text.size() < size) {
      const std::size_t line = std::min<std::size_t>(5000, size - text.size() - 1);
      text.append(line == 0 ? 1 : line, 'A').append("\n");
    }
    text.resize(size - 1);
    text += "\n";
    ASSERT_EQ(text.size(), size);
    // Typed while the echo is read, so that neither side waits on a full
    // terminal buffer.
    std::thread typer([&] { Type(text + "\n"); });
    const bool taken = size <= kLimit;
    if (taken) {
      const bool prompted = WaitForTerminal(kPrompt);
      typer.join();
      ASSERT_TRUE(prompted) << screen_.substr(0, 200);
      Type(kPassPhrase + "\n");
    } else {
      // The refusal goes to standard error; the echo is read meanwhile.
      std::array<pollfd, 2> p{pollfd{master_, POLLIN, 0}, pollfd{err_, POLLIN, 0}};
      while (err_text_.find("1 MiB") == std::string::npos && poll(p.data(), p.size(), kWaitMillis) > 0) {
        if ((p[0].revents & POLLIN) != 0) (void)ReadSome(master_, screen_);
        if ((p[1].revents & (POLLIN | POLLHUP)) != 0 && !ReadSome(err_, err_text_)) break;
      }
      typer.join();
    }
    const int status = Wait();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    if (taken) {
      EXPECT_EQ(WEXITSTATUS(status), 0) << err_text_;
      EXPECT_EQ(out_text_, kMnemonic + "\n");
    } else {
      EXPECT_NE(WEXITSTATUS(status), 0);
      EXPECT_EQ(out_text_, "");
      EXPECT_NE(err_text_.find("the text typed holds more than 1048576 bytes (1 MiB)"), std::string::npos) << err_text_;
    }
  }
}

}  // namespace
}  // namespace testing_support

// The prompts of the forms that ask on the terminal: the pass phrase with echo
// off, the text prompt, their modes, limits and misuse, and what each form
// does with the answer.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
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

// The text of the export record called `name`.
std::string ExportText(std::string_view name) {
  for (const auto& r : kExportRecords) {
    if (r.name == name) return std::string(r.text);
  }
  ADD_FAILURE() << "no export record " << name;
  return {};
}

TEST_F(TerminalRun, ReadsThePassPhraseWithEchoOff) {
  Start(Job({kText}));
  AnswerThePrompt();
  // The first prompt is the plain one, with bracketed paste on while it is
  // up, and the hidden line is followed by the line feed that echo did not
  // show.
  const std::string expected = "\x1b[?2004h" + std::string(kPrompt) + "\x1b[?2004l\r\n";
  EXPECT_EQ(seen_.substr(0, expected.size()), expected) << seen_;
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


// A terminal keeps at most 4095 characters of a line: a line that long may
// have been cut, so it is refused, never used, at the pass phrase prompt,
// however it ends; the message says what to do instead. (The text prompt
// edits its lines itself and has no such limit.)
TEST_F(TerminalRun, ALineTheTerminalMayHaveCutIsRefused) {
  struct Case {
    std::string_view what;
    std::string keys;
  };
  const Case cases[] = {
      {"a pass phrase of 5000 characters", std::string(5000, 'a') + "\n"},
      {"a pass phrase of 4095 characters ended by end of file", std::string(4095, 'a') + "\004"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Restart();
    Start(Job({kText}));
    ASSERT_TRUE(WaitForTerminal(kPrompt));
    Type(c.keys);
    const int status = Wait();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_NE(err_text_.find("4095"), std::string::npos) << err_text_;
    EXPECT_EQ(out_text_, "");
    EXPECT_TRUE(ModeAsBefore());
  }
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
      // A CR typed literally (^V ^M) ends the pass phrase, as a pasted
      // CR LF's does: what follows it on the line is no part of it.
      {"a literal CR, then more on the line", [](termios& /*t*/) {}, kPassPhrase + "\x16\r" + "more\n"},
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

// A pass phrase that gives no text was mistyped: the prompt asks again.
// What was typed before the prompt came up is no answer to it: neither a
// pass phrase nor, later, the Enter that clears the display.
TEST_F(TerminalRun, InputTypedAheadOfThePromptIsDropped) {
  Job job({kText});
  job.start_delay_ms = 300;
  ASSERT_TRUE(OnTheScreen(job, winsize{30, 100, 0, 0}));
  Start(job);
  Type("x\n\n");  // before getmnem runs
  ASSERT_TRUE(WaitForTerminal(kPrompt));
  Type(kPassPhrase + "\n");
  ASSERT_TRUE(WaitForTerminal("press Enter")) << seen_ + screen_;
  EXPECT_EQ(seen_.find(kRetry), std::string::npos) << "the typed-ahead line was taken: " << seen_;
  // The display waits for an Enter typed now: a window that changes is
  // followed, which a display that took the typed-ahead Enter and cleared
  // could not do.
  ASSERT_TRUE(WaitUntilItWaitsForInput());
  const winsize other{28, 90, 0, 0};
  ASSERT_EQ(ioctl(master_, TIOCSWINSZ, &other), 0);
  ASSERT_TRUE(WaitForTerminal("press Enter")) << "not drawn again: " << screen_;
  EXPECT_EQ(seen_.find("\x1b[?1049l"), std::string::npos) << "cleared without an Enter: " << seen_;
  Type("\n");
  const int status = Wait();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0) << err_text_;
}

TEST_F(TerminalRun, AMistypedPassPhraseGetsAnotherTry) {
  Start(Job({kText}));
  ASSERT_TRUE(WaitForTerminal(kPrompt));
  Type("correct horse batery stapel\n");  // two slips: no variant is offered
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
      Type(kText + "\r\r");  // the text, then the empty line that ends it
      ASSERT_TRUE(WaitForTerminal(kText)) << "the text was not echoed";
    }
    AnswerThePrompt();
  }
}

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

// Nothing before the empty line or ^D: no text, nothing asked after it,
// even when a text follows the empty line at once (only an empty line
// after a text waits to see whether a pasted CR LF goes on).
TEST_F(TerminalRun, NoTextAtTheTextPromptIsMisuse) {
  for (const std::string& keys : {std::string("\n"), std::string("\004"), "\r" + kText + "\r\r"}) {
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


// Started with a standard stream closed, the program must not let the
// terminal it opens take its number: the mnemonic would go onto the
// screen, or the log lines, or the text would be read from the terminal.
TEST_F(TerminalRun, ClosedStandardStreamsStayClosed) {
  const std::string damaged = kText.substr(0, kText.size() - 3);  // cut: gives a warning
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
// read gives EIO once there is input) ends the run with status 1, not a
// loop: the terminal failed, and the operator misused nothing.
TEST_F(TerminalRun, ATerminalThatCannotBeReadEndsWithStatus1) {
  Job job({kText});
  job.background = true;
  job.job_signals_ignored = true;
  Start(job);
  ASSERT_TRUE(WaitForTerminal(kPrompt)) << seen_ + screen_;
  Type("typed for the shell\n");  // input to wake the wait; the read itself fails
  const int status = Wait();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_NE(err_text_.find("Error reading the pass phrase: the terminal could not be read: Input/output error"),
            std::string::npos)
      << err_text_;
  EXPECT_EQ(out_text_, "");
}

// The terminal goes away at the prompt (its emulator closed, SIGHUP
// ignored as under nohup): said as such, with status 1.
TEST_F(TerminalRun, ATerminalThatHangsUpAtThePromptEndsWithStatus1) {
  Job job({kText});
  job.hangup_ignored = true;
  Start(job);
  ASSERT_TRUE(WaitForTerminal(kPrompt)) << seen_ + screen_;
  close(master_);
  master_ = -1;
  const int status = Wait();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 1) << err_text_;
  EXPECT_NE(err_text_.find("Error reading the pass phrase: the terminal went away (it hung up) before a line was given"),
            std::string::npos)
      << err_text_;
  EXPECT_EQ(out_text_, "");
}


// The prompt forms warn about a damaged text as the other forms do, and
// say with status 1 that what came out is not the whole mnemonic.
TEST_F(TerminalRun, WarnsOfADamagedText) {
  EXPECT_EQ(AnswerAndWait(Job({kText.substr(0, kText.size() - 3)}), kPassPhrase), 1);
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

// A pass phrase one slip from the right one is offered at the prompt,
// named by its kind and place: `y` takes it and the record opens (the
// status that of what it opens), `n` spends the attempt and the next is
// asked for. No character of either pass phrase reaches the screen.
TEST_F(TerminalRun, APassPhraseOneSlipAwayIsOfferedAndTakenOnlyWithAYes) {
  const testing_support::DamagedRecord* record = nullptr;
  for (const auto& r : testing_support::kDamagedRecords) {
    if (r.name == "CR LF line ends") record = &r;
  }
  ASSERT_NE(record, nullptr);
  std::string swapped(testing_support::kDamagePassPhrase);  // "damaged but mine"
  std::swap(swapped[14], swapped[15]);
  const std::string offer = "a pass phrase with characters 15 and 16 swapped opens the record. Use it? [y/N] ";
  struct Case {
    std::string_view what;
    std::vector<std::string> args;
    std::string answer;
    int status;
    bool written;
  };
  for (const Case& c : {Case{"yes", {"-"}, "y", 0, true}, Case{"no", {"-"}, "n", 0, true},
                        Case{"yes at a check", {"--check", "-"}, "y", 0, false}}) {
    SCOPED_TRACE(c.what);
    Restart();
    Job job(c.args);
    job.input = std::string(record->text);
    Start(job);
    ASSERT_TRUE(WaitForTerminal(kPrompt)) << seen_ + screen_;
    Type(swapped + "\n");
    ASSERT_TRUE(WaitForTerminal(offer)) << seen_ + screen_;
    Type(c.answer + "\n");
    if (c.answer == "n") {
      ASSERT_TRUE(WaitForTerminal(kRetry)) << seen_ + screen_;
      Type(std::string(testing_support::kDamagePassPhrase) + "\n");
    }
    const int status = Wait();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), c.status) << err_text_;
    EXPECT_EQ(out_text_, c.written ? std::string(record->output) + "\n" : "");
    EXPECT_EQ((seen_ + screen_).find("mien"), std::string::npos) << seen_ + screen_;
    EXPECT_EQ((seen_ + screen_ + err_text_).find("but m"), std::string::npos) << seen_ + screen_ + err_text_;
    EXPECT_TRUE(ModeAsBefore());
  }
}

// An export checked with the pass phrase at the prompt: it is asked once,
// and again only while the first record that can tell (a result of 32
// bytes or more) says that it does not open; records before it wait for the
// key, and after three attempts there is no report.
TEST_F(TerminalRun, AnExportAsksThePassPhraseOnceAndTriesItOnTheFirstRecordThatCanTell) {
  const auto text = ExportText;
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

// At the prompt, a record that opens in part settles the pass phrase as
// well as a whole one; records too short to tell are checked under the
// one pass phrase typed, which is asked for once.
TEST_F(TerminalRun, AnExportAsksAgainOnlyWhenARecordThatCanTellDoesNotOpen) {
  const auto text = ExportText;
  const std::string pass(testing_support::kExportPassPhrase);
  struct Case {
    std::string_view what;
    std::string records;
    std::string typed;
    int status;
    std::vector<std::string_view> report;
  };
  for (const Case& c : {
           Case{"a damaged first record", "d," + text("lost line") + "\nw," + text("whole0") + "\n", pass, 1,
                {"1\td\tdamaged\t", "2\tw\twhole\t"}},
           Case{"a first record one slip from whole", "d," + text("damaged") + "\nw," + text("whole0") + "\n", pass,
                4, {"1\td\tmended\t", "2\tw\twhole\t"}},
           Case{"short records only", "s," + text("plain") + "\nt,AAAA\n", pass, 1,
                {"1\ts\topens\t", "2\tt\ttoo-short\t"}},
           Case{"a wrong pass phrase and a record too short to tell", "s," + text("plain") + "\n", "wrong", 3,
                {"1\ts\tdoes-not-open\t"}},
       }) {
    SCOPED_TRACE(c.what);
    Restart();
    Job job({"--check", "--each-line", "-"});
    job.input = c.records;
    Start(job);
    ASSERT_TRUE(WaitForTerminal(kPrompt)) << seen_ + screen_;
    Type(c.typed + "\n");
    const int status = Wait();
    EXPECT_EQ((seen_ + screen_).find(kRetry), std::string::npos) << "asked again: " << seen_ + screen_;
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), c.status) << err_text_;
    std::size_t at = 0;
    for (const std::string_view line : c.report) {
      EXPECT_EQ(out_text_.compare(at, line.size(), line), 0) << line << " in:\n" << out_text_;
      at = std::min(out_text_.find('\n', at), out_text_.size()) + 1;
    }
    EXPECT_EQ(at, out_text_.size()) << out_text_;
    EXPECT_TRUE(ModeAsBefore());
  }
}

// The right pass phrase is right whatever the first record: one under
// another pass phrase first, or a damaged one, is reported as such, and
// the pass phrase is asked once.
TEST_F(TerminalRun, AnExportTakesTheRightPassPhraseWhateverItsFirstRecord) {
  const auto text = ExportText;
  Job job({"--check", "--each-line", "-"});
  job.input = "o," + text("other key") + "\nw," + text("whole0") + "\n";
  Start(job);
  ASSERT_TRUE(WaitForTerminal(kPrompt)) << seen_ + screen_;
  Type(std::string(testing_support::kExportPassPhrase) + "\n");
  const int status = Wait();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 3) << err_text_;
  EXPECT_TRUE(out_text_.starts_with("1\to\tdoes-not-open\t")) << out_text_;
  EXPECT_NE(out_text_.find("\n2\tw\twhole\t"), std::string::npos) << out_text_;
  EXPECT_EQ((seen_ + screen_).find(kRetry), std::string::npos) << "asked again: " << seen_ + screen_;
}

// Records too short to tell a wrong pass phrase wait for it in a room of
// 64: past that the pass phrase is asked for anyway, before the rest of
// the export has come, and the rest is checked as it comes.
TEST_F(TerminalRun, AnExportAsksOnceSixtyFourRecordsWait) {
  // A FIFO whose only writer is this test, opened once the job is started,
  // so that no process of the job holds it open past the test's close.
  char dir[] = "/tmp/getmnem-waiting-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string fifo = std::string(dir) + "/records";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string plain = ExportText("plain");
  std::string records;
  for (int k = 0; k < 70; ++k) records.append("r").append(std::to_string(k + 1)).append(",").append(plain).append("\n");
  Job job({"--check", "--each-line", "-"});
  job.stdin_path = fifo;
  Start(job);
  const int writer = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(write(writer, records.data(), records.size()), static_cast<ssize_t>(records.size()));
  // Standard input is still open: only the room's end brings the prompt.
  ASSERT_TRUE(WaitForTerminal(kPrompt)) << seen_ + screen_;
  Type(std::string(testing_support::kExportPassPhrase) + "\n");
  close(writer);
  const int status = Wait();
  unlink(fifo.c_str());
  rmdir(dir);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0) << err_text_;
  EXPECT_EQ(std::count(out_text_.begin(), out_text_.end(), '\n'), 70) << out_text_;
  EXPECT_NE(out_text_.find("\n70\tr70\topens\t"), std::string::npos) << out_text_;
  EXPECT_EQ((seen_ + screen_).find(kRetry), std::string::npos);
}

// The room is bounded by count and by bytes: exactly 64 records, or a
// few that hold a mebibyte between them (texts that decode to too little to
// tell, so the pass phrase is taken as given), bring the prompt while the
// export's writer is still open.
TEST_F(TerminalRun, AnExportAsksOnceTheRoomIsFullByCountOrBytes) {
  struct Room {
    std::string_view what;
    std::string records;
    std::size_t lines;
  };
  const std::string plain = ExportText("plain");
  std::string sixty_four;
  for (int k = 0; k < 64; ++k) sixty_four.append("r").append(std::to_string(k + 1)).append(",").append(plain).append("\n");
  const std::string large = "AAAA!" + std::string(std::size_t{400} * 1024, 'A');
  const std::string three = "a," + large + "\nb," + large + "\nc," + large + "\n";
  for (const Room& room : {Room{"64 records", sixty_four, 64}, Room{"1.2 MiB in three records", three, 3}}) {
    SCOPED_TRACE(room.what);
    Restart();
    char dir[] = "/tmp/getmnem-waiting-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string fifo = std::string(dir) + "/records";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    Job job({"--check", "--each-line", "-"});
    job.stdin_path = fifo;
    Start(job);
    const int writer = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(write(writer, room.records.data(), room.records.size()), static_cast<ssize_t>(room.records.size()));
    const bool asked = WaitForTerminal(kPrompt);
    Type(std::string(testing_support::kExportPassPhrase) + "\n");
    close(writer);
    const int status = Wait();
    unlink(fifo.c_str());
    rmdir(dir);
    ASSERT_TRUE(asked) << "no prompt while the writer was open: " << seen_ + screen_;
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(static_cast<std::size_t>(std::count(out_text_.begin(), out_text_.end(), '\n')), room.lines) << out_text_;
  }
}

// End of file at the prompt that a full room brings: misuse, no report.
TEST_F(TerminalRun, EndOfFileAtAnExportsPromptIsMisuse) {
  const std::string plain = ExportText("plain");
  std::string records;
  for (int k = 0; k < 70; ++k) records += plain + "\n";
  Job job({"--check", "--each-line", "-"});
  job.input = records;
  Start(job);
  ASSERT_TRUE(WaitForTerminal(kPrompt)) << seen_ + screen_;
  Type("\x04");
  const int status = Wait();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 2) << err_text_;
  EXPECT_EQ(out_text_, "");
  EXPECT_NE(err_text_.find("end of file"), std::string::npos) << err_text_;
}

// A pass phrase that opens none of the records that can tell is named with
// the first five of their lines, and "..." only when there are more.
TEST_F(TerminalRun, TheWarningNamesTheFirstFiveLinesThatCanTell) {
  const std::string whole = ExportText("whole0");
  for (const int tellers : {4, 5, 6}) {
    SCOPED_TRACE(tellers);
    Restart();
    std::string records;
    for (int k = 0; k < tellers; ++k) records += whole + "\n";
    Job job({"--check", "--each-line", "-"});
    job.input = records;
    Start(job);
    ASSERT_TRUE(WaitForTerminal(kPrompt)) << seen_ + screen_;
    Type("not the pass phrase\n");
    ASSERT_TRUE(WaitForTerminal(kPrompt)) << seen_ + screen_;
    Type(std::string(testing_support::kExportPassPhrase) + "\n");
    const int status = Wait();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << err_text_;
    std::string lines;
    for (int k = 1; k <= std::min(tellers, 5); ++k) lines += (k > 1 ? ", " : "") + std::to_string(k);
    if (tellers > 5) lines += ", ...";
    EXPECT_NE(err_text_.find("opens none of the records that can tell (lines " + lines + ")\n"), std::string::npos)
        << err_text_;
  }
}

// An export's records come from a file or a pipe: standard input on a
// terminal is misuse, before anything is asked.
TEST_F(TerminalRun, AnExportRefusesRecordsFromATerminal) {
  for (const std::string_view form : {"--stdin", "-"}) {
    SCOPED_TRACE(form);
    Restart();
    Job job({"--check", "--each-line", std::string(form)});
    job.stdin_on_terminal = true;
    Start(job);
    const int status = Wait();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 2) << err_text_;
    EXPECT_NE(err_text_.find("reads its records from standard input, which is a terminal here"), std::string::npos)
        << err_text_;
    EXPECT_EQ((seen_ + screen_).find(kPrompt), std::string::npos);
  }
}

// A wrong pass phrase given by a script's form is status 3 wherever its
// standard output goes, a terminal too.
TEST_F(TerminalRun, AWrongPassPhraseIsStatus3WithStandardOutputOnATerminal) {
  Job job({"--stdin"});
  job.input = "not the pass phrase\n" + kText + "\n";
  job.stdout_on_terminal = true;
  job.term = true;
  Start(job);
  const int status = Wait();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 3) << err_text_;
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
       {"twenty fuor wordz", std::string(whole.pass_phrase)}, 0, "Check: the pass phrase opens the record"},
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

// A text of exactly 16 bytes is the empty mnemonic: asked for, and
// recovered; and a last line of one character at the text prompt is kept.
TEST_F(TerminalRun, TheSmallestTextsAreRecovered) {
  {
    SCOPED_TRACE("the empty mnemonic");
    const auto& f = testing_support::kEmpty;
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

}  // namespace
}  // namespace testing_support

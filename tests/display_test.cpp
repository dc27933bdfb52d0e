// The display: the mnemonic on the alternate screen, fitted to the window,
// cleared after Enter, and what it does where it cannot keep that promise.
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
#include <cctype>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <initializer_list>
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

// A window so large that the prepared erase outgrows the room a fault's
// handler has for it: the handler's plain clear stands in, and the run
// ends as any other.
TEST_F(TerminalRun, AVeryLargeWindowIsClearedAsAnyOther) {
  Job job({kText});
  const winsize window{200, 300, 0, 0};
  ASSERT_TRUE(ShowTheMnemonic(job, window)) << err_text_;
  Type("\n");
  // Read while it clears: the erase of 200 rows is more than a terminal's
  // buffer holds.
  ASSERT_TRUE(WaitForTerminal("the mnemonic was shown, and cleared")) << err_text_;
  const int status = Wait();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0) << err_text_;
}

// Every row is overwritten with blanks before it is erased, for the
// terminals that copy an erased line into their history: all the row but
// its last column, where a character would wrap or scroll the screen.
TEST_F(TerminalRun, EachRowIsOverwrittenWithBlanksBeforeItIsErased) {
  Job job({kText});
  const winsize window{12, 50, 0, 0};
  ASSERT_TRUE(ShowTheMnemonic(job, window)) << err_text_;
  Type("\n");
  ASSERT_TRUE(WaitForTerminal("the mnemonic was shown, and cleared")) << err_text_;
  const int status = Wait();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0) << err_text_;
  const std::string blanks(window.ws_col - 1U, ' ');
  for (unsigned row = 1; row <= window.ws_row; ++row) {
    EXPECT_NE(seen_.find("\x1b[" + std::to_string(row) + ";1H" + blanks + "\x1b[2K"), std::string::npos)
        << "row " << row;
  }
}

// The closing line comes once, when the mnemonic has left the screen for
// good: neither a stop on the way (^Z, fg) nor an Enter line too long for
// the terminal's line buffer changes that, nor what the run ends with.
TEST_F(TerminalRun, TheClosingLineComesOnceAtTheEnd) {
  constexpr std::string_view kClosing = "the mnemonic was shown, and cleared";
  const auto count = [](const std::string& s, std::string_view what) {
    std::size_t n = 0;
    for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
    return n;
  };
  {
    SCOPED_TRACE("^Z, fg, Enter");
    Job job({kText});
    ASSERT_TRUE(ShowTheMnemonic(job, winsize{30, 100, 0, 0})) << seen_ + screen_ << err_text_;
    Type("\032");
    ASSERT_TRUE(WIFSTOPPED(Wait()));
    (void)Order('F');
    ASSERT_TRUE(WaitForTerminal("press Enter")) << screen_;
    Type("\n");
    ASSERT_TRUE(WaitForTerminal(kClosing)) << screen_;
    const int status = Wait();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << err_text_;
    EXPECT_EQ(count(seen_ + screen_, kClosing), 1U) << seen_ + screen_;
  }
  {
    SCOPED_TRACE("a line longer than the terminal holds, then Enter");
    Restart();
    Job job({kText});
    ASSERT_TRUE(ShowTheMnemonic(job, winsize{30, 100, 0, 0})) << seen_ + screen_ << err_text_;
    Type(std::string(5000, 'x') + "\n");
    ASSERT_TRUE(WaitForTerminal(kClosing)) << screen_;
    const int status = Wait();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << err_text_;
  }
  {
    SCOPED_TRACE("^C");
    Restart();
    Job job({kText});
    ASSERT_TRUE(ShowTheMnemonic(job, winsize{30, 100, 0, 0})) << seen_ + screen_ << err_text_;
    Type("\003");
    const int status = Wait();
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGINT);
    ASSERT_TRUE(WaitForTerminal(kClosing)) << screen_;
    EXPECT_TRUE(ModeAsBefore());
  }
}

// A mnemonic that is not text never reaches the terminal, where it could
// garble or drive it; into a pipe the same run gives the bytes unchanged.
TEST_F(TerminalRun, NoTextMnemonicIsRefusedOnTheTerminalOnly) {
  const auto& binary = testing_support::kBinary;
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

// On the display, a garbled run shows as one marker between the parts that
// read, and a CR LF as a line end: no raw byte of the garbled run, no CR.
TEST_F(TerminalRun, TheDisplayShowsTheReadablePartsOfADamagedRecord) {
  for (const std::string_view name : {std::string_view("a lost 64-character line"), std::string_view("CR LF line ends"),
                                      std::string_view("one changed character")}) {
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
    // The words after the garbled part go unnumbered, and a note says why.
    EXPECT_EQ(shown.find("The words after the garbled part are not numbered") != std::string::npos, damaged) << shown;
    if (damaged) {
      EXPECT_EQ(shown.find("13. "), std::string::npos) << shown;
      EXPECT_NE(shown.find("4. "), std::string::npos) << shown;
    }
    // A mended record shows the whole phrase, every word numbered, under
    // the warning that names the slip.
    if (record->status == 4) {
      EXPECT_NE(shown.find("the record was mended: character 101"), std::string::npos) << shown;
      EXPECT_NE(shown.find("24. "), std::string::npos) << shown;
      const std::string_view last = record->mnemonic.substr(record->mnemonic.rfind(' ') + 1);
      EXPECT_NE(shown.find(last), std::string::npos) << shown;
    }
    // Standard output is the terminal asked on: no word of another one.
    EXPECT_EQ(err_text_.find("another terminal"), std::string::npos) << err_text_;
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

// The display's fit check at its bounds, with TERM set for the job: what
// fits is shown on the alternate screen, what does not is printed plainly
// with a warning, and a window of no columns is no division by zero.
TEST_F(TerminalRun, TheDisplayFitsWhatFitsAndNothingElse) {
  constexpr std::string_view kAlternate = "\x1b[?1049h";
  const auto& two_byte = testing_support::kTwoByte;
  const auto& empty = testing_support::kEmpty;
  struct Case {
    std::string_view what;
    const testing_support::Fixture* record;
    unsigned short rows;
    unsigned short columns;
    bool shown;
    std::string_view quit = "q";  // typed at the request to enlarge the window
  };
  const Case cases[] = {
      // 40 characters of two bytes: 80 columns, one row of 100; with the
      // empty line, the request and the cursor's line, exactly 4 rows.
      {"40 two-byte characters at 4x100", &two_byte, 4, 100, true},
      {"40 two-byte characters at 3x100", &two_byte, 3, 100, false},
      {"40 two-byte characters at 3x100, Q typed", &two_byte, 3, 100, false, "Q"},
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
      Type(std::string(c.quit) + "\n");
    }
    const int status = Wait();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), c.shown || unknown ? 0 : 1) << err_text_;
    const std::string terminal = seen_ + screen_;
    // The closing line only for a mnemonic that was on the screen.
    EXPECT_EQ(terminal.find("the mnemonic was shown, and cleared") != std::string::npos, c.shown) << terminal;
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

// The window changes while the mnemonic is shown: drawn again when it
// still fits; cleared at once, with status 1, when it no longer does.
TEST_F(TerminalRun, AWindowThatChangesWhileShownIsFollowed) {
  constexpr std::string_view kAlternate = "\x1b[?1049h";
  for (const bool still_fits : {true, false}) {
    SCOPED_TRACE(still_fits ? "still fits" : "too small");
    Restart();
    Job job({kText});
    const winsize window{30, 100, 0, 0};
    ASSERT_TRUE(ShowTheMnemonic(job, window)) << seen_ + screen_ << err_text_;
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

// The request for a larger window is broken at spaces to the window's
// width: no word of it is split across two rows.
TEST_F(TerminalRun, TheRequestToEnlargeBreaksAtSpaces) {
  const auto& whole = testing_support::kTwentyFour;  // a grid of 12 rows at least
  for (const unsigned short columns : std::initializer_list<unsigned short>{20, 22, 27, 33, 40}) {
    SCOPED_TRACE(columns);
    Restart();
    Job job({std::string(whole.text)});
    ASSERT_TRUE(OnTheScreen(job, winsize{10, columns, 0, 0}));
    Start(job);
    ASSERT_TRUE(WaitForTerminal(kPrompt));
    Type(std::string(whole.pass_phrase) + "\n");
    ASSERT_TRUE(WaitForTerminal("give up.")) << seen_ + screen_;
    const std::string terminal = seen_;
    const std::size_t from = terminal.rfind("\x1b[1;1HEnlarge");
    ASSERT_NE(from, std::string::npos) << terminal;
    std::string joined;
    for (std::size_t at = from; at < terminal.size();) {
      const std::size_t text = terminal.find(";1H", at) + 3;
      const std::size_t next = std::min(terminal.find("\x1b[", text), terminal.size());
      const std::string row = terminal.substr(text, next - text);
      EXPECT_LE(row.size(), columns) << row;
      joined += (joined.empty() ? "" : " ") + row;
      at = next;
    }
    EXPECT_TRUE(joined.starts_with("Enlarge the window to at least ")) << joined;
    EXPECT_TRUE(joined.ends_with(" columns to show the mnemonic, or type q and press Enter to give up.")) << joined;
    Type("q\n");
    const int status = Wait();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 1) << err_text_;
  }
}

// Shown, then the window shrinks and the operator gives up at the request:
// the mnemonic was shown, so the closing line says it was cleared, and the
// message says the window became too small, with status 1.
TEST_F(TerminalRun, GivingUpAfterTheWindowShrankSaysItWasShown) {
  Job job({kText});
  const winsize window{30, 100, 0, 0};
  ASSERT_TRUE(ShowTheMnemonic(job, window)) << seen_ + screen_ << err_text_;
  const winsize smaller{3, 100, 0, 0};
  ASSERT_EQ(ioctl(master_, TIOCSWINSZ, &smaller), 0);
  ASSERT_TRUE(WaitForTerminal("Enlarge the window to at least")) << seen_ + screen_;
  Type("q\n");
  const int status = Wait();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 1) << err_text_;
  EXPECT_NE(err_text_.find("the window became too small"), std::string::npos) << err_text_;
  EXPECT_EQ(err_text_.find("the window was too small"), std::string::npos) << err_text_;
  EXPECT_NE((seen_ + screen_).find("the mnemonic was shown, and cleared"), std::string::npos) << seen_ + screen_;
  EXPECT_TRUE(ModeAsBefore());
}

// A terminal that cannot confirm its alternate screen: the closing line
// says that the mnemonic may have reached the terminal's history when the
// window changed while it was shown, or the cursor moved from where the
// draw left it; the terminal here answers as the case says (or not at all).
TEST_F(TerminalRun, TheClosingLineSaysWhenTheMnemonicMayHaveReachedTheHistory) {
  constexpr std::string_view kAskCursor = "\x1b[6n";
  constexpr std::string_view kMaybe = "may have reached the terminal's history";
  struct Case {
    std::string_view what;
    std::string_view after_draw;   // the answer to the reports asked after drawing ("": none)
    std::string_view before_clear;  // the answer to the cursor report asked before clearing
    bool resize;                    // the window changes (and still fits) while shown
    bool maybe;
  };
  const Case cases[] = {
      {"the cursor where the draw left it", "\x1b[5;10R", "\x1b[5;10R", false, false},
      {"the cursor moved", "\x1b[5;10R", "\x1b[9;1R", false, true},
      // Confirmed, the screen cannot reach the history: nothing more is asked.
      {"the alternate screen confirmed", "\x1b[?1049;1$y\x1b[5;10R", "", false, false},
      {"no answer, nothing changed", "", "", false, false},
      {"no answer, the window changed", "", "", true, true},
      {"the window changed, the alternate screen confirmed", "\x1b[?1049;1$y\x1b[5;10R", "", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Restart();
    Job job({kText});
    ASSERT_TRUE(ShowTheMnemonic(job, winsize{30, 100, 0, 0})) << seen_ + screen_ << err_text_;
    ASSERT_TRUE(WaitForTerminal(kAskCursor));
    if (!c.after_draw.empty()) Type(c.after_draw);
    if (c.resize) {
      const winsize smaller{20, 100, 0, 0};
      ASSERT_EQ(ioctl(master_, TIOCSWINSZ, &smaller), 0);
      ASSERT_TRUE(WaitForTerminal("press Enter")) << "not drawn again";
      ASSERT_TRUE(WaitForTerminal(kAskCursor));
      if (!c.after_draw.empty()) Type(c.after_draw.substr(c.after_draw.find("\x1b[5")));
    }
    ASSERT_TRUE(WaitUntilItWaitsForInput()) << "the wait for Enter never began";
    Type("\n");
    if (!c.before_clear.empty()) {
      ASSERT_TRUE(WaitForTerminal(kAskCursor)) << "the cursor was not asked for again";
      Type(c.before_clear);
    }
    const int status = Wait();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << err_text_;
    // Asked after the last draw, and again before clearing unless the
    // alternate screen was confirmed.
    const std::string after_draw = seen_.substr(seen_.rfind("press Enter"));
    std::size_t asked = 0;
    for (std::size_t at = after_draw.find(kAskCursor); at != std::string::npos; at = after_draw.find(kAskCursor, at + 1)) {
      ++asked;
    }
    const bool confirmed = c.after_draw.starts_with("\x1b[?1049;1$y");
    EXPECT_EQ(asked, confirmed ? 1U : 2U);
    EXPECT_NE(seen_.find("the mnemonic was shown, and cleared from the screen"), std::string::npos) << seen_;
    EXPECT_EQ(seen_.find(kMaybe) != std::string::npos, c.maybe) << seen_.substr(seen_.rfind("getmnem:"));
    EXPECT_TRUE(ModeAsBefore());
  }
}

// What the text itself says is wrong (a character that cuts it short)
// stands on the alternate screen above the mnemonic, where whoever writes
// it down sees that it is not all.
TEST_F(TerminalRun, TheTextsOwnWarningStandsAboveTheMnemonic) {
  const std::string damaged = kText.substr(0, 60) + " " + kText.substr(60);  // malformed at character 61
  Job job({damaged});
  ASSERT_TRUE(ShowTheMnemonic(job, winsize{30, 100, 0, 0})) << seen_ + screen_;
  const std::string shown = seen_.substr(seen_.rfind("\x1b[?1049h"));
  Type("\n");
  EXPECT_EQ(WEXITSTATUS(Wait()), 1) << err_text_;
  const std::size_t warning = shown.find("encrypted text malformed at character 61");
  const std::size_t first_word = shown.find(kMnemonic.substr(0, kMnemonic.find(' ')));
  ASSERT_NE(warning, std::string::npos) << shown;
  ASSERT_NE(first_word, std::string::npos) << shown;
  EXPECT_LT(warning, first_word) << shown;
}

// A mnemonic cut inside a character, written to a terminal by a script
// form: the incomplete lead byte is left out there (kept in a pipe).
TEST_F(TerminalRun, AnIncompleteCharacterIsLeftOutOnATerminal) {
  // 76 characters of the text decode to 57 bytes: the IV, twenty two-byte
  // characters and the lead byte of the twenty-first.
  const std::string cut = std::string(kTwoByte.text.substr(0, 76));
  Job job({"--stdin"});
  job.input = std::string(kTwoByte.pass_phrase) + "\n" + cut + "\n";
  job.stdout_on_terminal = true;
  Start(job);
  const int status = Wait();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 1) << err_text_;
  std::string twenty;
  for (int i = 0; i < 20; ++i) twenty += "\xc3\x80";
  const std::size_t at = seen_.find(twenty);
  ASSERT_NE(at, std::string::npos) << seen_;
  EXPECT_EQ(seen_.substr(at + twenty.size(), 2), "\r\n") << "a lone lead byte reached the terminal";
}

// A terminal that cannot be read while the mnemonic is shown (the job put
// in the background, SIGTTIN ignored, so a read fails): cleared at once,
// and no success.
TEST_F(TerminalRun, ATerminalUnreadableWhileShownClearsAtOnceWithStatus1) {
  Job job({kText});
  job.job_signals_ignored = true;
  ASSERT_TRUE(ShowTheMnemonic(job, winsize{30, 100, 0, 0})) << seen_ + screen_;
  ASSERT_TRUE(WaitForTerminal("\x1b[6n"));
  ASSERT_TRUE(WaitUntilItWaitsForInput()) << "the wait for Enter never began";
  (void)Order('B');
  Type("typed for the shell\n");  // wakes the wait; the read itself fails
  const int status = Wait();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 1) << err_text_;
  EXPECT_NE(err_text_.find("the terminal could not be read, so it was cleared at once"), std::string::npos)
      << err_text_;
  EXPECT_NE(seen_.rfind("\x1b[?1049l"), std::string::npos) << "the alternate screen was not left";
}

// A text taller than the window is shown a page at a time, and a page is
// cleared on every way out as the whole mnemonic is: the terminal hanging
// up (status 1, never called cleared), a signal from outside (every row
// erased, then the alternate screen left, before the process ends), and
// q before the last page (status 1, cleared). The text of tabs needs 87
// rows at 80 columns.
TEST_F(TerminalRun, APageIsClearedOnEveryWayOut) {
  const auto& tabs = testing_support::kTabs;
  enum class End : std::uint8_t { kHangUp, kTerminated, kQuit };
  for (const End end : {End::kHangUp, End::kTerminated, End::kQuit}) {
    SCOPED_TRACE(static_cast<int>(end));
    Restart();
    Job job({std::string(tabs.text)});
    job.hangup_ignored = end == End::kHangUp;
    ASSERT_TRUE(OnTheScreen(job, winsize{24, 80, 0, 0}));
    Start(job);
    ASSERT_TRUE(WaitForTerminal(kPrompt));
    Type(std::string(tabs.pass_phrase) + "\n");
    ASSERT_TRUE(WaitForTerminal("Page 1 of ")) << seen_ + screen_;
    ASSERT_TRUE(WaitForTerminal("\x1b[6n"));  // drawn whole: the cursor's place asked
    if (end == End::kHangUp) {
      close(master_);
      master_ = -1;
    } else if (end == End::kTerminated) {
      kill(pid_, SIGTERM);
    } else {
      Type(" ");
      ASSERT_TRUE(WaitForTerminal("Page 2 of ")) << seen_ + screen_;
      Type("q");
    }
    const int status = Wait();
    if (end == End::kTerminated) {
      ASSERT_TRUE(WIFSIGNALED(status)) << status;
      EXPECT_EQ(WTERMSIG(status), SIGTERM);
    } else {
      ASSERT_TRUE(WIFEXITED(status)) << status;
      EXPECT_EQ(WEXITSTATUS(status), 1) << err_text_;
    }
    const std::string terminal = seen_ + screen_;
    if (end == End::kHangUp) {
      EXPECT_NE(err_text_.find("could not be cleared for certain"), std::string::npos) << err_text_;
      continue;
    }
    const std::size_t page = terminal.rfind("Page ");
    const std::string last_row = "\x1b[24;1H" + std::string(79, ' ') + "\x1b[2K";
    const std::size_t erased = terminal.find(last_row, page);
    ASSERT_NE(erased, std::string::npos) << "the rows were not erased after the page";
    EXPECT_NE(terminal.find("\x1b[?1049l", erased), std::string::npos) << "the alternate screen was not left";
    EXPECT_EQ(terminal.find("\x1b[2J"), std::string::npos) << "the whole screen erased at once";
    if (end == End::kQuit) {
      EXPECT_NE(err_text_.find("q ended the display before its last page"), std::string::npos) << err_text_;
      EXPECT_NE(terminal.find("the mnemonic was shown, and cleared"), std::string::npos);
    }
  }
}

// A run on a new terminal of 24x80 that shows the text of tabs (87 rows)
// a page at a time, up to its first page's count.
class PagedRun : public TerminalRun {
 protected:
  void ShowTabsOnPages() {
    Restart();
    Job job({std::string(testing_support::kTabs.text)});
    ASSERT_TRUE(OnTheScreen(job, winsize{24, 80, 0, 0}));
    Start(job);
    ASSERT_TRUE(WaitForTerminal(kPrompt));
    Type(std::string(testing_support::kTabs.pass_phrase) + "\n");
    ASSERT_TRUE(WaitForTerminal("Page 1 of ")) << seen_ + screen_;
  }
};

// The keys of a page, in either case: Space and Enter the next page, b or
// B the one before, q, Q or ^D to end (status 1 before the last page was
// shown); the last page asks for Enter, which clears it (status 0).
TEST_F(PagedRun, EveryKeyOfAPageDoesWhatThePageSays) {
  struct Keys {
    std::string_view what;
    std::vector<std::pair<std::string, std::string>> steps;  // a key, then what the screen shows next
    int status;
  };
  const Keys cases[] = {
      {"Q ends", {{"Q", ""}}, 1},
      {"^D ends", {{"\x04", ""}}, 1},
      {"Space, then B goes back", {{" ", "Page 2 of "}, {"B", "Page 1 of "}, {"q", ""}}, 1},
      {"Enter, then b goes back", {{"\r", "Page 2 of "}, {"b", "Page 1 of "}, {"Q", ""}}, 1},
  };
  for (const Keys& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(ShowTabsOnPages());
    ASSERT_TRUE(WaitForTerminal("\x1b[6n"));
    for (const auto& [key, next] : c.steps) {
      Type(key);
      if (!next.empty()) {
        ASSERT_TRUE(WaitForTerminal(next)) << seen_ + screen_;
        ASSERT_TRUE(WaitForTerminal("\x1b[6n"));
      }
    }
    const int status = Wait();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), c.status) << err_text_;
    if (c.status == 1) {
      EXPECT_NE(err_text_.find("q ended the display before its last page"), std::string::npos) << err_text_;
    }
  }

  // Through every page to the last, which asks for Enter alone.
  ASSERT_NO_FATAL_FAILURE(ShowTabsOnPages());
  ASSERT_TRUE(WaitForTerminal(":"));
  const std::size_t count = std::stoul(seen_.substr(seen_.rfind("Page 1 of ") + 10));
  ASSERT_GT(count, 2U);
  ASSERT_TRUE(WaitForTerminal("\x1b[6n"));
  for (std::size_t page = 2; page <= count; ++page) {
    Type(" ");
    ASSERT_TRUE(WaitForTerminal("Page " + std::to_string(page) + " of " + std::to_string(count) + ": ")) << seen_ + screen_;
    ASSERT_TRUE(WaitForTerminal("\x1b[6n"));
  }
  const std::string last = seen_.substr(seen_.rfind("Page "));
  // The ask, broken into rows at spaces.
  for (const std::string_view piece : {": write the mnemonic down, then press Enter to clear it", "(b for the page before)."}) {
    EXPECT_NE(last.find(piece), std::string::npos) << last;
  }
  EXPECT_EQ(last.find("for the next page"), std::string::npos) << last;
  Type(" ");  // Space on the last page does nothing: it cannot clear what is still being read
  Type("\r");
  const int status = Wait();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0) << err_text_;
}

// The window the request to enlarge names holds a page: resized to it, the
// first page is shown, whatever the width and however many pages there are.
TEST_F(TerminalRun, TheWindowTheRequestNamesHoldsAPage) {
  const auto& tabs = testing_support::kTabs;
  for (const int columns : {80, 64, 50, 41, 33, 30, 27}) {
    SCOPED_TRACE(columns);
    Restart();
    Job job({std::string(tabs.text)});
    ASSERT_TRUE(OnTheScreen(job, winsize{3, static_cast<unsigned short>(columns), 0, 0}));
    Start(job);
    ASSERT_TRUE(WaitForTerminal(kPrompt));
    Type(std::string(tabs.pass_phrase) + "\n");
    ASSERT_TRUE(WaitForTerminal("Enlarge ")) << seen_ + screen_;
    ASSERT_TRUE(WaitForTerminal("up")) << seen_ + screen_;
    // "Enlarge the window to at least R rows and C columns ...", or in a
    // narrow window "Enlarge to RxC (q Enter: give up)", its rows joined.
    std::string request;
    const std::string drawn = seen_.substr(seen_.rfind("Enlarge "));
    for (std::size_t k = 0; k < drawn.size(); ++k) {
      if (drawn[k] != '\x1b') {
        request += drawn[k];
        continue;
      }
      // A control sequence: ESC [, its parameters, its final letter.
      k += 2;
      while (k < drawn.size() && std::isalpha(static_cast<unsigned char>(drawn[k])) == 0) ++k;
      request += ' ';
    }
    unsigned long rows = 0;
    unsigned long wide = 0;
    if (const std::size_t at = request.find("at least "); at != std::string::npos) {
      rows = std::stoul(request.substr(at + 9));
      wide = std::stoul(request.substr(request.find(" rows and ", at) + 10));
    } else {
      rows = std::stoul(request.substr(11));
      wide = std::stoul(request.substr(request.find('x') + 1));
    }
    EXPECT_LT(rows, 40U) << "a window as tall as the whole text: " << request;
    const winsize needed{static_cast<unsigned short>(rows), static_cast<unsigned short>(wide), 0, 0};
    ASSERT_EQ(ioctl(master_, TIOCSWINSZ, &needed), 0);
    ASSERT_TRUE(WaitForTerminal("Page 1 of ")) << "no page in the window asked for (" << rows << "x" << wide
                                               << "): " << screen_;
    if (columns == 80) {
      // Every page fits it, those whose numbers have more digits too: each
      // is drawn (its cursor report asked for, and answered at once) up to
      // the last.
      ASSERT_TRUE(WaitForTerminal(":"));
      const std::size_t count = std::stoul(seen_.substr(seen_.rfind("Page 1 of ") + 10));
      ASSERT_GE(count, 100U) << "too few pages to show a number of three digits";
      for (std::size_t page = 2; page <= count; ++page) {
        ASSERT_TRUE(WaitForTerminal("\x1b[6n")) << "page " << page - 1 << " was not drawn: " << screen_;
        Type("\x1b[1;1R ");
        ASSERT_TRUE(WaitForTerminal("Page " + std::to_string(page) + " of ")) << screen_;
      }
      ASSERT_TRUE(WaitForTerminal("\x1b[6n")) << "the last page was not drawn: " << screen_;
    }
    Type("q");
    const int status = Wait();
    ASSERT_TRUE(WIFEXITED(status)) << status;
  }
}

}  // namespace
}  // namespace testing_support

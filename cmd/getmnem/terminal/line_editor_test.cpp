#include "cmd/getmnem/terminal/line_editor.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace getmnem {
namespace {

constexpr EditingKeys kKeys{0x7f, 0x15, 0x17, 0x04};  // DEL, ^U, ^W, ^D: stty sane

struct Edited {
  std::string text;
  std::string echo;
  LineEditor::Step last = LineEditor::Step::kEdited;
  bool pasted = false;
  bool inside = false;
};

Edited Edit(std::string_view keys, std::string_view before = {}) {
  utils::Secret text(16);
  text.append(before);
  LineEditor editor(text, kKeys);
  Edited edited;
  for (const char c : keys) edited.last = editor.Take(static_cast<unsigned char>(c), edited.echo);
  edited.text = std::string(text.view());
  edited.pasted = editor.Pasted();
  edited.inside = editor.InsidePaste();
  return edited;
}

// `typed` echoed, then `columns` of it rubbed out.
std::string Rub(std::string_view typed, std::size_t columns) {
  std::string echo(typed);
  for (std::size_t i = 0; i < columns; ++i) echo.append("\b \b");
  return echo;
}

// What the terminal's own editing gives in canonical mode with echo, erase
// and kill: the line, and the screen's columns taken back exactly.
TEST(LineEditor, EditsAndEchoesAsTheTerminalWould) {
  struct Case {
    std::string_view what;
    std::string_view keys;
    std::string text;
    std::string echo;
  };
  const Case cases[] = {
      {"typed", "AAEC", "AAEC", "AAEC"},
      {"erase", "abc\x7f", "ab", Rub("abc", 1)},
      {"erase past the start", "a\x7f\x7f", "", Rub("a", 1)},
      {"erase of a wide character", "a\xe6\x97\xa5\x7f", "a", Rub("a\xe6\x97\xa5", 2)},
      {"erase of a character of two bytes, whole", "\xc3\xa9\x7f", "", Rub("\xc3\xa9", 1)},
      {"erase of a tab", "ab\t\x7f", "ab", Rub("ab\t", 6)},
      {"a control character shows as ^X and takes two columns", "a\x01\x7f", "a", Rub("a^A", 2)},
      {"kill", "abc\x15", "", Rub("abc", 3)},
      {"word erase: the blanks, then the word", "ab cd  \x17", "ab ", Rub("ab cd  ", 4)},
      {"word erase of a line of blanks", "  \x17", "", Rub("  ", 2)},
      {"^D within a line hands it over: no erase reaches back", "ab\x04\x7f\x15", "ab", "ab"},
      {"after ^D, what comes next can be erased", "ab\x04" "c\x7f", "ab", Rub("abc", 1)},
      {"a key's escape sequence is dropped, never echoed", "ab\x1b[Dc\x1bOA\x1b[3;5~", "abc", "abc"},
      {"Alt with a key is dropped", "a\x1bxb", "ab", "ab"},
      {"a terminal's late report is dropped", "\x1b[12;1R\x1b[?1049;2$yq", "q", "q"},
      {"Alt with Space is dropped", "a\x1b b", "ab", "ab"},
      {"ESC inside a key's sequence begins another", "a\x1b[1\x1b[Db", "ab", "ab"},
      {"ESC pressed twice, then a key: all dropped", "a\x1b\x1b" "b", "a", "a"},
      {"word erase stops at a tab", "ab\tcd\x17", "ab\t", Rub("ab\tcd", 2)},
      {"a tab after a character of two bytes takes the columns to the stop", "\xc3\xa9\t\x7f", "\xc3\xa9",
       Rub("\xc3\xa9\t", 7)},
      {"a tab after a wide character", "\xe6\x97\xa5\t\x7f", "\xe6\x97\xa5", Rub("\xe6\x97\xa5\t", 6)},
      {"a character cut short is one mark, rubbed out as one", "a\xc3" "b\x7f\x7f", "a", Rub("a\xc3" "b", 2)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Edited edited = Edit(c.keys);
    EXPECT_EQ(edited.text, c.text);
    EXPECT_EQ(edited.echo, c.echo);
    EXPECT_EQ(edited.last, LineEditor::Step::kEdited);
  }
}

// The marks of a bracketed paste never reach the text nor the screen, and
// say whether a paste is on; other sequences that look alike are no marks.
TEST(LineEditor, PasteMarksAreTakenOutBeforeTheEcho) {
  const Edited whole = Edit("\x1b[200~AAEC==\x1b[201~");
  EXPECT_EQ(whole.text, "AAEC==");
  EXPECT_EQ(whole.echo, "AAEC==");
  EXPECT_TRUE(whole.pasted);
  EXPECT_FALSE(whole.inside);

  const Edited open = Edit("\x1b[200~AAEC");
  EXPECT_TRUE(open.inside);
  EXPECT_EQ(open.echo, "AAEC");

  for (const std::string_view other : {"\x1b[2001~", "\x1b[20~", "\x1b[?200~", "\x1b[200;1~", "\x1b[200x"}) {
    SCOPED_TRACE(other);
    const Edited edited = Edit(std::string(other) + "A");
    EXPECT_FALSE(edited.pasted);
    EXPECT_EQ(edited.text, "A");
    EXPECT_EQ(edited.echo, "A");
  }
}

// Line ends and end of file, including those a broken sequence ends.
TEST(LineEditor, LineEndsAndEndOfFile) {
  EXPECT_EQ(Edit("ab\n").last, LineEditor::Step::kLineEnd);
  EXPECT_EQ(Edit("ab\r").last, LineEditor::Step::kLineEnd);
  EXPECT_EQ(Edit("\x1b\r").last, LineEditor::Step::kLineEnd);
  EXPECT_EQ(Edit("\x1b[20\n").last, LineEditor::Step::kLineEnd);
  EXPECT_EQ(Edit("ab\x1bO\r").last, LineEditor::Step::kLineEnd);
  EXPECT_EQ(Edit("ab\x1bO\n").text, "ab");
  EXPECT_EQ(Edit("\x04").last, LineEditor::Step::kEndOfFile);
  EXPECT_EQ(Edit("ab\x04").last, LineEditor::Step::kEdited);
  EXPECT_EQ(Edit("ab\x04\x04").last, LineEditor::Step::kEndOfFile);
  EXPECT_EQ(Edit("\n").echo, "");  // the caller echoes a line end it takes
}

// Erase and kill stay within the line: the lines taken before are kept.
TEST(LineEditor, EditingStaysWithinTheLine) {
  const Edited edited = Edit("cd\x15\x7f\x7f\x17", "ab\n");
  EXPECT_EQ(edited.text, "ab\n");
  EXPECT_EQ(edited.echo, Rub("cd", 2));

  utils::Secret text(16);
  LineEditor editor(text, kKeys);
  std::string echo;
  for (const char c : std::string_view("x\x01y")) (void)editor.Take(static_cast<unsigned char>(c), echo);
  echo.clear();
  editor.Redraw(echo);
  EXPECT_EQ(echo, "x^Ay");
  text.push_back('\n');
  editor.NextLine();
  echo.clear();
  (void)editor.Take(0x7f, echo);
  EXPECT_EQ(text.view(), "x\x01y\n");
  EXPECT_EQ(echo, "");
}

// What ^D handed over on one line binds that line only: the next can be
// erased from its start, and ^D there ends the input.
TEST(LineEditor, EndOfFileWithinALineHoldsOnlyThatLine) {
  utils::Secret text(16);
  LineEditor editor(text, kKeys);
  std::string echo;
  for (const char c : std::string_view("abc\x04")) (void)editor.Take(static_cast<unsigned char>(c), echo);
  text.push_back('\n');
  editor.NextLine();
  echo.clear();
  for (const char c : std::string_view("x\x7f")) (void)editor.Take(static_cast<unsigned char>(c), echo);
  EXPECT_EQ(text.view(), "abc\n");
  EXPECT_EQ(echo, Rub("x", 1));
  EXPECT_EQ(editor.Take(0x04, echo), LineEditor::Step::kEndOfFile);
}

// The keys come from the terminal's mode, each in its own place; a
// disabled one is none.
TEST(KeysOf, TakesEachKeyFromTheMode) {
  termios mode{};
  mode.c_cc[VERASE] = 0x08;
  mode.c_cc[VKILL] = 0x18;
  mode.c_cc[VWERASE] = _POSIX_VDISABLE;
  mode.c_cc[VEOF] = 0x1a;
  const EditingKeys keys = KeysOf(mode);
  EXPECT_EQ(keys.erase, 0x08);
  EXPECT_EQ(keys.kill, 0x18);
  EXPECT_EQ(keys.word_erase, 0);
  EXPECT_EQ(keys.end_of_file, 0x1a);
}

// A disabled key (0) is no key: NUL is taken as a character.
TEST(LineEditor, ADisabledKeyIsNoKey) {
  utils::Secret text(16);
  LineEditor editor(text, {0, 0, 0, 0});
  std::string echo;
  for (const char c : std::string_view("a\0\x7f\x15", 4)) (void)editor.Take(static_cast<unsigned char>(c), echo);
  EXPECT_EQ(text.view(), std::string_view("a\0\x7f\x15", 4));
  EXPECT_EQ(echo, "a^@^?^U");
}

}  // namespace
}  // namespace getmnem

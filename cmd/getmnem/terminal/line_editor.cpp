/*
 * Edits a line of terminal input by hand, much as canonical mode does, and builds the echo to
 * write for it. Each byte first passes EscapeFilter, which swallows escape sequences and reports
 * bracketed-paste markers. Every other byte reaches LineEditor::Take, which applies the erase,
 * kill, word-erase and end-of-file keys read by KeysOf, or else inserts the byte. shown_ records
 * each shown character's bytes and columns, so an erase echoes one backspace per column it took,
 * and column_ gives tab widths. NextLine restarts this per-line state past the text gathered so
 * far.
 */
#include "cmd/getmnem/terminal/line_editor.h"

#include <unistd.h>

#include "cmd/getmnem/io/text.h"
#include "cmd/getmnem/terminal/layout.h"

namespace getmnem {
namespace {

constexpr unsigned char kEscape = 0x1b;
constexpr std::uint32_t kPasteStartNumber = 200;
constexpr std::uint32_t kPasteEndNumber = 201;

constexpr bool Printable(unsigned char byte) noexcept { return byte >= 0x20 && byte < 0x7f; }
// What the terminal's echo shows for a control character: ^X, ^? for DEL.
constexpr bool ShownAsCaret(unsigned char byte) noexcept { return (byte < 0x20 && byte != '\t') || byte == 0x7f; }
constexpr bool Blank(char c) noexcept { return c == ' ' || c == '\t'; }
constexpr std::size_t kTabStop = 8;

constexpr bool Continuation(unsigned char byte) noexcept { return (byte & 0xC0) == 0x80; }

void EchoCaret(unsigned char byte, std::string& echo) {
  echo.push_back('^');
  echo.push_back(static_cast<char>(byte ^ 0x40));
}

}  // namespace

// Example: ESC [ 2 0 0 ~ yields kPasteStart. ESC [ 1 ; 2 ~ yields kSwallowed, because ';' clears
// plain_.
EscapeFilter::Input EscapeFilter::Take(unsigned char byte) noexcept {
  // A byte that cannot continue a sequence ends it and counts as ordinary input, for instance a
  // newline typed after ESC.
  const auto stands = [this] {
    state_ = State::kText;
    return Input::kByte;
  };
  switch (state_) {
    case State::kText:
      if (byte != kEscape) return Input::kByte;
      state_ = State::kEscape;
      return Input::kSwallowed;
    case State::kEscape:
      // A repeated ESC keeps the filter waiting for the sequence to begin.
      if (byte == kEscape) return Input::kSwallowed;
      if (byte == '[') {
        state_ = State::kControl;
        parameter_ = 0;
        plain_ = true;
        return Input::kSwallowed;
      }
      if (byte == 'O') {
        state_ = State::kThreeByte;
        return Input::kSwallowed;
      }
      if (!Printable(byte)) return stands();
      state_ = State::kText;
      return Input::kSwallowed;
    case State::kThreeByte:
      if (!Printable(byte)) return stands();
      state_ = State::kText;
      return Input::kSwallowed;
    case State::kControl:
      if (byte == kEscape) {
        state_ = State::kEscape;
        return Input::kSwallowed;
      }
      if (byte >= '0' && byte <= '9') {
        parameter_ = (parameter_ * 10) + (byte - '0');
        // Once the number passes 201 it can no longer be a paste marker. Later digits cannot bring
        // it back, because plain_ stays false.
        if (parameter_ > kPasteEndNumber) plain_ = false;
        return Input::kSwallowed;
      }
      if (byte >= 0x20 && byte < 0x40) {  // other parameters and intermediates
        plain_ = false;
        return Input::kSwallowed;
      }
      if (byte >= 0x40 && byte < 0x7f) {  // the final byte
        state_ = State::kText;
        if (plain_ && byte == '~' && parameter_ == kPasteStartNumber) return Input::kPasteStart;
        if (plain_ && byte == '~' && parameter_ == kPasteEndNumber) return Input::kPasteEnd;
        return Input::kSwallowed;
      }
      return stands();
  }
  return stands();
}

// A key the terminal disables (_POSIX_VDISABLE) becomes 0, which Take treats as no key at all.
EditingKeys KeysOf(const termios& mode) noexcept {
  const auto key = [&](std::size_t which) {
    const cc_t c = mode.c_cc[which];
    return c == _POSIX_VDISABLE ? static_cast<unsigned char>(0) : static_cast<unsigned char>(c);
  };
  return {key(VERASE), key(VKILL), key(VWERASE), key(VEOF)};
}

LineEditor::Step LineEditor::Take(unsigned char byte, std::string& echo) {
  switch (filter_.Take(byte)) {
    case EscapeFilter::Input::kSwallowed:
      return Step::kEdited;
    case EscapeFilter::Input::kPasteStart:
      inside_ = true;
      pasted_ = true;
      return Step::kEdited;
    case EscapeFilter::Input::kPasteEnd:
      inside_ = false;
      return Step::kEdited;
    case EscapeFilter::Input::kByte:
      break;
  }
  // Both CR and LF end the line, so Enter works whatever the terminal's input translation.
  if (byte == '\n' || byte == '\r') return Step::kLineEnd;
  const auto is = [byte](unsigned char key) { return key != 0 && byte == key; };
  if (is(keys_.erase)) {
    (void)EraseOne(echo);
  } else if (is(keys_.kill)) {
    while (EraseOne(echo)) {
    }
  } else if (is(keys_.word_erase)) {
    // Word erase first removes trailing blanks, then the word before them. Both loops stop at the
    // kept_ boundary because EraseOne returns false there.
    while (!Line().empty() && Blank(Line().back()) && EraseOne(echo)) {
    }
    while (!Line().empty() && !Blank(Line().back()) && EraseOne(echo)) {
    }
  } else if (is(keys_.end_of_file)) {
    // End of file on a line with nothing new since the last one ends input. Otherwise the text so
    // far is kept from later erasing, as the tty's EOF would pass it on.
    if (Line().size() == kept_) return Step::kEndOfFile;
    kept_ = Line().size();
  } else {
    Insert(byte, echo);
  }
  return Step::kEdited;
}

void LineEditor::Insert(unsigned char byte, std::string& echo) {
  text_.push_back(static_cast<char>(byte));
  // Example: é is 0xC3 0xA9. The lead byte sets awaited_ to 1 with 0 columns, and 0xA9 completes
  // it at the width Columns gives, here 1.
  if (awaited_ > 0 && Continuation(byte)) {
    echo.push_back(static_cast<char>(byte));
    ++shown_.back().bytes;
    if (--awaited_ == 0) {
      const std::string_view character = Line().substr(Line().size() - shown_.back().bytes);
      shown_.back().columns = static_cast<std::uint8_t>(Columns(character));
      column_ += shown_.back().columns;
    }
    return;
  }
  if (awaited_ > 0) {
    // A character cut short: the terminal shows one mark for it.
    shown_.back().columns = 1;
    column_ += 1;
    awaited_ = 0;
  }
  std::uint8_t columns = 1;
  if (byte == '\t') {
    // Example: at column 3 a tab takes 5 columns, reaching column 8.
    columns = static_cast<std::uint8_t>(kTabStop - (column_ % kTabStop));
    echo.push_back('\t');
  } else if (ShownAsCaret(byte)) {
    columns = 2;
    EchoCaret(byte, echo);
  } else {
    echo.push_back(static_cast<char>(byte));
    awaited_ = SequenceLength(byte) - 1;  // the continuation bytes it announces
    if (awaited_ > 0) columns = 0;  // known once the character is whole
  }
  shown_.push_back({1, columns});
  column_ += columns;
}

bool LineEditor::EraseOne(std::string& echo) {
  // Returning false when the character would cross kept_ is what makes kill and word erase loop
  // only down to that boundary.
  if (shown_.empty() || Line().size() - shown_.back().bytes < kept_) return false;
  const Shown last = shown_.back();
  shown_.pop_back();
  text_.resize(text_.size() - last.bytes);
  column_ -= last.columns;
  // Erasing always drops a character that was still waiting for its continuation bytes.
  awaited_ = 0;
  for (std::size_t i = 0; i < last.columns; ++i) echo.append("\b \b");
  return true;
}

void LineEditor::NextLine() noexcept {
  start_ = text_.size();
  kept_ = 0;
  shown_.clear();
  column_ = 0;
  awaited_ = 0;
}

// Redraw echoes the line from its bytes with the same caret forms Insert uses, without changing
// any state.
void LineEditor::Redraw(std::string& echo) const {
  for (const char c : Line()) {
    const auto byte = static_cast<unsigned char>(c);
    if (ShownAsCaret(byte)) {
      EchoCaret(byte, echo);
    } else {
      echo.push_back(c);
    }
  }
}

}  // namespace getmnem

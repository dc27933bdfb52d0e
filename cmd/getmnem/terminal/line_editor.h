// Reading a terminal a byte at a time, as a prompt that echoes by itself
// must: the sequences a terminal sends of its own accord (the marks around
// a bracketed paste, the keys that send escape sequences, late answers to
// a report) taken out before anything is echoed, and a line edited with
// the erase, kill and word-erase keys the terminal is set to, as its own
// line editing would.
#pragma once

#include <termios.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "utils/secret.h"

namespace getmnem {

// Takes escape sequences out of a terminal's input: ESC [ ... (CSI, up to
// its final byte), ESC O and one byte (SS3), and ESC with one other byte
// (a key with Alt). A control byte inside a sequence ends it and stands as
// input, so that a line end is never swallowed.
class EscapeFilter {
 public:
  enum class Input : std::uint8_t {
    kByte,        // input, to be taken as it is
    kSwallowed,   // part of a sequence
    kPasteStart,  // the last byte of ESC [ 200 ~
    kPasteEnd,    // the last byte of ESC [ 201 ~
  };
  Input Take(unsigned char byte) noexcept;

 private:
  enum class State : std::uint8_t { kText, kEscape, kControl, kThreeByte };
  State state_ = State::kText;
  std::uint32_t parameter_ = 0;  // the digits of a CSI, while they may be 200 or 201
  bool plain_ = true;            // the CSI so far is digits alone
};

// The editing keys of a terminal mode; 0 for one that is disabled.
struct EditingKeys {
  unsigned char erase = 0;
  unsigned char kill = 0;
  unsigned char word_erase = 0;
  unsigned char end_of_file = 0;
};
EditingKeys KeysOf(const termios& mode) noexcept;

// Edits the line at the end of `text`, which it appends to, as a terminal
// in canonical mode with echo would: a character is echoed as it comes (a
// control character as ^X), erase takes the last character back, kill the
// whole line, word-erase the last word with the blanks after it, each
// wiping the screen's columns it took; end of file at the start of the
// line (or just after another) ends the input, and within it hands over
// what is there, which can no longer be erased. The line starts at column
// 0 of the screen. Paste marks are dropped and say whether a paste is on.
class LineEditor {
 public:
  enum class Step : std::uint8_t {
    kEdited,     // the line changed, or nothing happened
    kLineEnd,    // a line feed or carriage return: the line is complete
    kEndOfFile,  // end of file: the line, if any, is all there is
  };

  LineEditor(utils::Secret& text, EditingKeys keys) noexcept : text_(text), start_(text.size()), keys_(keys) {}

  // Takes one byte of input; appends to `echo` what the screen must show.
  // Throws std::bad_alloc only, when `text` cannot grow.
  Step Take(unsigned char byte, std::string& echo);

  // The line so far, from its start.
  [[nodiscard]] std::string_view Line() const noexcept { return text_.view().substr(start_); }
  // Once a line is taken (its line end appended to the text or not): the
  // next one starts at the end of the text.
  void NextLine() noexcept;
  // The echo of the line so far, for a prompt that was drawn again.
  void Redraw(std::string& echo) const;
  void SetKeys(EditingKeys keys) noexcept { keys_ = keys; }

  // Within a paste's marks now; a paste began at some point.
  [[nodiscard]] bool InsidePaste() const noexcept { return inside_; }
  [[nodiscard]] bool Pasted() const noexcept { return pasted_; }

 private:
  // A character of the line: its bytes, and the columns its echo took.
  struct Shown {
    std::uint8_t bytes;
    std::uint8_t columns;
  };
  void Insert(unsigned char byte, std::string& echo);
  // Takes the last character back; false when none is left to erase.
  bool EraseOne(std::string& echo);

  utils::Secret& text_;
  std::size_t start_;
  std::size_t kept_ = 0;  // bytes of the line handed over by end of file
  EditingKeys keys_;
  EscapeFilter filter_;
  std::vector<Shown> shown_;
  std::size_t column_ = 0;
  std::size_t awaited_ = 0;  // continuation bytes the last character still lacks
  bool inside_ = false;
  bool pasted_ = false;
};

}  // namespace getmnem

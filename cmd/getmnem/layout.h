// How the display lays the mnemonic out on a window: a word phrase as a
// grid of numbered words, running down each column as a backup card is
// filled, never a word broken; any other text in lines broken at spaces.
// Every row is placed by its own cursor move, so that what is measured here
// is what appears, whatever the terminal's wrapping.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "cmd/getmnem/notes.h"
#include "utils/secret.h"

namespace getmnem {

struct Window {
  std::size_t rows = 0;
  std::size_t columns = 0;
};

// The columns `text` (no line break) takes on a terminal: libunistring's
// width of each character (two for a wide one, none for a combining mark),
// a tab reaching the next multiple of 8 from `start`.
std::size_t Columns(std::string_view text, std::size_t start = 0);

struct Screen {
  bool fits = false;
  // When it fits: every row, each after the cursor move that places it,
  // the cursor left after the last. In a Secret: it holds the mnemonic.
  utils::Secret frame;
  // The smallest window that shows it in the usual layout (a phrase in
  // columns of 12 words).
  Window needed;
};

// Lays out `notes`, an empty row, the mnemonic (as a grid of its words when
// `phrase`), an empty row and `ask`, below one another, in `window` with a
// row to spare for the cursor. A word that holds `garbled` stands for a
// garbled part: it is shown as it is, and the words after it unnumbered.
Screen Lay(std::string_view mnemonic, bool phrase, std::string_view garbled, const Notes& notes,
           std::string_view ask, Window window);

// `message` (ASCII, one line) as rows of at most `window.columns`, broken
// at spaces only: a word wider than a row is cut, each row of it but the
// last ending in '-' to show it goes on. Each row after the cursor move
// that places it, from the top. Empty when it needs more rows than the
// window has (but the cursor's).
std::string LayMessage(std::string_view message, Window window);

}  // namespace getmnem

// How the display lays the mnemonic out on a window: a word phrase as a
// grid of numbered words, running down each column as a backup card is
// filled, never a word broken; any other text in lines broken at spaces.
// Every row is placed by its own cursor move, so that what is measured here
// is what appears, whatever the terminal's wrapping.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "cmd/getmnem/io/notes.h"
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

// A text that is no word phrase and is too tall for the window, shown a
// page at a time: its rows at the window's width, and how many of them a
// page holds below the notes and above the page's request, which may be
// any of `asks` (the tallest is made room for).
struct Pages {
  std::vector<std::string_view> rows;  // views into the text
  std::size_t per_page = 0;            // 0: the window holds no page
  Window needed;                       // the smallest window that holds a page
  [[nodiscard]] std::size_t Count() const noexcept {
    return per_page == 0 ? 0 : std::max<std::size_t>(1, (rows.size() + per_page - 1) / per_page);
  }
};

// A page shows this many rows of the text at least (all of a shorter one).
inline constexpr std::size_t kLeastPageRows = 3;

Pages PageText(std::string_view text, const Notes& notes, const std::vector<std::string>& asks, Window window);

// Page `page` (from 0) of `pages`: the notes, an empty row, the page's rows,
// an empty row and `ask`, the request always on the same row, each row
// placed as Lay places them.
Screen LayPage(const Pages& pages, std::size_t page, const Notes& notes, std::string_view ask, Window window);

// `message` (ASCII, one line) as rows of at most `window.columns`, broken
// at spaces only: a word wider than a row is cut, each row of it but the
// last ending in '-' to show it goes on. Each row after the cursor move
// that places it, from the top. Empty when it needs more rows than the
// window has (but the cursor's).
std::string LayMessage(std::string_view message, Window window);

}  // namespace getmnem

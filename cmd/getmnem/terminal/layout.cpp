#include "cmd/getmnem/terminal/layout.h"

#include <uniwidth.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "cmd/getmnem/io/text.h"
#include "cmd/getmnem/io/words.h"

namespace getmnem {
namespace {

constexpr std::size_t kTabStop = 8;
constexpr std::size_t kGap = 3;        // blanks between two columns of the grid
constexpr std::size_t kCardRows = 12;  // a column of a backup card
constexpr std::string_view kUnnumbered =
    "The words after the garbled part are not numbered: it may have held any number of words.";

// The length of the UTF-8 character that starts `s` (text).
std::size_t CharacterLength(std::string_view s) {
  return std::min(SequenceLength(static_cast<unsigned char>(s.front())), s.size());
}

// `line` (no line feed) broken into rows of at most `width` columns: at the
// last space that fits, or, for a word wider than a row, between two
// characters.
void Wrap(std::string_view line, std::size_t width, std::vector<std::string_view>& rows) {
  if (line.empty()) {
    rows.push_back(line);
    return;
  }
  while (!line.empty()) {
    std::size_t end = 0;
    std::size_t columns = 0;
    std::size_t last_space = std::string_view::npos;
    while (end < line.size()) {
      const std::size_t n = CharacterLength(line.substr(end));
      const std::size_t next = Columns(line.substr(end, n), columns);
      if (columns + next > width) break;
      if (line[end] == ' ') last_space = end;
      columns += next;
      end += n;
    }
    if (end == line.size()) {
      rows.push_back(line);
      return;
    }
    if (line[end] == ' ') last_space = end;  // a row that ends just before a space
    if (last_space != std::string_view::npos && last_space > 0) end = last_space;
    if (end == 0) end = CharacterLength(line);  // wider than the window: one character a row
    rows.push_back(line.substr(0, end));
    line.remove_prefix(end);
    if (!line.empty() && line.front() == ' ') line.remove_prefix(1);
  }
}

void WrapLines(std::string_view text, std::size_t width, std::vector<std::string_view>& rows) {
  for (std::size_t at = 0; at <= text.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    Wrap(text.substr(at, end - at), std::max<std::size_t>(width, 1), rows);
    at = end + 1;
  }
}

std::size_t Digits(std::size_t n) { return std::to_string(n).size(); }

// The grid of `words`: `rows` rows, columns of `cell` columns.
struct Grid {
  std::size_t rows = 0;
  std::size_t columns = 0;
  std::size_t cell = 0;    // a cell's width, number included
  std::size_t number = 0;  // the numbers' width
  [[nodiscard]] std::size_t Width() const { return columns == 0 ? 0 : (columns * cell) + ((columns - 1) * kGap); }
};

Grid GridOf(const std::vector<std::string_view>& words, std::size_t rows) {
  Grid grid;
  grid.number = Digits(words.size());
  std::size_t widest = 0;
  for (const std::string_view word : words) widest = std::max(widest, Columns(word));
  grid.cell = grid.number + 2 + widest;
  grid.rows = std::max<std::size_t>(rows, 1);
  grid.columns = (words.size() + grid.rows - 1) / grid.rows;
  return grid;
}

void Append(utils::Secret& frame, std::string_view text) { frame.append(text); }

void MoveTo(utils::Secret& frame, std::size_t row) {
  Append(frame, "\x1b[" + std::to_string(row) + ";1H");
}

void Blanks(utils::Secret& frame, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) frame.push_back(' ');
}

// The narrowest window in which every word of `text` has a row of its own:
// its widest word, 20 columns at least.
std::size_t LeastWidth(std::string_view text) {
  std::size_t least = 20;
  for (const std::string_view word : SplitWords(text)) least = std::max(least, Columns(word));
  return least;
}

// The rows above a page's text at `width` (the notes and an empty row
// after them) and below it (an empty row and the tallest of `asks`).
std::vector<std::string_view> PageHead(const Notes& notes, std::size_t width) {
  std::vector<std::string_view> head;
  for (const std::string& note : notes) WrapLines(note, width, head);
  if (!head.empty()) head.emplace_back();
  return head;
}
std::size_t PageTail(const std::vector<std::string>& asks, std::size_t width) {
  std::size_t tallest = 0;
  for (const std::string& ask : asks) {
    std::vector<std::string_view> tail;
    WrapLines(ask, width, tail);
    tallest = std::max(tallest, tail.size());
  }
  return tallest + 1;
}

}  // namespace

std::size_t Columns(std::string_view text, std::size_t start) {
  std::size_t columns = start;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t tab = std::min(text.find('\t', at), text.size());
    if (tab > at) {
      // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): libunistring works on uint8_t
      const int width = u8_width(reinterpret_cast<const std::uint8_t*>(text.data() + at), tab - at, "UTF-8");
      columns += static_cast<std::size_t>(std::max(width, 0));
    }
    if (tab < text.size()) columns = ((columns / kTabStop) + 1) * kTabStop;
    at = tab + 1;
  }
  return columns - start;
}

std::string LayMessage(std::string_view message, Window window) {
  std::vector<std::string> rows;
  const std::size_t width = window.columns;
  if (width < 2) return {};
  std::string row;
  for (std::size_t at = 0; at < message.size();) {
    const std::size_t end = std::min(message.find(' ', at), message.size());
    std::string_view word = message.substr(at, end - at);
    at = end + 1;
    if (word.empty()) continue;
    if (!row.empty() && row.size() + 1 + word.size() <= width) {
      row.append(1, ' ').append(word);
      continue;
    }
    if (!row.empty()) rows.push_back(std::exchange(row, {}));
    // Wider than a row: cut, with a mark at each cut.
    while (word.size() > width) {
      rows.push_back(std::string(word.substr(0, width - 1)) + "-");
      word.remove_prefix(width - 1);
    }
    row = word;
  }
  if (!row.empty()) rows.push_back(row);
  if (rows.size() + 1 > window.rows) return {};
  std::string laid;
  for (std::size_t r = 0; r < rows.size(); ++r) laid += "\x1b[" + std::to_string(r + 1) + ";1H" + rows[r];
  return laid;
}

Screen Lay(std::string_view mnemonic, bool phrase, std::string_view garbled, const Notes& notes,
           std::string_view ask, Window window) {
  Screen screen;
  const std::vector<std::string_view> words = phrase ? SplitWords(mnemonic) : std::vector<std::string_view>{};
  std::size_t first_garbled = words.size();
  for (std::size_t k = 0; k < words.size() && !garbled.empty(); ++k) {
    if (words[k].find(garbled) != std::string_view::npos) {
      first_garbled = k;
      break;
    }
  }
  const bool unnumbered = first_garbled + 1 < words.size();

  // The rows of the notes and of the request at `width`.
  const auto around = [&](std::size_t width, std::vector<std::string_view>& head, std::vector<std::string_view>& tail) {
    for (const std::string& note : notes) WrapLines(note, width, head);
    if (unnumbered) WrapLines(kUnnumbered, width, head);
    if (!head.empty()) head.emplace_back();
    tail.emplace_back();
    WrapLines(ask, width, tail);
  };

  // The usual layout's size, for a window it does not fit.
  const Grid card = GridOf(words, std::min(words.size(), kCardRows));
  const std::size_t least_width = std::max(phrase ? card.Width() : 0, LeastWidth(mnemonic));
  {
    std::vector<std::string_view> head;
    std::vector<std::string_view> tail;
    around(least_width, head, tail);
    std::vector<std::string_view> body;
    if (!phrase) WrapLines(mnemonic, std::max(least_width, window.columns), body);
    screen.needed = {head.size() + (phrase ? card.rows : body.size()) + tail.size() + 1, least_width};
  }
  if (window.columns == 0 || window.rows == 0) return screen;

  std::vector<std::string_view> head;
  std::vector<std::string_view> tail;
  around(window.columns, head, tail);
  const std::size_t spare = head.size() + tail.size() + 1;  // and the cursor's row
  if (spare >= window.rows) return screen;
  const std::size_t room = window.rows - spare;

  std::vector<std::string_view> body;
  Grid grid;
  if (phrase) {
    // Columns of 12 where they fit, else as many rows as there is room for,
    // else as few columns as the width allows.
    std::size_t rows = std::min({words.size(), kCardRows, room});
    for (grid = GridOf(words, rows); grid.Width() > window.columns && rows < std::min(words.size(), room);) {
      grid = GridOf(words, ++rows);
    }
    if (grid.Width() > window.columns || grid.rows > room) return screen;
  } else {
    WrapLines(mnemonic, window.columns, body);
    if (body.size() > room) return screen;
    // A character wider than the whole window (a wide one in a window of
    // one column) has a row of its own that still does not fit.
    for (const std::string_view row : body) {
      if (Columns(row) > window.columns) return screen;
    }
  }

  screen.fits = true;
  utils::Secret& frame = screen.frame;
  frame = utils::Secret((mnemonic.size() * 2) + 1024);
  std::size_t row = 1;
  for (const std::string_view line : head) {
    MoveTo(frame, row++);
    Append(frame, line);
  }
  if (phrase) {
    for (std::size_t r = 0; r < grid.rows; ++r, ++row) {
      MoveTo(frame, row);
      for (std::size_t c = 0; c < grid.columns; ++c) {
        const std::size_t k = (c * grid.rows) + r;
        if (k >= words.size()) break;
        if (c > 0) Blanks(frame, kGap);
        const std::string number = k < first_garbled ? std::to_string(k + 1) + "." : std::string();
        Blanks(frame, grid.number + 1 - number.size());
        Append(frame, number);
        frame.push_back(' ');
        Append(frame, words[k]);
        const bool last = c + 1 == grid.columns || k + grid.rows >= words.size();
        if (!last) Blanks(frame, grid.cell - grid.number - 2 - Columns(words[k]));
      }
    }
  } else {
    for (const std::string_view line : body) {
      MoveTo(frame, row++);
      Append(frame, line);
    }
  }
  for (const std::string_view line : tail) {
    MoveTo(frame, row++);
    Append(frame, line);
  }
  return screen;
}

Pages PageText(std::string_view text, const Notes& notes, const std::vector<std::string>& asks, Window window) {
  Pages pages;
  const std::size_t least_width = LeastWidth(text);
  {
    std::vector<std::string_view> rows;
    WrapLines(text, least_width, rows);
    pages.needed = {PageHead(notes, least_width).size() + std::min(rows.size(), kLeastPageRows) +
                        PageTail(asks, least_width) + 1,
                    least_width};
  }
  if (window.columns == 0 || window.rows == 0) return pages;
  WrapLines(text, window.columns, pages.rows);
  // A character wider than the whole window has a row that cannot fit.
  for (const std::string_view row : pages.rows) {
    if (Columns(row) > window.columns) return pages;
  }
  const std::size_t around = PageHead(notes, window.columns).size() + PageTail(asks, window.columns) + 1;
  if (around >= window.rows) return pages;
  const std::size_t room = window.rows - around;
  if (room >= std::min(pages.rows.size(), kLeastPageRows)) pages.per_page = room;
  return pages;
}

Screen LayPage(const Pages& pages, std::size_t page, const Notes& notes, std::string_view ask, Window window) {
  Screen screen;
  screen.needed = pages.needed;
  if (pages.per_page == 0 || page >= pages.Count()) return screen;
  const std::vector<std::string_view> head = PageHead(notes, window.columns);
  const std::size_t head_rows = head.size();
  std::vector<std::string_view> tail;
  tail.emplace_back();
  WrapLines(ask, window.columns, tail);
  if (head_rows + pages.per_page + tail.size() + 1 > window.rows) return screen;
  screen.fits = true;
  utils::Secret& frame = screen.frame;
  const std::size_t first = page * pages.per_page;
  const std::size_t last = std::min(first + pages.per_page, pages.rows.size());
  std::size_t bytes = 1024;
  for (std::size_t r = first; r < last; ++r) bytes += pages.rows[r].size() + 16;
  frame = utils::Secret(bytes);
  std::size_t row = 1;
  for (const std::string_view line : head) {
    MoveTo(frame, row++);
    Append(frame, line);
  }
  for (std::size_t r = first; r < last; ++r) {
    MoveTo(frame, row++);
    Append(frame, pages.rows[r]);
  }
  row = head_rows + pages.per_page + 1;
  for (const std::string_view line : tail) {
    MoveTo(frame, row++);
    Append(frame, line);
  }
  return screen;
}

}  // namespace getmnem

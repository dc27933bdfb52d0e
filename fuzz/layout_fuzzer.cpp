// Fuzz target for Lay: on any text and window,
//  - what fits has every row within the window's width, as valid UTF-8,
//    and leaves a row for the cursor;
//  - a phrase's grid holds every word whole; other text loses no
//    character but the spaces it is broken at;
//  - what does not fit fits in the window it asks for (at least as wide
//    as the window it had);
//  - a text that does not fit, laid out a page at a time, keeps all of
//    these on every page, and its pages together hold all of it.
// Input: rows, two bytes of columns, a byte of flags (bit 0: a phrase,
// bit 1: a garbled word, bit 2: a note), then the text, of which the
// longest prefix that is text is laid out.
#include <unistr.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cmd/getmnem/io/text.h"
#include "cmd/getmnem/terminal/layout.h"
#include "fuzz/fuzz_check.h"

namespace {

constexpr std::string_view kGarbled = "[garbled]";
constexpr std::string_view kAsk = "E";

// The rows of a frame: what follows each cursor move to a row.
std::vector<std::string> RowsOf(std::string_view frame) {
  std::vector<std::string> rows;
  for (std::size_t at = frame.find("\x1b["); at != std::string_view::npos;) {
    const std::size_t from = frame.find(";1H", at) + 3;
    const std::size_t next = frame.find("\x1b[", from);
    rows.emplace_back(frame.substr(from, (next == std::string_view::npos ? frame.size() : next) - from));
    at = next;
  }
  return rows;
}

// The words between blanks: ASCII blanks, and the spaces whose NFKD form
// is a space (U+00A0, U+2000 to U+200A, U+202F, U+205F, U+3000).
std::vector<std::string_view> WordsOf(std::string_view text) {
  static const std::vector<std::string_view> kSpaces = {
      " ", "\t", "\r", "\n", "\u00a0", "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005", "\u2006",
      "\u2007", "\u2008", "\u2009", "\u200a", "\u202f", "\u205f", "\u3000"};
  std::vector<std::string_view> words;
  std::size_t start = 0;
  for (std::size_t at = 0; at <= text.size();) {
    std::size_t blank = at == text.size() ? 1 : 0;
    for (const std::string_view space : kSpaces) {
      if (blank == 0 && text.substr(at).starts_with(space)) blank = space.size();
    }
    if (blank == 0) {
      ++at;
      continue;
    }
    // A byte-order mark before a word is no part of it (the grid leaves it
    // out, as the verdict does), and alone is no word.
    std::string_view word = text.substr(start, at - start);
    if (word.starts_with("\xEF\xBB\xBF")) word.remove_prefix(3);
    if (!word.empty()) words.push_back(word);
    at += blank;
    start = at;
  }
  return words;
}

std::string Without(std::string_view text, std::string_view drop) {
  std::string kept;
  for (const char c : text) {
    if (drop.find(c) == std::string_view::npos) kept += c;
  }
  return kept;
}

// A text that does not fit, a page at a time: each page fits as Lay's
// screens do, its request last, and the pages together lose no character
// of the text but the spaces it is broken at; a page fits the window that
// PageText asks for.
void CheckRows(const std::vector<std::string>& rows, getmnem::Window window) {
  FUZZ_CHECK(rows.size() + 1 <= window.rows);
  for (const std::string& row : rows) {
    FUZZ_CHECK(getmnem::Columns(row) <= window.columns);
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): libunistring works on uint8_t
    FUZZ_CHECK(u8_check(reinterpret_cast<const std::uint8_t*>(row.data()), row.size()) == nullptr);
  }
}

void CheckPages(std::string_view text, const getmnem::Notes& notes, getmnem::Window window) {
  const std::vector<std::string> asks{"Page 1 of 9: the next", "Page 9 of 9: the end"};
  const getmnem::Pages pages = getmnem::PageText(text, notes, asks, window);
  if (pages.needed.rows <= 2000) {
    const getmnem::Window asked{pages.needed.rows, std::max(pages.needed.columns, window.columns)};
    FUZZ_CHECK(getmnem::PageText(text, notes, asks, asked).per_page > 0);
  }
  if (pages.per_page == 0 || pages.Count() > 200) return;
  std::string body;
  for (std::size_t page = 0; page < pages.Count(); ++page) {
    const std::string& ask = asks[page + 1 == pages.Count() ? 1 : 0];
    const getmnem::Screen laid = getmnem::LayPage(pages, page, notes, ask, window);
    FUZZ_CHECK(laid.fits);
    const std::vector<std::string> rows = RowsOf(laid.frame.view());
    CheckRows(rows, window);
    std::size_t from = 0;
    if (!notes.empty()) {
      while (from < rows.size() && !rows[from].empty()) ++from;
      ++from;
    }
    std::size_t to = rows.size();
    while (to > from && !rows[to - 1].empty()) --to;  // the request's rows
    FUZZ_CHECK(to > from);
    for (std::size_t r = from; r + 1 < to; ++r) body += rows[r];
  }
  FUZZ_CHECK(Without(body, " ") == Without(text, " \n"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const getmnem::Window window{data[0], static_cast<std::size_t>(data[1]) | ((data[2] & 1U) << 8U)};
  const bool phrase = (data[3] & 1U) != 0;
  const bool garbled = (data[3] & 2U) != 0;
  const getmnem::Notes notes = (data[3] & 4U) != 0 ? getmnem::Notes{"Warning: a note of some length, to be wrapped"}
                                                   : getmnem::Notes{};
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): fuzzer bytes as text
  std::string_view bytes(reinterpret_cast<const char*>(data + 4), size - 4);
  bytes = bytes.substr(0, std::min<std::size_t>(getmnem::TextPrefix(bytes), 4096));
  std::string text(bytes);
  if (garbled) text.insert(text.size() / 2, kGarbled);
  if (!getmnem::IsText(text)) return 0;  // the marker landed inside a character
  const std::string_view marker = garbled ? kGarbled : std::string_view();

  const getmnem::Screen screen = getmnem::Lay(text, phrase, marker, notes, kAsk, window);
  if (!screen.fits && !phrase) CheckPages(text, notes, window);
  if (!screen.fits) {
    FUZZ_CHECK(screen.frame.empty());
    const getmnem::Window needed = screen.needed;
    FUZZ_CHECK(needed.columns >= 20);
    if (needed.rows <= 2000) {
      const getmnem::Window asked{needed.rows, std::max(needed.columns, window.columns)};
      FUZZ_CHECK(getmnem::Lay(text, phrase, marker, notes, kAsk, asked).fits);
    }
    return 0;
  }
  const std::vector<std::string> rows = RowsOf(screen.frame.view());
  CheckRows(rows, window);
  FUZZ_CHECK(rows.back() == kAsk);
  std::string all;
  for (const std::string& row : rows) all += row + "\n";
  if (phrase) {
    for (const std::string_view word : WordsOf(text)) FUZZ_CHECK(all.find(word) != std::string::npos);
  } else {
    // The body: the rows between the notes (and the empty row after them)
    // and the empty row before the request.
    std::size_t from = 0;
    if (!notes.empty()) {
      while (from < rows.size() && !rows[from].empty()) ++from;
      ++from;
    }
    std::string body;
    for (std::size_t r = from; r + 2 < rows.size(); ++r) body += rows[r];
    FUZZ_CHECK(Without(body, " ") == Without(text, " \n"));
  }
  return 0;
}

// Showing the recovered mnemonic on a terminal so that it leaves no trace
// there: not in the scrollback, not in tmux's or screen's history.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "cmd/getmnem/io/notes.h"

namespace getmnem {

// Shows `mnemonic` (text, checked by the caller) on the terminal `fd`, on
// its alternate screen below `notes`, asks the operator to press Enter once it is written
// down, then overwrites and erases it line by line and leaves the alternate
// screen, so that the screen from before comes back as it was. A line on
// the terminal then says that it was shown and cleared. On ^Z the screen
// is put back before the stop and the mnemonic shown again in the
// foreground; an ending signal takes effect only once the screen is clear.
//
// What became of the mnemonic.
enum class Display : std::uint8_t {
  // Nothing shown: the promise cannot be kept, with TERM unset or "dumb",
  // a window of unknown size, or a terminal that could not be set up. A warning that the mnemonic will stay on the screen is
  // logged; the caller writes it plainly.
  kNotShown,
  kGaveUp,           // never shown: the window was too small, and the operator gave up
  kShownAndCleared,  // shown until the operator pressed Enter (or q on the last page)
  kEndedEarly,       // shown a page at a time, and q pressed before the last page was shown
  kClearedEarly,     // shown, but the terminal could not be read: cleared at once
  kNotCleared,       // shown, but the terminal went away (hung up, or writes failed)
  kWindowShrank,     // shown, then too small, and the operator gave up; or its size could not be read
};

// What the display shows: the request to enlarge the window, the whole
// mnemonic, or one page of it.
enum class Showing : std::uint8_t { kRequest, kWhole, kPage };

struct DisplayState {
  Showing screen = Showing::kRequest;
  std::size_t page = 0;   // kPage: which, from 0
  std::size_t pages = 0;  // kPage: how many
  bool reached_last = false;  // the last page was shown, or all of it at once
};

// What an operator's input asks of the display.
enum class DisplayAction : std::uint8_t {
  kNone,        // nothing: the key is no key here
  kNextPage,
  kPageBefore,
  kEnd,         // cleared, shown whole
  kEndEarly,    // cleared before the last page was shown
  kGiveUp,      // the request to enlarge given up
};

// On a page each key counts as it comes: Space or Enter the next page
// (Enter on the last ends; Space there does nothing, so that a run of them
// cannot clear a page still being read), b or B the one before, q, Q or
// the terminal's end-of-file key (`end_of_file`, 0 for none) end.
DisplayAction OnPageKey(const DisplayState& state, unsigned char key, unsigned char end_of_file) noexcept;
// Elsewhere a line counts, edited as the terminal edits it: any line ends
// the whole mnemonic's screen; "q" or "Q" gives the request up.
DisplayAction OnLine(const DisplayState& state, std::string_view line) noexcept;

// A window too small for the mnemonic shows a request to enlarge it
// instead, drawn again at each change of size, until it fits or the
// operator gives up. `phrase` lays the mnemonic out as a grid of numbered
// words; a word that holds `garbled` stands for a garbled part.
Display ShowAndClear(int fd, std::string_view mnemonic, const Notes& notes, bool phrase = false,
                     std::string_view garbled = {});

}  // namespace getmnem

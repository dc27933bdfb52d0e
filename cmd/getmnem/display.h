// Showing the recovered mnemonic on a terminal so that it leaves no trace
// there: not in the scrollback, not in tmux's or screen's history.
#pragma once

#include <string_view>

namespace getmnem {

// Shows `mnemonic` (text, checked by the caller) on the terminal `fd`, on
// its alternate screen, asks the operator to press Enter once it is written
// down, then overwrites and erases it line by line and leaves the alternate
// screen, so that the screen from before comes back as it was. A line on
// the terminal then says that it was shown and cleared. On ^Z the screen
// is put back before the stop and the mnemonic shown again in the
// foreground; an ending signal takes effect only once the screen is clear.
//
// Returns false, having shown nothing, when it cannot keep that promise:
// TERM unset or "dumb", or a mnemonic that does not fit the window. It
// then logs a warning that the mnemonic will stay on the screen, and the
// caller writes it plainly.
bool ShowAndClear(int fd, std::string_view mnemonic);

}  // namespace getmnem

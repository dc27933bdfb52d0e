// The warnings about one mnemonic, which whoever writes it down must see
// beside it as well as in the log.
#pragma once

#include <string>
#include <vector>

namespace getmnem {

using Notes = std::vector<std::string>;

}  // namespace getmnem

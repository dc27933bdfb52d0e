/*
 * Keeps one Settings for the whole run, made on first call.
 */
#include "cmd/getmnem/io/settings.h"

namespace getmnem {

Settings& RunSettings() noexcept {
  static Settings settings;
  return settings;
}

}  // namespace getmnem

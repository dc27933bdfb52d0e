/*
 * Holds one process-wide Settings, made on first call and shared by every caller of RunSettings.
 */
#include "cmd/getmnem/settings.h"

namespace getmnem {

Settings& RunSettings() noexcept {
  static Settings settings;
  return settings;
}

}  // namespace getmnem

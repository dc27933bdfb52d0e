// What the operator set for the whole run, before the form's own words.
#pragma once

namespace getmnem {

struct Settings {
  // Whether a record's slip, and a pass phrase's, is sought (--no-mend
  // turns both off, for a service that passes other people's pass phrases
  // to a check).
  bool mend = true;
};

// The run's settings: set once by the dispatcher, read by the examination.
Settings& RunSettings() noexcept;

}  // namespace getmnem

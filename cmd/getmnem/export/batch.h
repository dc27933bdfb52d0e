// getmnem --check --each-line FORM: an export checked in one run, a record
// a line of standard input, a report line a record on standard output and
// one summary on standard error. This file puts the rooms together: the
// lines (export_lines), a line's fields (export_line), the key at the
// prompt (export_key) and the report (export_report), each record
// examined as every form examines one.
#pragma once

#include <cstddef>
#include <cstdint>

namespace getmnem {

// Where the pass phrase comes from, as in the single-record forms.
enum class PassFrom : std::uint8_t {
  kPrompt,    // -: asked on the terminal, three attempts
  kFirstLine, // --stdin: the first line of standard input
  kFile,      // --pass-file=FILE: the first line of FILE
};

// Checks every record of standard input under one key and returns the
// status: 0 when each opens whole, 1 when any is cut, damaged, not whole,
// too short or too long, 3 when any does not open, 2 for misuse. `path`
// is the pass file's for PassFrom::kFile.
int CheckEachLine(PassFrom from, const char* path = nullptr);

}  // namespace getmnem

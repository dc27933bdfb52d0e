// The command's forms, each from its arguments to its exit status.
#pragma once

#include <expected>
#include <span>
#include <string_view>

#include "cmd/getmnem/io/status.h"
#include "utils/secret.h"

namespace getmnem {

inline constexpr std::string_view kUsage =
    "usage: getmnem PASS_PHRASE ENCRYPTED_MNEMONIC\n"
    "       getmnem ENCRYPTED_MNEMONIC\n"
    "       getmnem -\n"
    "       getmnem --stdin\n"
    "       getmnem --pass-file=FILE\n"
    "       getmnem --check [TEXT | - | --stdin | --pass-file=FILE]\n"
    "       getmnem --check --each-line (- | --stdin | --pass-file=FILE)\n"
    "       getmnem --no-mend FORM\n"
    "       getmnem -h | --help | --version\n";


// Writes the usage lines to standard error, undated; returns the status of
// a misuse.
int Usage();

// getmnem PASS_PHRASE ENCRYPTED_MNEMONIC [ignored...]: `args` is all of argv.
int FromArguments(std::span<char*> args);

// getmnem ENCRYPTED_MNEMONIC: the pass phrase asked on the terminal. With
// Policy::kCheckOnly (getmnem --check ENCRYPTED_MNEMONIC) nothing is
// written: a line says whether the pass phrase opens the record.
int AskingPassPhrase(std::string_view text, Policy policy = Policy::kStrict);

// getmnem -: the text from standard input, the pass phrase asked. With
// Policy::kCheckOnly (getmnem --check [-]) nothing is written: a line says
// whether the pass phrase opens the record; so for the two below.
int TextFromStdin(Policy policy = Policy::kStrict);

// getmnem --stdin: the pass phrase on the first line, the text after it.
int AllFromStdin(Policy policy = Policy::kStrict);

// getmnem --pass-file=FILE: the pass phrase on FILE's first line, the text
// on standard input.
int PassFromFile(const char* path, Policy policy = Policy::kStrict);

// The pass phrase on the first line of the file at `path` (an empty file
// is the empty pass phrase, with a warning), the file's content wiped once
// it is taken; or the exit status of a file that cannot be used, logged.
std::expected<utils::Secret, int> PassPhraseFromFile(const char* path);

// Says that a form which asks on the terminal has none; returns the status.
int NoTerminal();

}  // namespace getmnem

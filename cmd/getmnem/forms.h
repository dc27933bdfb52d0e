// The command's forms, each from its arguments to its exit status.
#pragma once

#include <span>
#include <string_view>

#include "cmd/getmnem/status.h"

namespace getmnem {

inline constexpr std::string_view kUsage =
    "usage: getmnem PASS_PHRASE ENCRYPTED_MNEMONIC\n"
    "       getmnem ENCRYPTED_MNEMONIC\n"
    "       getmnem -\n"
    "       getmnem --stdin\n"
    "       getmnem --pass-file=FILE\n"
    "       getmnem --check [- | --stdin | --pass-file=FILE]\n"
    "       getmnem -h | --help | --version\n";


// Writes the usage lines to standard error, undated; returns the status of
// a misuse.
int Usage();

// getmnem PASS_PHRASE ENCRYPTED_MNEMONIC [ignored...]: `args` is all of argv.
int FromArguments(std::span<char*> args);

// getmnem ENCRYPTED_MNEMONIC: the pass phrase asked on the terminal.
int AskingPassPhrase(std::string_view text);

// getmnem -: the text from standard input, the pass phrase asked. With
// Policy::kCheckOnly (getmnem --check [-]) nothing is written: a line says
// whether the pass phrase opens the record; so for the two below.
int TextFromStdin(Policy policy = Policy::kStrict);

// getmnem --stdin: the pass phrase on the first line, the text after it.
int AllFromStdin(Policy policy = Policy::kStrict);

// getmnem --pass-file=FILE: the pass phrase on FILE's first line, the text
// on standard input.
int PassFromFile(const char* path, Policy policy = Policy::kStrict);

}  // namespace getmnem

// getmnem: recovers a mnemonic stored in encrypted form.
//
// The key is the 32-character lowercase MD5 hex digest of the pass phrase,
// one byte per character (AES-256); the text format is described in
// utils/algorithm_utils.h. The mnemonic goes to standard output followed by
// one line feed, byte for byte; failures and warnings go to standard error
// as one dated line each.
//
// Four forms, told apart by their arguments:
//   getmnem PASS_PHRASE ENCRYPTED_MNEMONIC  both as arguments (scripts of old)
//   getmnem ENCRYPTED_MNEMONIC              pass phrase asked on the terminal
//   getmnem -                               text on standard input, pass phrase asked
//   getmnem --stdin                         pass phrase, then text, on standard input
//
// Exit status: 0 success, 1 decryption or write failure, 2 misuse.
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "cmd/getmnem/input.h"
#include "cmd/getmnem/output.h"
#include "cmd/getmnem/prompt.h"
#include "cmd/getmnem/recover.h"
#include "utils/email_utils.h"
#include "utils/wipe.h"

namespace {

using getmnem::kExitFailure;
using getmnem::kExitOK;
using getmnem::kExitUsage;

constexpr std::string_view kUsage =
    "usage: getmnem PASS_PHRASE ENCRYPTED_MNEMONIC\n"
    "       getmnem ENCRYPTED_MNEMONIC\n"
    "       getmnem -\n"
    "       getmnem --stdin\n"
    "       getmnem -h | --help | --version\n";

constexpr std::string_view kHelp =
    "\n"
    "Decrypts an encrypted mnemonic text and writes the mnemonic to standard\n"
    "output. The pass phrase comes from the first argument; with the text as\n"
    "the only argument, or with -, whose text comes from standard input, it is\n"
    "asked for on the terminal with echo off; with --stdin it is the first\n"
    "line of standard input and the text is the rest. Arguments are seen by\n"
    "every user in the process list: the other forms keep secrets out of it.\n"
    "\n"
    "Exit status: 0 success, 1 decryption or write failure, 2 misuse.\n";

constexpr std::string_view kVersion = "getmnem " GETMNEM_VERSION "\n";

// Writes a text the user asked for (help, version) to standard output.
int WriteInfo(std::string_view text) noexcept {
  if (const int err = getmnem::WriteAll(STDOUT_FILENO, text); err != 0) {
    getmnem::LogLine(std::string("Error writing output ") + std::strerror(err));
    return kExitFailure;
  }
  return kExitOK;
}

int Usage() {
  (void)getmnem::WriteAll(STDERR_FILENO, kUsage);
  return kExitUsage;
}

// A form that asks on the terminal, run without one: nothing may wait on a
// pipe for a pass phrase.
int NoTerminal() {
  getmnem::LogLine("no terminal to ask the pass phrase on: give it as the first argument, or use --stdin");
  return Usage();
}

// getmnem PASS_PHRASE ENCRYPTED_MNEMONIC [ignored...]
int FromArguments(std::span<char*> args) {
  std::string key = utils::HashMD5(args[1]);
  // The key is made: the pass phrase need not stay in the process list.
  explicit_bzero(args[1], std::strlen(args[1]));
  if (const std::size_t extra = args.size() - 3; extra > 0) {
    getmnem::LogLine("Warning: " + std::to_string(extra) + (extra == 1 ? " argument" : " arguments") +
                     " past the second ignored; a text the shell split at a space loses part of the mnemonic");
  }
  getmnem::WarnIfMalformed(args[2]);
  return getmnem::RecoverWithKey(key, args[2]);
}

// getmnem ENCRYPTED_MNEMONIC
int AskingPassPhrase(std::string_view text) {
  const getmnem::Terminal terminal;
  if (!terminal.ok()) return NoTerminal();
  getmnem::WarnIfMalformed(text);
  return getmnem::RecoverAskingPassPhrase(terminal, text);
}

// getmnem -: the text from standard input, typed at a prompt of its own
// when that is a terminal.
int TextFromStdin() {
  const getmnem::Terminal terminal;
  if (!terminal.ok()) return NoTerminal();
  std::string text;
  const utils::WipeOnExit wipe_text(text);
  if (isatty(STDIN_FILENO) == 1) {
    const int fd = terminal.Is(STDIN_FILENO) ? terminal.fd() : STDIN_FILENO;
    auto line = getmnem::ReadTerminalLine(fd, "Encrypted mnemonic: ", getmnem::Echo::kOn);
    if (!line) return getmnem::PromptFailed(line.error(), "encrypted text");
    text.swap(*line);
  } else {
    auto input = getmnem::ReadAll(STDIN_FILENO);
    if (!input) return getmnem::InputFailed(input.error(), "encrypted text");
    text.swap(*input);
  }
  getmnem::WarnIfMalformed(text);
  return getmnem::RecoverAskingPassPhrase(terminal, text);
}

// getmnem --stdin: the pass phrase on the first line, the text after it.
int AllFromStdin() {
  if (isatty(STDIN_FILENO) == 1) {
    // Typed there, the pass phrase would show on the screen.
    getmnem::LogLine("--stdin reads from a pipe or a file, not a terminal: there, use getmnem - or getmnem TEXT");
    return kExitUsage;
  }
  auto input = getmnem::ReadAll(STDIN_FILENO);
  if (!input) return getmnem::InputFailed(input.error(), "pass phrase");
  const utils::WipeOnExit wipe_input(*input);
  const auto [pass_phrase, text] = getmnem::SplitFirstLine(*input);
  std::string key = utils::HashMD5(pass_phrase);
  getmnem::WarnIfMalformed(text);
  return getmnem::RecoverWithKey(key, text);
}

// No core file and no ptrace by other processes of the same user: a dump
// would hold the key, the pass phrase and the mnemonic.
void KeepSecretsOffDisk() noexcept {
  (void)prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
  const rlimit none{0, 0};
  (void)setrlimit(RLIMIT_CORE, &none);
}

}  // namespace

int main(int argc, char** argv) {
  KeepSecretsOffDisk();
  const std::span args(argv, static_cast<std::size_t>(argc));
  if (args.size() < 2) return Usage();
  // Two or more arguments are always a pass phrase and a text, whatever
  // they look like; the words below count only alone.
  if (args.size() > 2) return FromArguments(args);

  const std::string_view only = args[1];
  if (only == "-h" || only == "--help") return WriteInfo(std::string(kUsage) + std::string(kHelp));
  if (only == "--version") return WriteInfo(kVersion);
  if (only == "-") return TextFromStdin();
  if (only == "--stdin") return AllFromStdin();
  return AskingPassPhrase(only);
}

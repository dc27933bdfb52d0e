// getmnem: recovers a mnemonic stored in encrypted form.
//
// The key is the 32-character lowercase MD5 hex digest of the pass phrase,
// one byte per character (AES-256); the text format is described in
// utils/algorithm_utils.h. The mnemonic goes to standard output followed by
// one line feed, byte for byte; failures and warnings go to standard error
// as one dated line each.
//
// Five forms, told apart by their arguments:
//   getmnem PASS_PHRASE ENCRYPTED_MNEMONIC  both as arguments (scripts of old)
//   getmnem ENCRYPTED_MNEMONIC              pass phrase asked on the terminal
//   getmnem -                               text on standard input, pass phrase asked
//   getmnem --stdin                         pass phrase, then text, on standard input
//   getmnem --pass-file=FILE                pass phrase in FILE, text on standard input
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "cmd/getmnem/descriptors.h"
#include "cmd/getmnem/input.h"
#include "cmd/getmnem/output.h"
#include "cmd/getmnem/prompt.h"
#include "cmd/getmnem/recover.h"
#include "utils/base64_utils.h"
#include "utils/email_utils.h"
#include "utils/scrub.h"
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
    "       getmnem --pass-file=FILE\n"
    "       getmnem -h | --help | --version\n";

constexpr std::string_view kHelp =
    "\n"
    "Decrypts an encrypted mnemonic text and writes the mnemonic to standard output.\n"
    "Where each form takes the pass phrase, then the text, from:\n"
    "  PASS_PHRASE ENCRYPTED_MNEMONIC  the arguments (every user sees them in ps)\n"
    "  ENCRYPTED_MNEMONIC  asked on the terminal, echo off; the argument\n"
    "  -                   asked on the terminal, echo off; standard input\n"
    "  --stdin             first line of standard input; the rest of it\n"
    "  --pass-file=FILE    first line of FILE; standard input\n"
    "\n"
    "Examples:\n"
    "  getmnem - < record.enc\n"
    "  getmnem --pass-file=pass.txt < record.enc > mnemonic.txt\n"
    "\n"
    "Exit status: 0 recovered, 1 not recovered whole or not written, 2 misuse.\n"
    "See man getmnem\n";

constexpr std::string_view kVersion = "getmnem " GETMNEM_VERSION "\n";
constexpr std::string_view kPassFileOption = "--pass-file=";

// Writes a text the user asked for (help, version) to standard output.
int WriteInfo(std::string_view text) noexcept {
  if (const int err = getmnem::WriteAll(STDOUT_FILENO, text); err != 0) {
    getmnem::LogLine(std::string("Error writing output: ") + std::strerror(err));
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

// The argument as a message may show it: bytes that are not printable
// ASCII by their value.
std::string Quoted(std::string_view arg) {
  std::string shown;
  for (const char c : arg) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F) {
      shown.push_back(c);
    } else {
      std::array<char, 8> hex{};
      (void)std::snprintf(hex.data(), hex.size(), "\\x%02X", byte);
      shown += hex.data();
    }
  }
  return shown;
}

// getmnem PASS_PHRASE ENCRYPTED_MNEMONIC [ignored...]
int FromArguments(std::span<char*> args) {
  std::string key = utils::HashMD5(args[1]);
  const bool pass_file_spaced = std::string_view(args[1]) == "--pass-file";
  // The key is made: the pass phrase need not stay in the process list.
  explicit_bzero(args[1], std::strlen(args[1]));
  utils::ForgetSpilledSecrets();
  if (const std::size_t extra = args.size() - 3; extra > 0) {
    getmnem::LogLine("Warning: " + std::to_string(extra) + (extra == 1 ? " argument" : " arguments") +
                     " past the second ignored; a text the shell split at a space loses part of the mnemonic");
  }
  const std::string hint = pass_file_spaced ? "Two arguments are a pass phrase and a text: to read the pass phrase "
                                              "from a file, write --pass-file=" + Quoted(args[2])
                                            : std::string();
  return getmnem::RecoverWithKey(key, args[2], getmnem::Form::kArguments, hint);
}

// getmnem ENCRYPTED_MNEMONIC
int AskingPassPhrase(std::string_view text) {
  const getmnem::Terminal terminal;
  if (!terminal.ok()) return NoTerminal();
  return getmnem::RecoverAskingPassPhrase(terminal, text);
}

// The encrypted text on standard input, typed at a prompt of its own when
// that is a terminal (`terminal`, when it is the controlling one). Into
// `text`; returns the exit status of a failure.
std::optional<int> ReadTextFromStdin(const getmnem::Terminal* terminal, std::string& text) {
  if (isatty(STDIN_FILENO) == 1) {
    const int fd = terminal != nullptr && terminal->Is(STDIN_FILENO) ? terminal->fd() : STDIN_FILENO;
    auto typed = getmnem::ReadTerminalText(fd, "Encrypted mnemonic (end with an empty line):\n");
    if (!typed) return getmnem::PromptFailed(typed.error(), "encrypted text");
    text.swap(*typed);
    return std::nullopt;
  }
  auto input = getmnem::ReadAll(STDIN_FILENO);
  if (!input) return getmnem::InputFailed(input.error(), "encrypted text", "standard input");
  text.swap(*input);
  return std::nullopt;
}

// getmnem -: the text from standard input, the pass phrase at the prompt.
int TextFromStdin() {
  const getmnem::Terminal terminal;
  if (!terminal.ok()) return NoTerminal();
  if (const auto refused = getmnem::RefuseUnwritableOutput()) return *refused;
  std::string text;
  const utils::WipeOnExit wipe_text(text);
  if (const auto failed = ReadTextFromStdin(&terminal, text)) return *failed;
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
  if (!input) return getmnem::InputFailed(input.error(), "pass phrase", "standard input");
  const utils::WipeOnExit wipe_input(*input);
  const auto [pass_phrase, text] = getmnem::SplitFirstLine(*input);
  std::string key = utils::HashMD5(pass_phrase);
  utils::ForgetSpilledSecrets();
  if (text.find_first_not_of("\r\n") == std::string_view::npos) {
    utils::Wipe(key);
    getmnem::LogLine("no encrypted text after the pass phrase line");
    return kExitUsage;
  }
  return getmnem::RecoverWithKey(key, text, getmnem::Form::kStrict);
}

// getmnem --pass-file=FILE: the pass phrase on FILE's first line, the text
// on standard input.
int PassFromFile(const char* path) {
  if (const auto refused = getmnem::RefuseUnwritableOutput()) return *refused;
  auto content = getmnem::ReadFile(path);
  if (!content && content.error().kind != getmnem::InputError::kEmpty) {
    return getmnem::InputFailed(content.error(), "pass phrase", "pass phrase file " + Quoted(path));
  }
  std::string key;
  if (content) {
    const utils::WipeOnExit wipe_content(*content);
    key = utils::HashMD5(getmnem::SplitFirstLine(*content).pass_phrase);
  } else {
    key = utils::HashMD5("");  // an empty file: the empty pass phrase
  }
  utils::ForgetSpilledSecrets();
  const utils::WipeOnExit wipe_key(key);

  std::optional<getmnem::Terminal> terminal;
  if (isatty(STDIN_FILENO) == 1) terminal.emplace();
  std::string text;
  const utils::WipeOnExit wipe_text(text);
  if (const auto failed = ReadTextFromStdin(terminal ? &*terminal : nullptr, text)) return *failed;
  return getmnem::RecoverWithKey(key, text, getmnem::Form::kStrict);
}

// No core file and no ptrace by other processes of the same user: a dump
// would hold the key, the pass phrase and the mnemonic.
void KeepSecretsOffDisk() noexcept {
  (void)prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
  const rlimit none{0, 0};
  (void)setrlimit(RLIMIT_CORE, &none);
}

int Dispatch(std::span<char*> args) {
  if (args.size() < 2) return Usage();
  // Two or more arguments are always a pass phrase and a text, whatever
  // they look like; the words below count only alone.
  if (args.size() > 2) return FromArguments(args);

  const std::string_view only = args[1];
  if (only == "-h" || only == "--help") return WriteInfo(std::string(kUsage) + std::string(kHelp));
  if (only == "--version") return WriteInfo(kVersion);
  if (only == "-") return TextFromStdin();
  if (only == "--stdin") return AllFromStdin();
  if (only.starts_with(kPassFileOption)) return PassFromFile(args[1] + kPassFileOption.size());
  // A text may start with '-', which is in the alphabet; one that cannot
  // decode to an IV is a mistyped option, not a text to ask a pass phrase for.
  if (only.starts_with('-') && utils::ScanBase64URL(only).decoded < 16) {
    getmnem::LogLine("unknown option " + Quoted(only) + " (see getmnem --help)");
    return kExitUsage;
  }
  return AskingPassPhrase(only);
}

}  // namespace

int main(int argc, char** argv) {
  KeepSecretsOffDisk();
  getmnem::HoldStandardStreams();
  const int status = Dispatch(std::span(argv, static_cast<std::size_t>(argc)));
  // What any step spilled into registers or the stack goes before the end.
  utils::ForgetSpilledSecrets();
  return status;
}

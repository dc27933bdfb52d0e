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
// and getmnem --check [TEXT | - | --stdin | --pass-file=FILE], which only
// says whether the pass phrase opens the record, and getmnem --check
// --each-line (- | --stdin | --pass-file=FILE), which checks a record a
// line of standard input.
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstring>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "cmd/getmnem/export/batch.h"
#include "cmd/getmnem/forms/forms.h"
#include "cmd/getmnem/io/descriptors.h"
#include "cmd/getmnem/io/output.h"
#include "cmd/getmnem/io/settings.h"
#include "cmd/getmnem/io/status.h"
#include "utils/algorithm_utils.h"
#include "utils/base64_utils.h"
#include "utils/scrub.h"
#include "utils/secret.h"

namespace {

using getmnem::kExitFailure;
using getmnem::kExitOK;
using getmnem::kExitUsage;

constexpr std::string_view kHelp =
    "\n"
    "Decrypts an encrypted mnemonic text and writes the mnemonic to standard output.\n"
    "Where each form takes the pass phrase, then the text, from:\n"
    "  PASS_PHRASE ENCRYPTED_MNEMONIC  the arguments (every user sees them in ps)\n"
    "  ENCRYPTED_MNEMONIC  asked on the terminal, echo off; the argument\n"
    "  -                   asked on the terminal, echo off; standard input\n"
    "  --stdin             first line of standard input; the rest of it\n"
    "  --pass-file=FILE    first line of FILE; standard input\n"
    "  --check [FORM]      as FORM (default -), but only says whether the pass\n"
    "                      phrase opens the record; nothing is written\n"
    "  --check --each-line FORM  a record a line of standard input, a report line\n"
    "                      each on standard output\n"
    "\n"
    "Exit status: 0 recovered, 1 cut, damaged or not written, 2 misuse, 3 the\n"
    "pass phrase does not open it, 4 mended a slip (--no-mend: seek none).\n"
    "See man getmnem\n";

constexpr std::string_view kVersion = "getmnem " GETMNEM_VERSION "\n";
constexpr std::string_view kPassFileOption = "--pass-file=";
constexpr std::string_view kNoMend = "--no-mend";

// Writes a text the user asked for (help, version) to standard output.
int WriteInfo(std::string_view text) noexcept {
  if (const int err = getmnem::WriteAll(STDOUT_FILENO, text); err != 0) {
    getmnem::LogError("writing output", std::strerror(err));
    return kExitFailure;
  }
  return kExitOK;
}

// No core file and no ptrace by other processes of the same user: a dump
// would hold the key, the pass phrase and the mnemonic.
void KeepSecretsOffDisk() noexcept {
  (void)prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
  const rlimit none{0, 0};
  (void)setrlimit(RLIMIT_CORE, &none);
}

bool IsFormWord(std::string_view word) { return word == "-" || word == "--stdin" || word.starts_with(kPassFileOption); }

// A word that starts with '-' and cannot be a text (it decodes to fewer
// bytes than an IV, and '-' is in the alphabet) is a mistyped option.
bool IsUnknownOption(std::string_view word) {
  return word.starts_with('-') && utils::ScanBase64URL(word).decoded < utils::kMnemonicIVSize;
}

int UnknownOption(std::string_view word) {
  getmnem::LogError("", "unknown option " + getmnem::Quoted(word) + " (see getmnem --help)");
  return kExitUsage;
}

// getmnem --check FORM_WORD, --check TEXT and --check --each-line
// FORM_WORD: no such pair or triple can be a working two-argument run,
// since each option decodes to fewer bytes than an IV.
std::optional<int> Check(std::span<char*> args) {
  if (args.size() < 3 || args.size() > 4 || std::string_view(args[1]) != "--check") return std::nullopt;
  const std::string_view second = args[2];
  if (second == "--each-line") {
    if (args.size() != 4 || !IsFormWord(args[3])) {
      getmnem::LogError("", "--check --each-line takes one of -, --stdin or --pass-file=FILE, and nothing else");
      return getmnem::Usage();
    }
    const std::string_view form = args[3];
    if (form == "-") return getmnem::CheckEachLine(getmnem::PassFrom::kPrompt);
    if (form == "--stdin") return getmnem::CheckEachLine(getmnem::PassFrom::kFirstLine);
    return getmnem::CheckEachLine(getmnem::PassFrom::kFile, args[3] + kPassFileOption.size());
  }
  if (args.size() != 3) return std::nullopt;  // a pass phrase "--check", a text, and more
  if (second == "-") return getmnem::TextFromStdin(getmnem::Policy::kCheckOnly);
  if (second == "--stdin") return getmnem::AllFromStdin(getmnem::Policy::kCheckOnly);
  if (second.starts_with(kPassFileOption)) {
    return getmnem::PassFromFile(args[2] + kPassFileOption.size(), getmnem::Policy::kCheckOnly);
  }
  if (IsUnknownOption(second)) return UnknownOption(second);
  return getmnem::AskingPassPhrase(second, getmnem::Policy::kCheckOnly);
}

int Dispatch(std::span<char*> args) {
  // --no-mend before any form: no slip of the record or of the pass
  // phrase is sought.
  if (args.size() >= 3 && std::string_view(args[1]) == kNoMend) {
    getmnem::RunSettings().mend = false;
    args[1] = args[0];
    args = args.subspan(1);
  }
  if (args.size() < 2) return getmnem::Usage();
  if (const auto checked = Check(args)) return *checked;
  // Two or more arguments are otherwise always a pass phrase and a text,
  // whatever they look like; the words below count only alone.
  if (args.size() == 3 && std::string_view(args[1]) == "--each-line" && IsFormWord(args[2])) {
    getmnem::LogError("", "--each-line goes with --check: getmnem --check --each-line " + getmnem::Quoted(args[2]));
    return getmnem::Usage();
  }
  if (args.size() > 2) return getmnem::FromArguments(args);

  const std::string_view only = args[1];
  if (only == "-h" || only == "--help") return WriteInfo(std::string(getmnem::kUsage) + std::string(kHelp));
  if (only == "--version") return WriteInfo(kVersion);
  if (only == "-") return getmnem::TextFromStdin();
  if (only == "--check") return getmnem::TextFromStdin(getmnem::Policy::kCheckOnly);
  if (only == "--stdin") return getmnem::AllFromStdin();
  if (only.starts_with(kPassFileOption)) return getmnem::PassFromFile(args[1] + kPassFileOption.size());
  // A text may start with '-': only one that cannot be a text is an option.
  if (IsUnknownOption(only)) return UnknownOption(only);
  return getmnem::AskingPassPhrase(only);
}

void ReportLockRefused() noexcept {
  (void)getmnem::LogWarning("secrets could not be locked in memory and may reach swap");
}

}  // namespace

int main(int argc, char** argv) {
  KeepSecretsOffDisk();
  getmnem::HoldStandardStreams();
  utils::Secret::OnLockRefused(ReportLockRefused);
  int status = kExitFailure;
  try {
    status = Dispatch(std::span(argv, static_cast<std::size_t>(argc)));
  } catch (const std::bad_alloc&) {
    // The stack has unwound: every secret is wiped, and the terminal's mode
    // and screen are as they were.
    getmnem::LogError("", "out of memory");
  }
  // What any step spilled into registers or the stack goes before the end.
  utils::ForgetSpilledSecrets();
  return status;
}

// getmnem: recovers a mnemonic stored in encrypted form.
//
// The key is the 32-character lowercase MD5 hex digest of the pass phrase,
// one byte per character (AES-256); the text format is described in
// utils/algorithm_utils.h. The mnemonic goes to standard output followed by
// one line feed, byte for byte; failures go to standard error as one dated
// line each.
//
// Exit status: 0 success, 1 decryption or write failure, 2 misuse.
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "cmd/getmnem/output.h"
#include "cmd/getmnem/prompt.h"
#include "utils/algorithm_utils.h"
#include "utils/email_utils.h"
#include "utils/wipe.h"

namespace {

constexpr int kExitOK = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

constexpr std::string_view kUsage =
    "usage: getmnem PASS_PHRASE ENCRYPTED_MNEMONIC\n"
    "       getmnem ENCRYPTED_MNEMONIC\n"
    "       getmnem -h | --help | --version\n";

constexpr std::string_view kHelp =
    "\n"
    "Decrypts an encrypted mnemonic text and writes the mnemonic to standard\n"
    "output. With one argument the pass phrase is read from the terminal with\n"
    "echo off, which keeps it out of the process list and shell history.\n"
    "\n"
    "Exit status: 0 success, 1 decryption or write failure, 2 misuse.\n";

constexpr std::string_view kVersion = "getmnem " GETMNEM_VERSION "\n";

// Writes the mnemonic and its line feed, then closes standard output so
// that a deferred write error surfaces too. Returns 0 or an errno.
int WriteMnemonic(std::string_view mnemonic) noexcept {
  int err = getmnem::WriteAll(STDOUT_FILENO, mnemonic);
  if (err == 0) err = getmnem::WriteAll(STDOUT_FILENO, "\n");
  if (err == 0 && close(STDOUT_FILENO) != 0 && errno != EINTR) err = errno;
  return err;
}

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

// Decrypts `cipher_text` under `key` (wiped once used) and writes the
// mnemonic. Returns the exit status.
int Recover(std::string& key, std::string_view cipher_text) {
  auto result = utils::DecryptString(std::as_bytes(std::span(key)), cipher_text);
  utils::Wipe(key);

  int status = kExitOK;
  std::string failed;
  std::string& mnemonic = result ? *result : failed;
  const utils::WipeOnExit wipe_mnemonic(mnemonic);
  if (!result) {
    getmnem::LogLine("Error decrypting mnemonic " + result.error());
    status = kExitFailure;
  }

  if (const int err = WriteMnemonic(mnemonic); err != 0) {
    getmnem::LogLine(std::string("Error writing mnemonic ") + std::strerror(err));
    status = kExitFailure;
  }
  return status;
}

// The one-argument form: the pass phrase comes from the terminal.
int RecoverAskingPassPhrase(std::string_view cipher_text) {
  const getmnem::Terminal terminal;
  if (!terminal.ok()) return Usage();  // never wait on a pipe for a pass phrase
  auto pass_phrase = getmnem::ReadTerminalLine(terminal.fd(), "Pass phrase: ", getmnem::Echo::kOff);
  if (!pass_phrase) {
    switch (pass_phrase.error()) {
      case getmnem::PromptError::kEndOfFile:
        getmnem::LogLine("No pass phrase read: end of file at the prompt");
        return kExitUsage;
      case getmnem::PromptError::kTooLong:
        getmnem::LogLine("No pass phrase read: a terminal keeps at most 4095 characters of a line, "
                         "so one that long may have been cut");
        return kExitUsage;
      case getmnem::PromptError::kReadFailed:
      case getmnem::PromptError::kInterrupted:
        getmnem::LogLine("No pass phrase read: the terminal could not be read");
        return kExitUsage;
    }
  }
  std::string key = utils::HashMD5(*pass_phrase);
  utils::Wipe(*pass_phrase);
  return Recover(key, cipher_text);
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
  if (args.size() == 2) {
    const std::string_view only = args[1];
    if (only == "-h" || only == "--help") return WriteInfo(std::string(kUsage) + std::string(kHelp));
    if (only == "--version") return WriteInfo(kVersion);
    return RecoverAskingPassPhrase(only);
  }
  if (args.size() < 3) return Usage();
  // Arguments past the second are ignored; the first is the pass phrase
  // whatever it looks like, a leading '-' included.
  std::string key = utils::HashMD5(args[1]);
  // The key is made: the pass phrase need not stay in the process list.
  explicit_bzero(args[1], std::strlen(args[1]));
  return Recover(key, args[2]);
}

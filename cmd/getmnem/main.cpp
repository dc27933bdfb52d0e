// getmnem: recovers a mnemonic stored in encrypted form.
//
//   getmnem PASS_PHRASE ENCRYPTED_MNEMONIC
//
// The key is the 32-character lowercase MD5 hex digest of the pass phrase,
// one byte per character (AES-256); the text format is described in
// utils/algorithm_utils.h. The mnemonic goes to standard output followed by
// one line feed, byte for byte; failures go to standard error as one dated
// line each.
//
// Exit status: 0 success, 1 decryption or write failure, 2 misuse.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "cmd/getmnem/output.h"
#include "utils/algorithm_utils.h"
#include "utils/email_utils.h"
#include "utils/wipe.h"

namespace {

constexpr int kExitOK = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

constexpr std::string_view kUsage = "usage: getmnem PASS_PHRASE ENCRYPTED_MNEMONIC\n";

// Writes the mnemonic and its line feed, then closes standard output so
// that a deferred write error surfaces too. Returns 0 or an errno.
int WriteMnemonic(std::string_view mnemonic) noexcept {
  int err = getmnem::WriteAll(STDOUT_FILENO, mnemonic);
  if (err == 0) err = getmnem::WriteAll(STDOUT_FILENO, "\n");
  if (err == 0 && close(STDOUT_FILENO) != 0 && errno != EINTR) err = errno;
  return err;
}

// Decrypts `cipher_text` under the key derived from `pass_phrase` and writes
// the mnemonic. Returns the exit status.
int Recover(std::string_view pass_phrase, std::string_view cipher_text) {
  std::string key = utils::HashMD5(pass_phrase);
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

}  // namespace

int main(int argc, char** argv) {
  const std::span args(argv, static_cast<std::size_t>(argc));
  if (args.size() < 3) {
    (void)getmnem::WriteAll(STDERR_FILENO, kUsage);
    return kExitUsage;
  }
  // Arguments past the second are ignored; the first is the pass phrase
  // whatever it looks like, a leading '-' included.
  return Recover(args[1], args[2]);
}

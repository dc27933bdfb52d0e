#include "cmd/getmnem/recover.h"

#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>

#include "cmd/getmnem/output.h"
#include "cmd/getmnem/text.h"
#include "utils/algorithm_utils.h"
#include "utils/base64_utils.h"
#include "utils/email_utils.h"
#include "utils/wipe.h"

namespace getmnem {
namespace {

constexpr int kAttempts = 3;
constexpr std::string_view kPrompt = "Pass phrase: ";
constexpr std::string_view kRetryPrompt =
    "That pass phrase does not give a readable mnemonic; try again.\nPass phrase: ";

int Write(std::string_view mnemonic) {
  if (const int err = WriteMnemonic(mnemonic); err != 0) {
    LogLine(std::string("Error writing mnemonic ") + std::strerror(err));
    return kExitFailure;
  }
  return kExitOK;
}

// Writes the result of a run that failed: the line feed alone.
int Failed() {
  (void)Write("");
  return kExitFailure;
}

std::expected<std::string, std::string> Decrypt(std::string& key, std::string_view text) {
  auto result = utils::DecryptString(std::as_bytes(std::span(key)), text);
  utils::Wipe(key);
  return result;
}

}  // namespace

void WarnIfMalformed(std::string_view text) {
  const auto fault = utils::FindBase64URLFault(text);
  if (!fault) return;
  const auto c = static_cast<unsigned char>(text[*fault]);
  std::array<char, 16> shown{};
  if (c >= 0x20 && c < 0x7F) {
    (void)std::snprintf(shown.data(), shown.size(), "'%c'", c);
  } else {
    (void)std::snprintf(shown.data(), shown.size(), "byte 0x%02X", c);
  }
  LogLine("Warning: encrypted text malformed at character " + std::to_string(*fault + 1) + " (" +
          shown.data() + "): the mnemonic is cut short there");
}

int RecoverWithKey(std::string& key, std::string_view text) {
  auto result = Decrypt(key, text);
  if (!result) {
    LogLine("Error decrypting mnemonic " + result.error());
    return Failed();
  }
  const utils::WipeOnExit wipe_mnemonic(*result);
  if (isatty(STDOUT_FILENO) == 1 && !IsText(*result)) {
    LogLine(
        "Error showing mnemonic: it is not text, as a wrong pass phrase gives; "
        "redirect standard output to keep the bytes (> file or | od -c)");
    return Failed();
  }
  return Write(*result);
}

int RecoverAskingPassPhrase(const Terminal& terminal, std::string_view text) {
  for (int attempt = 1; attempt <= kAttempts; ++attempt) {
    auto pass_phrase = ReadTerminalLine(terminal.fd(), attempt == 1 ? kPrompt : kRetryPrompt, Echo::kOff);
    if (!pass_phrase) return PromptFailed(pass_phrase.error(), "pass phrase");
    std::string key = utils::HashMD5(*pass_phrase);
    utils::Wipe(*pass_phrase);

    auto result = Decrypt(key, text);
    if (!result) {  // no pass phrase can mend it
      LogLine("Error decrypting mnemonic " + result.error());
      return Failed();
    }
    const utils::WipeOnExit wipe_mnemonic(*result);
    if (IsText(*result)) return Write(*result);
  }
  LogLine("Error decrypting mnemonic: no pass phrase of " + std::to_string(kAttempts) +
          " gave a readable mnemonic (a wrong pass phrase, or a damaged text); "
          "--stdin writes the bytes whatever they are");
  return Failed();
}

int InputFailed(const InputError& error, std::string_view what) {
  switch (error.kind) {
    case InputError::kEmpty:
      LogLine("No " + std::string(what) + " read: standard input is empty");
      break;
    case InputError::kTooLarge:
      LogLine("Nothing decrypted: standard input holds more than " + std::to_string(kInputLimit) + " bytes (1 MiB)");
      break;
    case InputError::kReadFailed:
      LogLine(std::string("Nothing decrypted: standard input could not be read ") + std::strerror(error.error));
      break;
  }
  return kExitUsage;
}

int PromptFailed(PromptError error, std::string_view what) {
  const std::string lead = "No " + std::string(what) + " read: ";
  switch (error) {
    case PromptError::kEndOfFile:
      LogLine(lead + "end of file at the prompt");
      break;
    case PromptError::kTooLong:
      LogLine(lead + "a terminal keeps at most " + std::to_string(kTerminalLineLimit) +
              " characters of a line, so one that long may have been cut; give it on standard input instead");
      break;
    case PromptError::kReadFailed:
    case PromptError::kInterrupted:
      LogLine(lead + "the terminal could not be read");
      break;
  }
  return kExitUsage;
}

}  // namespace getmnem

#include "cmd/getmnem/recover.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <span>
#include <string>

#include "cmd/getmnem/descriptors.h"
#include "cmd/getmnem/display.h"
#include "cmd/getmnem/output.h"
#include "cmd/getmnem/text.h"
#include "utils/algorithm_utils.h"
#include "utils/base64_utils.h"
#include "utils/email_utils.h"
#include "utils/scrub.h"
#include "utils/wipe.h"

namespace getmnem {
namespace {

constexpr int kAttempts = 3;
constexpr std::string_view kPrompt = "Pass phrase: ";
constexpr std::string_view kNotText = "the mnemonic is not text, as a wrong pass phrase gives";

std::string RetryPrompt(int attempt) {
  return "That pass phrase does not give a readable mnemonic; try again (" + std::to_string(attempt) + " of " +
         std::to_string(kAttempts) + ").\n" + std::string(kPrompt);
}

int Write(std::string_view mnemonic) {
  if (const int err = WriteMnemonic(mnemonic); err != 0) {
    LogLine(std::string("Error writing mnemonic: ") + std::strerror(err));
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
  utils::ForgetSpilledSecrets();
  return result;
}

// The character a warning names: printable ASCII as it is, anything else
// by its value, so that no byte of the text reaches the terminal raw.
std::string Shown(char c) {
  const auto byte = static_cast<unsigned char>(c);
  std::array<char, 16> shown{};
  if (byte >= 0x20 && byte < 0x7F) {
    (void)std::snprintf(shown.data(), shown.size(), "'%c'", byte);
  } else {
    (void)std::snprintf(shown.data(), shown.size(), "byte 0x%02X", byte);
  }
  return shown.data();
}

// Logs a warning when decoding `text` stops short of its end, naming the
// character where it does, and returns what decoding made of it.
utils::Base64URLScan Inspect(std::string_view text) {
  const utils::Base64URLScan scan = utils::ScanBase64URL(text);
  if (!scan.fault) return scan;
  const char blamed = text[*scan.fault];
  std::string warning = "Warning: encrypted text malformed at character " + std::to_string(*scan.fault + 1) + " (" +
                        Shown(blamed) + ")" +
                        (scan.drops_data ? ": the mnemonic is cut short there" : ": the rest of the text was ignored");
  if (blamed == '+' || blamed == '/') {
    warning += "; the text seems to use the standard base64 alphabet, where stored texts use '-' and '_'";
  }
  LogLine(warning);
  return scan;
}

// A decrypted mnemonic and what the text check makes of it.
struct Checked {
  std::string_view bytes;  // as decrypted
  std::string_view text;   // what a terminal may show: no incomplete character a cut left
  bool is_text;
  bool cut;
};

Checked Check(std::string_view mnemonic, const utils::Base64URLScan& scan) {
  Checked checked{mnemonic, {}, false, scan.drops_data};
  checked.is_text = TextPart(mnemonic, checked.cut, checked.text);
  return checked;
}

// Hands the mnemonic over. On a terminal only text is shown, and when that
// terminal is `screen` (a prompt form's, with a person before it) it is
// shown so that it leaves no trace; into a pipe or a file the bytes go as
// they are. Returns the status `form` gives.
int Deliver(const Checked& mnemonic, Form form, const Terminal* screen = nullptr) {
  const bool on_terminal = isatty(STDOUT_FILENO) == 1;
  if (on_terminal && !mnemonic.is_text) {
    LogLine(
        "Error showing mnemonic: it is not text, as a wrong pass phrase gives; "
        "redirect standard output to keep the bytes (> file or | od -c)");
    return Failed();
  }
  if (!mnemonic.is_text) LogLine("Warning: " + std::string(kNotText) + "; check the pass phrase");
  const Display shown = screen != nullptr && screen->Is(STDOUT_FILENO) ? ShowAndClear(screen->fd(), mnemonic.text)
                                                                       : Display::kNotShown;
  if (shown == Display::kClearedEarly) {
    LogLine(
        "Error showing mnemonic: the terminal could not be read, so it was cleared at once; "
        "pipe standard output to keep it (| cat)");
    return kExitFailure;
  }
  if (shown == Display::kNotShown) {
    if (const int status = Write(on_terminal ? mnemonic.text : mnemonic.bytes); status != kExitOK) return status;
  }
  if (form == Form::kArguments) return kExitOK;
  // Whatever was written, a script must not take it for the mnemonic.
  return mnemonic.is_text && !mnemonic.cut ? kExitOK : kExitFailure;
}

}  // namespace

std::optional<int> RefuseUnwritableOutput() {
  if (IsWritable(STDOUT_FILENO)) return std::nullopt;
  LogLine(std::string("Error writing mnemonic: ") + std::strerror(EBADF));
  return kExitFailure;
}

int RecoverWithKey(std::string& key, std::string_view text, Form form, std::string_view hint) {
  const utils::Base64URLScan scan = Inspect(text);
  auto result = Decrypt(key, text);
  if (!result) {
    LogLine("Error decrypting mnemonic " + result.error());
    if (!hint.empty()) LogLine(hint);
    return Failed();
  }
  const utils::WipeOnExit wipe_mnemonic(*result);
  const Checked mnemonic = Check(*result, scan);
  const int status = Deliver(mnemonic, form);
  if (!hint.empty() && (status != kExitOK || !mnemonic.is_text)) LogLine(hint);
  return status;
}

int RecoverAskingPassPhrase(const Terminal& terminal, std::string_view text) {
  const utils::Base64URLScan scan = Inspect(text);
  if (scan.decoded < utils::kMnemonicIVSize) {  // no pass phrase can mend it: ask for none
    LogLine("Error decrypting mnemonic ciphertext too short");
    return Failed();
  }
  for (int attempt = 1; attempt <= kAttempts; ++attempt) {
    auto pass_phrase = ReadTerminalLine(terminal.fd(), attempt == 1 ? std::string(kPrompt) : RetryPrompt(attempt),
                                        Echo::kOff);
    if (!pass_phrase) return PromptFailed(pass_phrase.error(), "pass phrase");
    std::string key = utils::HashMD5(*pass_phrase);
    utils::Wipe(*pass_phrase);

    auto result = Decrypt(key, text);
    if (!result) {  // cannot happen after the check above; reported all the same
      LogLine("Error decrypting mnemonic " + result.error());
      return Failed();
    }
    const utils::WipeOnExit wipe_mnemonic(*result);
    if (const Checked mnemonic = Check(*result, scan); mnemonic.is_text) {
      return Deliver(mnemonic, Form::kStrict, &terminal);
    }
  }
  LogLine("Error decrypting mnemonic: no pass phrase of " + std::to_string(kAttempts) +
          " gave a readable mnemonic. Check the pass phrase (letter case, spaces, keyboard layout), "
          "or whether the text is damaged; --stdin writes the bytes whatever they are");
  return Failed();
}

int InputFailed(const InputError& error, std::string_view what, std::string_view source) {
  const std::string from(source);
  switch (error.kind) {
    case InputError::kEmpty:
      LogLine("No " + std::string(what) + " read: " + from + " is empty");
      break;
    case InputError::kTooLarge:
      LogLine("Nothing decrypted: " + from + " holds more than " + std::to_string(kInputLimit) + " bytes (1 MiB)");
      break;
    case InputError::kReadFailed:
      LogLine("Nothing decrypted: " + from + " could not be read: " + std::strerror(error.error));
      break;
  }
  return kExitUsage;
}

int PromptFailed(PromptError error, std::string_view what) {
  const std::string lead = "No " + std::string(what) + " read: ";
  const bool text = what != "pass phrase";
  switch (error) {
    case PromptError::kEndOfFile:
      LogLine(lead + "end of file at the prompt");
      break;
    case PromptError::kNoText:
      LogLine(lead + "the prompt ended before any text");
      break;
    case PromptError::kTooLong:
      LogLine(lead + "a terminal keeps at most " + std::to_string(kTerminalLineLimit) +
              " characters of a line, so one that long may have been cut; " +
              (text ? "give the text from a file instead (getmnem - < file)"
                    : "give it with --pass-file=FILE or --stdin instead"));
      break;
    case PromptError::kTooLarge:
      LogLine("Nothing decrypted: the text typed holds more than " + std::to_string(kInputLimit) +
              " bytes (1 MiB)");
      break;
    case PromptError::kReadFailed:
    case PromptError::kInterrupted:
      LogLine(lead + "the terminal could not be read");
      break;
  }
  return kExitUsage;
}

}  // namespace getmnem

#include "cmd/getmnem/recover.h"

#include <unistd.h>

#include <algorithm>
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
#include "cmd/getmnem/phrase.h"
#include "cmd/getmnem/text.h"
#include "utils/algorithm_utils.h"
#include "utils/base64_utils.h"
#include "utils/email_utils.h"
#include "utils/scrub.h"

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

// A check of a text that cannot hold a mnemonic, whatever the pass phrase.
int TooShortToCheck() {
  LogLine("Check failed: the text is too short to hold a mnemonic");
  return kExitFailure;
}

std::expected<utils::Secret, std::string> Decrypt(utils::Secret key, std::string_view text) {
  auto result = utils::DecryptString(key.bytes(), text);
  { const utils::Secret used = std::move(key); }  // wiped and unmapped here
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

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool AllBlank(std::string_view s) { return std::ranges::all_of(s, IsBlank); }

// The warning, if any, for where decoding `text` stops short of its end:
// the character where it does, a group the end cuts short, or what follows
// the padding. Blanks after a complete text are no fault.
std::optional<std::string> TextWarning(std::string_view text, const utils::Base64URLScan& scan) {
  if (!scan.fault) {
    const std::string_view rest = text.substr(std::min(scan.end, text.size()));
    if (AllBlank(rest)) return std::nullopt;
    return "Warning: the encrypted text is complete at its padding (character " + std::to_string(scan.end) +
           "): the rest of the text (" + std::to_string(rest.size()) + " characters) was ignored";
  }
  const std::size_t at = *scan.fault;
  if (scan.ends_inside_group) {
    return "Warning: the encrypted text ends inside a group of four characters (from character " +
           std::to_string(at + 1) + "): it looks cut there, and the mnemonic is cut short";
  }
  if (!scan.drops_data && AllBlank(text.substr(at))) return std::nullopt;
  const char blamed = text[at];
  std::string warning = "Warning: encrypted text malformed at character " + std::to_string(at + 1) + " (" +
                        Shown(blamed) + ")" +
                        (scan.drops_data ? ": the mnemonic is cut short there" : ": the rest of the text was ignored");
  if (blamed == '+' || blamed == '/') {
    warning += "; the text seems to use the standard base64 alphabet, where stored texts use '-' and '_'";
  }
  return warning;
}

// Logs what decoding makes of `text`, and keeps the warning for the display.
utils::Base64URLScan Inspect(std::string_view text, Notes& notes) {
  const utils::Base64URLScan scan = utils::ScanBase64URL(text);
  if (auto warning = TextWarning(text, scan)) {
    LogLine(*warning);
    notes.push_back(std::move(*warning));
  }
  return scan;
}

// A decrypted mnemonic and what the checks make of it.
struct Checked {
  std::string_view bytes;  // as decrypted
  std::string_view text;   // what a terminal may show: no incomplete character a cut left
  bool is_text;
  bool cut;                // the text scan found data lost
  PhraseVerdict phrase;    // of `text`, when it is text
};

Checked Check(std::string_view mnemonic, const utils::Base64URLScan& scan) {
  Checked checked{mnemonic, {}, false, scan.drops_data, {}};
  checked.is_text = TextPart(mnemonic, checked.cut, checked.text);
  return checked;
}

std::string Whole(const PhraseVerdict& phrase) {
  const std::string count = std::to_string(phrase.words);
  return phrase.kind == PhraseKind::kBIP39 ? "a whole BIP-39 phrase of " + count + " " + std::string(phrase.list) + " words"
                                           : "a whole Electrum seed of " + count + " words";
}

// Judges a mnemonic that is text as a word phrase, and logs what a person
// must know: that it is not whole, or, when the text was cut, that the
// phrase itself is.
void JudgeAsPhrase(Checked& mnemonic, Notes& notes) {
  if (!mnemonic.is_text) return;
  mnemonic.phrase = JudgePhrase(mnemonic.text);
  std::string line;
  if (mnemonic.phrase.kind == PhraseKind::kNotWhole) {
    line = "Warning: the mnemonic is not a whole BIP-39 phrase of the " + std::string(mnemonic.phrase.list) +
           " list: " + mnemonic.phrase.problem;
  } else if (mnemonic.cut && mnemonic.phrase.kind != PhraseKind::kNone) {
    line = "Warning: the text was cut, though what it gives is " + Whole(mnemonic.phrase);
  }
  if (line.empty()) return;
  LogLine(line);
  notes.push_back(std::move(line));
}

bool IsWhole(const Checked& mnemonic) {
  return mnemonic.is_text && !mnemonic.cut && mnemonic.phrase.kind != PhraseKind::kNotWhole;
}

// Hands the mnemonic over. On a terminal only text is shown, and when that
// terminal is `screen` (a prompt form's, with a person before it) it is
// shown, below `notes`, so that it leaves no trace; into a pipe or a file
// the bytes go as they are. Returns the status `form` gives.
// What a check says of a mnemonic, with nothing of its content but its
// length; returns the status.
int Verdict(const Checked& mnemonic) {
  if (!mnemonic.is_text) {
    LogLine("Check failed: the pass phrase does not open the record: what it gives is not text, as a wrong pass "
            "phrase gives");
    return kExitFailure;
  }
  if (mnemonic.cut) {
    LogLine("Check failed: the record is cut: the mnemonic it gives is not whole");
    return kExitFailure;
  }
  switch (mnemonic.phrase.kind) {
    case PhraseKind::kNotWhole:
      LogLine(
          "Check failed: the pass phrase opens the record, but the mnemonic is not a whole BIP-39 phrase: the text "
          "may be cut or damaged");
      return kExitFailure;
    case PhraseKind::kBIP39:
    case PhraseKind::kElectrum:
      LogLine("Check: the pass phrase opens the record: " + Whole(mnemonic.phrase));
      return kExitOK;
    case PhraseKind::kNone:
      break;
  }
  LogLine("Check: the pass phrase opens the record: a text of " + std::to_string(mnemonic.bytes.size()) +
          " bytes; it is no BIP-39 or Electrum phrase, so whether it is whole cannot be told");
  return kExitOK;
}

int Deliver(const Checked& mnemonic, Form form, const Notes& notes, const Terminal* screen = nullptr) {
  if (form == Form::kCheck) return Verdict(mnemonic);
  const bool on_terminal = isatty(STDOUT_FILENO) == 1;
  if (on_terminal && !mnemonic.is_text) {
    LogLine(
        "Error showing mnemonic: it is not text, as a wrong pass phrase gives; "
        "redirect standard output to keep the bytes (> file or | od -c)");
    return Failed();
  }
  if (!mnemonic.is_text) LogLine("Warning: " + std::string(kNotText) + "; check the pass phrase");
  const bool on_screen = screen != nullptr && screen->Is(STDOUT_FILENO);
  if (screen != nullptr && on_terminal && !on_screen) {
    LogLine(
        "Warning: standard output is another terminal than the one asked on, so the mnemonic is printed there as "
        "it is and stays on its screen");
  }
  const Display shown = on_screen ? ShowAndClear(screen->fd(), mnemonic.text, notes) : Display::kNotShown;
  if (shown == Display::kNotCleared) {
    LogLine(
        "Error showing mnemonic: the terminal went away while the mnemonic was shown, so it could not be cleared "
        "for certain");
    return kExitFailure;
  }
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
  return IsWhole(mnemonic) ? kExitOK : kExitFailure;
}

}  // namespace

std::optional<int> RefuseUnwritableOutput() {
  if (IsWritable(STDOUT_FILENO)) return std::nullopt;
  LogLine(std::string("Error writing mnemonic: ") + std::strerror(EBADF));
  return kExitFailure;
}

int RecoverWithKey(utils::Secret key, std::string_view text, Form form, std::string_view hint) {
  Notes notes;
  const utils::Base64URLScan scan = Inspect(text, notes);
  auto result = Decrypt(std::move(key), text);
  if (!result) {
    LogLine("Error decrypting mnemonic " + result.error());
    if (!hint.empty()) LogLine(hint);
    return form == Form::kCheck ? TooShortToCheck() : Failed();
  }
  Checked mnemonic = Check(*result, scan);
  JudgeAsPhrase(mnemonic, notes);
  const int status = Deliver(mnemonic, form, notes);
  if (!hint.empty() && (status != kExitOK || !mnemonic.is_text)) LogLine(hint);
  return status;
}

int RecoverAskingPassPhrase(const Terminal& terminal, std::string_view text, Form form) {
  Notes notes;
  const utils::Base64URLScan scan = Inspect(text, notes);
  if (scan.decoded < utils::kMnemonicIVSize) {  // no pass phrase can mend it: ask for none
    LogLine("Error decrypting mnemonic ciphertext too short");
    return form == Form::kCheck ? TooShortToCheck() : Failed();
  }
  for (int attempt = 1; attempt <= kAttempts; ++attempt) {
    auto pass_phrase = ReadTerminalLine(terminal.fd(), attempt == 1 ? std::string(kPrompt) : RetryPrompt(attempt),
                                        Echo::kOff);
    if (!pass_phrase) return PromptFailed(pass_phrase.error(), "pass phrase");
    utils::Secret key = utils::HashMD5(*pass_phrase);
    *pass_phrase = utils::Secret();

    auto result = Decrypt(std::move(key), text);
    if (!result) {  // cannot happen after the check above; reported all the same
      LogLine("Error decrypting mnemonic " + result.error());
      return form == Form::kCheck ? TooShortToCheck() : Failed();
    }
    // A result that is text came from the right pass phrase: a phrase that
    // is not whole is reported, not asked again for.
    if (Checked mnemonic = Check(*result, scan); mnemonic.is_text) {
      JudgeAsPhrase(mnemonic, notes);
      return Deliver(mnemonic, form, notes, &terminal);
    }
  }
  if (form == Form::kCheck) {
    LogLine("Check failed: no pass phrase of " + std::to_string(kAttempts) +
            " opens the record; check the pass phrase (letter case, spaces, keyboard layout), or whether the text "
            "is damaged");
    return kExitFailure;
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
    case InputError::kTerminal:
      LogLine("Nothing decrypted: " + from +
              " is a terminal, which would show the pass phrase as it is typed: use getmnem - or getmnem TEXT");
      break;
    case InputError::kOwnOutput:
      LogLine("Nothing decrypted: " + from +
              " is the pipe that standard output writes to, so nothing but this process could write it");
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
    case PromptError::kHangUp:
      LogLine(lead + "the terminal could not be read");
      break;
  }
  return kExitUsage;
}

}  // namespace getmnem

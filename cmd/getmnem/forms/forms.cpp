#include "cmd/getmnem/forms/forms.h"

#include <unistd.h>

#include <cstring>
#include <optional>
#include <string>

#include "cmd/getmnem/examine/diagnose.h"
#include "cmd/getmnem/examine/examine.h"
#include "cmd/getmnem/forms/attempts.h"
#include "cmd/getmnem/forms/deliver.h"
#include "cmd/getmnem/forms/failures.h"
#include "cmd/getmnem/forms/recover.h"
#include "cmd/getmnem/io/input.h"
#include "cmd/getmnem/io/output.h"
#include "cmd/getmnem/io/status.h"
#include "cmd/getmnem/terminal/prompt.h"
#include "utils/email_utils.h"
#include "utils/scrub.h"

namespace getmnem {
namespace {

// The encrypted text on standard input, typed at a prompt of its own when
// that is a terminal (`terminal`, when it is the controlling one). Into
// `text`; returns the exit status of a failure.
std::optional<int> ReadTextFromStdin(const Terminal* terminal, utils::Secret& text) {
  if (isatty(STDIN_FILENO) == 1) {
    const int fd = terminal != nullptr && terminal->Is(STDIN_FILENO) ? terminal->fd() : STDIN_FILENO;
    auto typed = ReadTerminalText(fd, "Encrypted mnemonic (end with an empty line):\n");
    if (!typed) return PromptFailed(typed.error(), Wanted::kEncryptedText);
    text = std::move(*typed);
    return std::nullopt;
  }
  auto input = ReadAll(STDIN_FILENO);
  if (!input) return InputFailed(input.error(), Wanted::kEncryptedText, "standard input");
  text = std::move(*input);
  return std::nullopt;
}

// Whether the pass phrase line and the text of --stdin look swapped: the
// first line a whole record (of the alphabet, long enough for an IV and
// a mnemonic) and the text no record at all (too short for an IV).
bool LooksSwapped(std::string_view first_line, std::string_view text) {
  std::size_t offset = 0;
  const std::string_view line = WithoutMargin(first_line, offset);
  const utils::Base64URLScan as_record = utils::ScanBase64URL(line, utils::Padding::kOptional);
  const bool line_is_record = !as_record.fault && as_record.decoded >= utils::kMnemonicIVSize + 8;
  return line_is_record && Decode(text, Reading::kCopy).TooShort();
}

}  // namespace

int Usage() {
  (void)WriteAll(STDERR_FILENO, kUsage);
  return kExitUsage;
}

// Nothing may wait on a pipe for a pass phrase.
int NoTerminal() {
  LogError("", "no terminal to ask the pass phrase on; give it in a file with --pass-file=FILE, or with --stdin");
  return Usage();
}

std::expected<utils::Secret, int> PassPhraseFromFile(const char* path) {
  // The file's content goes as soon as its first line is taken, before
  // anything else is waited for.
  const auto content = ReadFile(path);
  if (!content && content.error().kind != InputError::kEmpty) {
    return std::unexpected(InputFailed(content.error(), Wanted::kPassPhrase, "file " + Quoted(path)));
  }
  // An empty file is the empty pass phrase, and says so.
  if (!content) LogWarning("the pass phrase file " + Quoted(path) + " is empty, so the empty pass phrase was used");
  const std::string_view line = content ? SplitFirstLine(content->view()).pass_phrase : std::string_view();
  utils::Secret pass_phrase(line.size());
  pass_phrase.append(line);
  return pass_phrase;
}

// getmnem PASS_PHRASE ENCRYPTED_MNEMONIC [ignored...]
int FromArguments(std::span<char*> args) {
  utils::Secret key = utils::HashMD5(args[1]);
  const bool pass_file_spaced = std::string_view(args[1]) == "--pass-file";
  // The key is made: the pass phrase need not stay in the process list.
  explicit_bzero(args[1], std::strlen(args[1]));
  utils::ForgetSpilledSecrets();
  if (const std::size_t extra = args.size() - 3; extra > 0) {
    LogWarning(std::to_string(extra) + (extra == 1 ? " argument" : " arguments") +
               " past the second ignored; a text the shell split at a space loses part of the mnemonic");
  }
  // One key, given: through the same loop as every form's keys.
  GivenKey keys(std::move(key));
  Outcome outcome = Outcome::kTooShort;
  const int status = Recover(keys, args[2], Policy::kKeptForScripts, &outcome);
  // "--pass-file FILE" is taken for a pass phrase and a text: when that
  // gave no mnemonic, say how the option is written.
  if (pass_file_spaced && (status != kExitOK || outcome == Outcome::kDoesNotOpen)) {
    LogHint("Two arguments are a pass phrase and a text: to read the pass phrase from a file, write --pass-file=" +
            Printable(args[2]));
  }
  return status;
}

// getmnem ENCRYPTED_MNEMONIC
int AskingPassPhrase(std::string_view text, Policy policy) {
  const Terminal terminal;
  if (!terminal.ok()) return NoTerminal();
  if (const auto refused = RefuseUnwritableOutput(policy)) return *refused;
  PromptedKeys keys(terminal);
  return Recover(keys, text, policy);
}

// getmnem -: the text from standard input, the pass phrase at the prompt.
int TextFromStdin(Policy policy) {
  const Terminal terminal;
  if (!terminal.ok()) return NoTerminal();
  if (const auto refused = RefuseUnwritableOutput(policy)) return *refused;
  utils::Secret text;
  if (const auto failed = ReadTextFromStdin(&terminal, text)) return *failed;
  PromptedKeys keys(terminal);
  return Recover(keys, text.view(), policy);
}

// getmnem --stdin: the pass phrase on the first line, the text after it.
int AllFromStdin(Policy policy) {
  if (isatty(STDIN_FILENO) == 1) {
    // Typed there, the pass phrase would show on the screen.
    LogError("", "--stdin reads from a pipe or a file, not a terminal; there, use getmnem - or getmnem TEXT");
    return kExitUsage;
  }
  auto input = ReadAll(STDIN_FILENO);
  if (!input) return InputFailed(input.error(), Wanted::kPassPhrase, "standard input");
  const auto [pass_phrase, text] = SplitFirstLine(input->view());
  utils::Secret key = utils::HashMD5(pass_phrase);
  utils::Secret kept(pass_phrase.size());  // for the search of its slips
  kept.append(pass_phrase);
  utils::ForgetSpilledSecrets();
  if (text.find_first_not_of("\r\n") == std::string_view::npos) {
    LogError("reading the encrypted text", "none after the pass phrase line");
    return kExitUsage;
  }
  if (LooksSwapped(pass_phrase, text)) {
    // Never quoted: one of the two lines is the pass phrase.
    LogError("reading the encrypted text",
             "the first line looks like an encrypted text and what follows it does not; --stdin takes the pass "
             "phrase on the first line, then the text");
    return kExitUsage;
  }
  GivenKey keys(std::move(key), std::move(kept), PassSource::kLine);
  return Recover(keys, text, policy);
}

// getmnem --pass-file=FILE: the pass phrase on FILE's first line, the text
// on standard input.
int PassFromFile(const char* path, Policy policy) {
  if (const auto refused = RefuseUnwritableOutput(policy)) return *refused;
  auto pass_phrase = PassPhraseFromFile(path);
  if (!pass_phrase) return pass_phrase.error();
  utils::Secret key = utils::HashMD5(pass_phrase->view());
  utils::ForgetSpilledSecrets();

  std::optional<Terminal> terminal;
  if (isatty(STDIN_FILENO) == 1) terminal.emplace();
  utils::Secret text;
  if (const auto failed = ReadTextFromStdin(terminal ? &*terminal : nullptr, text)) return *failed;
  GivenKey keys(std::move(key), std::move(*pass_phrase), PassSource::kFile);
  return Recover(keys, text.view(), policy);
}

}  // namespace getmnem

/*
 * Maps each reason an input could not be had to one logged error and an exit status. The error is
 * worded by what was wanted. Problems with what the operator gave return kExitUsage, while
 * failures of the terminal itself return kExitFailure.
 */
#include "cmd/getmnem/forms/failures.h"

#include <cstring>
#include <string>

#include "cmd/getmnem/io/output.h"
#include "cmd/getmnem/io/status.h"

namespace getmnem {
namespace {

std::string_view Reading(Wanted wanted) {
  // Anything but the pass phrase is called the encrypted text.
  return wanted == Wanted::kPassPhrase ? "reading the pass phrase" : "reading the encrypted text";
}

}  // namespace

int InputFailed(const InputError& error, Wanted wanted, std::string_view source) {
  const std::string from(source);
  switch (error.kind) {
    // An empty source is an error here. PassPhraseFromFile takes an empty file as the empty pass
    // phrase, so it handles kEmpty before calling.
    case InputError::kEmpty:
      LogError(Reading(wanted), from + " is empty");
      break;
    case InputError::kTooLarge:
      LogError(Reading(wanted), from + " holds more than " + std::to_string(kInputLimit) + " bytes (1 MiB)");
      break;
    case InputError::kReadFailed:
      LogError(Reading(wanted), from + ": " + std::strerror(error.error));
      break;
    // Refused because the pass phrase would show on the screen as it is typed.
    case InputError::kTerminal:
      LogError(Reading(wanted),
               from + " is a terminal, which would show the pass phrase as it is typed; use getmnem - or getmnem TEXT");
      break;
    case InputError::kOwnOutput:
      LogError(Reading(wanted),
               from + " is the pipe that standard output writes to, so nothing but this process could write it");
      break;
  }
  return kExitUsage;
}

int PromptFailed(PromptError error, Wanted wanted) {
  switch (error.kind) {
    case PromptError::kEndOfFile:
      LogError(Reading(wanted), "end of file at the prompt");
      break;
    case PromptError::kNoText:
      LogError(Reading(wanted), "the prompt ended before any text");
      break;
    case PromptError::kTooLong:
      LogError(Reading(wanted), "a terminal keeps at most " + std::to_string(kTerminalLineLimit) +
                                    " characters of a line, so one that long may have been cut; give it with "
                                    "--pass-file=FILE or --stdin instead");
      break;
    case PromptError::kTooLarge:
      LogError(Reading(wanted), "the text typed holds more than " + std::to_string(kInputLimit) + " bytes (1 MiB)");
      break;
    // The terminal failed, not the operator: no misuse.
    case PromptError::kReadFailed:
    // kResized shares the message of a failed read; when error.error is 0, no errno text is added.
    case PromptError::kResized:
      LogError(Reading(wanted), error.error != 0 ? "the terminal could not be read: " + std::string(std::strerror(error.error))
                                                 : std::string("the terminal could not be read"));
      return kExitFailure;
    case PromptError::kHangUp:
      LogError(Reading(wanted), "the terminal went away (it hung up) before a line was given");
      return kExitFailure;
    case PromptError::kInterrupted:
      LogError(Reading(wanted), "a signal ended the prompt");
      return kExitFailure;
  }
  // Reached by the cases that break out of the switch, each one an input problem of the
  // operator's.
  return kExitUsage;
}

}  // namespace getmnem

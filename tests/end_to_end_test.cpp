// The forms that need no terminal, end to end, as data: each case is the
// arguments, standard input and pass file of one run, and the standard
// output, status and messages it must give. One runner reads them all.
//
// Known answers come from tests/fixtures/ (encrypted by python3
// `cryptography`); CFB decrypts a cut text to a prefix of the plaintext the
// independent tool encrypted, so a cut's expected output is such a prefix.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <csignal>
#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/command.h"
#include "tests/fixtures/cases.h"

namespace testing_support {
namespace {

// In a case's arguments, the option naming its pass file; in its messages,
// that file's path.
constexpr std::string_view kPassFileOption = "@PASS_FILE@";
constexpr std::string_view kPassFilePath = "@PASS_FILE_PATH@";

// What standard error may hold besides the dated messages.
enum class Usage : std::uint8_t {
  kNone,     // nothing
  kFollows,  // the usage text, after the messages
  kAny,      // undated lines are not looked at
};

struct Case {
  std::string name{};  // letters and digits: the test's name
  std::vector<std::string> args{};
  std::string input{};
  std::optional<std::string> pass_file{};
  std::optional<std::string> out{};  // exactly, when given
  int status = 0;
  // The dated messages, exactly and in order; "..." in one stands for any
  // characters.
  std::vector<std::string> messages{};
  Usage usage = Usage::kNone;
  Stdout out_mode = Stdout::kPipe;
  int signal = 0;  // the signal that must end it, if any
  std::vector<std::string> never_said{};  // no message may hold any of these
};

// A case is named by its name in test listings.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// Whether `message` is `pattern`, where "..." matches any characters.
bool Matches(std::string_view message, std::string_view pattern) {
  constexpr std::string_view kAnything = "...";
  const std::size_t first = pattern.find(kAnything);
  if (first == std::string_view::npos) return message == pattern;
  if (!message.starts_with(pattern.substr(0, first))) return false;
  message.remove_prefix(first);
  pattern.remove_prefix(first + kAnything.size());
  for (;;) {
    const std::size_t next = pattern.find(kAnything);
    const std::string_view piece = pattern.substr(0, next);
    if (next == std::string_view::npos) return message.size() >= piece.size() && message.ends_with(piece);
    const std::size_t at = message.find(piece);
    if (at == std::string_view::npos) return false;
    message.remove_prefix(at + piece.size());
    pattern.remove_prefix(next + kAnything.size());
  }
}

std::string Replaced(std::string text, std::string_view token, std::string_view with) {
  for (std::size_t at = text.find(token); at != std::string::npos; at = text.find(token, at + with.size())) {
    text.replace(at, token.size(), with);
  }
  return text;
}

std::string S(std::string_view s) { return std::string(s); }
std::string Line(std::string_view mnemonic) { return std::string(mnemonic) + "\n"; }

const std::string kTooShort = "Error decrypting mnemonic ciphertext too short";
const std::string kNoTerminal =
    "Error: no terminal to ask the pass phrase on; give it in a file with --pass-file=FILE, or with --stdin";
const std::string kNotWhole = "Warning: the mnemonic is not a whole BIP-39 phrase...";
const std::string kOneArgumentIgnored =
    "Warning: 1 argument past the second ignored; a text the shell split at a space loses part of the mnemonic";
// The warning of a text whose last group of four starts at `character`.
std::string CutInsideAGroup(std::size_t character) {
  return "Warning: the encrypted text ends inside a group of four characters (from character " +
         std::to_string(character) + "): it looks cut there, and the mnemonic is cut short";
}
const std::string kEmptyPassFile =
    "Warning: the pass phrase file '@PASS_FILE_PATH@' is empty, so the empty pass phrase was used";
const std::string kHint =
    "Two arguments are a pass phrase and a text: to read the pass phrase from a file, write --pass-file=";

// The plaintext of the largest argument Linux passes.
std::string LargestPlaintext() {
  std::string plain;
  for (std::size_t i = 0; i < 98285; ++i) plain.push_back(static_cast<char>(i * 7 % 251));
  return plain;
}

// Two arguments: the output and status stored scripts rely on.
void AddTwoArgumentCases(std::vector<Case>& cases) {
  // Every fixture comes out byte for byte; a result that is not text, and
  // words of a list that are no whole phrase, are said, the status kept.
  struct Printed {
    const Fixture& fixture;
    std::vector<std::string> messages;
  };
  for (const Printed& p : {Printed{kTypical, {}}, Printed{kBinary, {S(kNotTextWarning)}}, Printed{kEmpty, {}},
                           Printed{kDash, {}}, Printed{kEmptyPassPhrase, {}}, Printed{kMultiByte, {}},
                           Printed{kTwentyFour, {}}, Printed{kEightJapaneseWords, {kNotWhole}},
                           Printed{kTwentyFourUnchecked, {kNotWhole}}, Printed{kElectrum, {}}, Printed{kTabs, {}},
                           Printed{kPassFileSpaced, {}}, Printed{kTwoByte, {}}}) {
    const Fixture& f = p.fixture;
    cases.push_back({"Prints_" + Replaced(S(f.name), "-", "_"), {S(f.pass_phrase), S(f.text)}, "", std::nullopt,
                     Line(f.mnemonic), 0, p.messages});
  }
  const std::string dir = GETMNEM_EXAMPLES_DIR;
  cases.push_back({"TheDemoSample", {ReadFile(dir + "/pass-phrase.txt"), ReadFile(dir + "/mnemonic.enc")}, "",
                   std::nullopt, ReadFile(dir + "/mnemonic.txt") + "\n"});
  // 131,071 characters, line breaks included: the largest argument.
  cases.push_back({"TheLargestPossibleArgument",
                   {"largest argument", ReadFile(std::string(GETMNEM_FIXTURES_DIR) + "/largest-argument.enc")}, "",
                   std::nullopt, LargestPlaintext() + "\n", 0, {S(kNotTextWarning)}});
  // A text the shell split at a space: the first two count.
  const std::vector<std::string> typical = {S(kTypical.pass_phrase), S(kTypical.text)};
  auto with = [&](std::vector<std::string> extra) {
    std::vector<std::string> args = typical;
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  };
  cases.push_back({"OneArgumentPastTheSecond", with({"extra"}), "", std::nullopt, Line(kTypical.mnemonic), 0,
                   {kOneArgumentIgnored}});
  cases.push_back({"TwoArgumentsPastTheSecond", with({"extra", ""}), "", std::nullopt, Line(kTypical.mnemonic), 0,
                   {"Warning: 2 arguments past the second ignored; a text the shell split at a space loses part of "
                    "the mnemonic"}});
  cases.push_back({"AWrongPassPhraseGivesOtherBytesOfTheSameLength",
                   {"Correct horse battery staple", S(kTypical.text)}, "", std::nullopt,
                   Line(kTypicalUnderWrongCase), 0, {S(kNotTextWarning)}});
  for (const auto& [name, text] : {std::pair{"AnEmptyText", ""}, std::pair{"FifteenBytes", "AAECAwQFBgcICQoLDA0O"}}) {
    cases.push_back({std::string("TooShort_") + name, {"pass phrase", text}, "", std::nullopt, "\n", 1, {kTooShort}});
  }
  // Cut before 16 bytes: the warning comes first and says where to look.
  cases.push_back({"ACutLeavesTooFewBytes", {S(kTypical.pass_phrase), S(kTypical.text).insert(8, " ")}, "",
                   std::nullopt, "\n", 1,
                   {"Warning: encrypted text malformed at character 9 (' '): the mnemonic is cut short there",
                    kTooShort}});
  // "--pass-file FILE", with a space, is a pass phrase and a text; where
  // they give no mnemonic, a line says what was meant, and only there.
  cases.push_back({"PassFileWithASpace_TooShort", {"--pass-file", "pass"}, "", std::nullopt, "\n", 1,
                   {kTooShort, kHint + "pass"}});
  cases.push_back({"PassFileWithASpace_NotText", {"--pass-file", S(kTypical.text)}, "", std::nullopt, std::nullopt, 0,
                   {S(kNotTextWarning), kHint + "..."}});
  cases.push_back({"PassFileWithASpace_AMnemonic", {"--pass-file", S(kPassFileSpaced.text)}, "", std::nullopt,
                   Line(kPassFileSpaced.mnemonic)});
  cases.push_back({"PassFileWithASpace_AFileName", {"--pass-file", "pass.txt"}, "", std::nullopt, "\n", 1,
                   {"Warning: encrypted text malformed at character 5 ('.'): the mnemonic is cut short there", kTooShort,
                    kHint + "pass.txt"}});
  // A form word after "--check" and one more argument is a text: each is
  // too short, so "--check WORD" never was a working two-argument run.
  struct FormWord {
    std::string name;
    std::string word;
    std::vector<std::string> messages;
  };
  for (const FormWord& w : {FormWord{"Dash", "-", {CutInsideAGroup(1), kTooShort}},
                            FormWord{"Stdin", "--stdin", {CutInsideAGroup(5), kTooShort}},
                            FormWord{"LongPassFile", "--pass-file=" + std::string(200, 'A'),
                                     {"Warning: the encrypted text is complete at its padding (character 12): the rest "
                                      "of the text (200 characters) was ignored",
                                      kTooShort}},
                            FormWord{"PassFile", "--pass-file=", {kTooShort}}}) {
    cases.push_back({"AFormWordIsNoText_" + w.name, {"any pass phrase", w.word}, "", std::nullopt, "\n", 1, w.messages});
  }
  cases.push_back({"CheckWithTwoMoreArgumentsIsAPassPhraseAndAText", {"--check", "-", "extra"}, "", std::nullopt, "\n",
                   1, {kOneArgumentIgnored, CutInsideAGroup(1), kTooShort}});
}

// A damaged text in the two-argument form: the mnemonic cut short at the
// first bad group, the first warning naming the character to blame or what
// follows the text.
void AddMalformedTextCases(std::vector<Case>& cases) {
  const std::string text(kTypical.text);
  const std::string mnemonic(kTypical.mnemonic);
  auto with = [&](std::size_t at, std::string_view what, std::size_t replaced) {
    return text.substr(0, at) + std::string(what) + text.substr(at + replaced);
  };
  const std::string malformed = "Warning: encrypted text malformed ";
  const std::string cut = ": the mnemonic is cut short there";
  const std::string standard =
      "; the text seems to use the standard base64 alphabet, where stored texts use '-' and '_'";
  struct Row {
    std::string name;
    std::string text;
    std::string warning;  // empty: none
    std::size_t kept;     // bytes of the mnemonic written
    bool not_whole = false;  // the phrase check's warning follows
  };
  const Row rows[] = {
      {"ASpaceBetweenGroups", with(60, " ", 0), malformed + "at character 61 (' ')" + cut, 29},
      {"ATabInsideAGroup", with(61, "\t", 0), malformed + "at character 62 ('\\x09')" + cut, 29},
      {"ADelInsideAGroup", with(61, "\x7f", 0), malformed + "at character 62 ('\\x7F')" + cut, 29},
      // Words of the list, cut: the phrase check says so too.
      {"TheStandardAlphabetsPlus", with(40, "+", 1), malformed + "at character 41 ('+')" + cut + standard, 14, true},
      {"TheStandardAlphabetsSlash", with(41, "/", 1), malformed + "at character 42 ('/')" + cut + standard, 14, true},
      {"AnEqualsSignMidway", with(50, "=", 1), malformed + "at character 51 ('=')" + cut, 20, true},
      {"LineBreaksAreCounted", with(60, "\r\n ", 0), malformed + "at character 63 (' ')" + cut, 29},
      {"TheLastCharacterLost", text.substr(0, text.size() - 1),
       "Warning: the encrypted text ends inside a group of four characters (from character 125): it looks cut "
       "there, and the mnemonic is cut short",
       77},
      {"JunkAfterATextWithoutPadding", text.substr(0, 124) + " !",
       malformed + "at character 125 (' '): the rest of the text was ignored", 77},
      {"BlanksAfterATextWithoutPadding", text.substr(0, 124) + " \t\r\n", "", 77},
      // Two characters of a last group, then blanks: those two are data lost.
      {"ALastGroupCutToTwoCharactersThenBlanks", text.substr(0, 122) + "  ", malformed + "at character 123 (' ')" + cut,
       74},
      {"BlanksAfterPadding", text + " \t\r\n", "", mnemonic.size()},
      {"WellFormed", text, "", mnemonic.size()},
      {"DataAfterPadding", text + "!trailing junk",
       "Warning: the encrypted text is complete at its padding (character 128): the rest of the text (14 characters) "
       "was ignored",
       mnemonic.size()},
  };
  for (const Row& row : rows) {
    Case c{"Malformed_" + row.name, {S(kTypical.pass_phrase), row.text}};
    c.out = mnemonic.substr(0, row.kept) + "\n";
    if (!row.warning.empty()) c.messages = {row.warning};
    if (row.not_whole) c.messages.push_back(kNotWhole);
    cases.push_back(c);
  }
}

// --stdin and --pass-file=: where the pass phrase and the text come from,
// and the limits of each.
void AddChannelCases(std::vector<Case>& cases) {
  const std::string pass(kTypical.pass_phrase);
  const std::string text(kTypical.text);
  const std::string mnemonic = Line(kTypical.mnemonic);
  // The two lines swapped: said so, and no character of either quoted.
  cases.push_back({"StdinLinesSwapped", {"--stdin"}, text + "\n" + pass + "\n", std::nullopt, "", 2,
                   {"Error reading the encrypted text: the first line looks like an encrypted text and what follows it "
                    "does not; --stdin takes the pass phrase on the first line, then the text"}});
  const std::string empty_pass_mnemonic = Line(kEmptyPassPhrase.mnemonic);
  const std::string wrapped = Wrap(text, 76, "\r\n");
  const std::string one_mib = [&] {
    std::string in = pass + "\n" + text + "\n";
    return in + std::string((std::size_t{1} << 20) - in.size(), 'x');
  }();
  const std::string over = pass + "\n" + text + "\n" + std::string(std::size_t{1} << 20, 'x');
  const std::vector<Case> stdin_cases = {
      {"Stdin_OneLineEach", {"--stdin"}, pass + "\n" + text + "\n", std::nullopt, mnemonic},
      {"Stdin_NoFinalLineFeed", {"--stdin"}, pass + "\n" + text, std::nullopt, mnemonic},
      {"Stdin_WrappedAt76ColumnsCRLF", {"--stdin"}, pass + "\r\n" + wrapped, std::nullopt, mnemonic},
      {"Stdin_WrappedNoFinalLineFeed", {"--stdin"}, pass + "\n" + wrapped.substr(0, text.size() + 2), std::nullopt,
       mnemonic},
      {"Stdin_TheEmptyPassPhrase", {"--stdin"}, "\n" + S(kEmptyPassPhrase.text), std::nullopt, empty_pass_mnemonic},
      // Anything after a padded group is ignored, with a warning: exactly
      // 1 MiB is allowed.
      {"Stdin_Exactly1MiB", {"--stdin"}, one_mib, std::nullopt, mnemonic, 0,
       {"Warning: the encrypted text is complete at its padding ...: the rest of the text (1048419 characters) was "
        "ignored"}},
      {"Stdin_Empty", {"--stdin"}, "", std::nullopt, "", 2, {"Error reading the pass phrase: standard input is empty"}},
      {"Stdin_1MiBAndOneByte", {"--stdin"}, over.substr(0, (std::size_t{1} << 20) + 1), std::nullopt, "", 2,
       {"Error reading the pass phrase: standard input holds more than 1048576 bytes (1 MiB)"}},
      {"Stdin_Over1MiB", {"--stdin"}, over, std::nullopt, "", 2,
       {"Error reading the pass phrase: standard input holds more than 1048576 bytes (1 MiB)"}},
      {"Stdin_NoText", {"--stdin"}, "pass phrase\n", std::nullopt, "", 2,
       {"Error reading the encrypted text: none after the pass phrase line"}},
      {"Stdin_OnlyLineBreaksAfterThePassPhrase", {"--stdin"}, "pass phrase\n\r\n\n", std::nullopt, "", 2,
       {"Error reading the encrypted text: none after the pass phrase line"}},
      {"Stdin_ATextTooShort", {"--stdin"}, "pass phrase\nAAAA\n", std::nullopt, "\n", 1, {kTooShort}},
  };
  cases.insert(cases.end(), stdin_cases.begin(), stdin_cases.end());

  const std::vector<Case> file_cases = {
      {"PassFile_NoFinalLineFeed", {S(kPassFileOption)}, text, pass, mnemonic},
      {"PassFile_LF", {S(kPassFileOption)}, text + "\n", pass + "\n", mnemonic},
      {"PassFile_CRLFThenMoreLines", {S(kPassFileOption)}, Wrap(text, 64, "\r\n"), pass + "\r\nnot read\n", mnemonic},
      {"PassFile_EmptyIsTheEmptyPassPhrase", {S(kPassFileOption)}, S(kEmptyPassPhrase.text), "",
       empty_pass_mnemonic, 0, {kEmptyPassFile}},
      {"PassFile_Missing", {"--pass-file=/nonexistent/getmnem-no-such-file"}, text, std::nullopt, "", 2,
       {"Error reading the pass phrase: file '/nonexistent/getmnem-no-such-file': No such file or directory"}},
      {"PassFile_AnEmptyPath", {"--pass-file="}, text, std::nullopt, "", 2,
       {"Error reading the pass phrase: file '': No such file or directory"}},
      {"PassFile_Over1MiB", {S(kPassFileOption)}, text, std::string((std::size_t{1} << 20) + 1, 'p'), "", 2,
       {"Error reading the pass phrase: file '@PASS_FILE_PATH@' holds more than 1048576 bytes (1 MiB)"}},
      {"PassFile_StandardInputEmpty", {S(kPassFileOption)}, "", pass, "", 2,
       {"Error reading the encrypted text: standard input is empty"}, Usage::kAny},
  };
  cases.insert(cases.end(), file_cases.begin(), file_cases.end());
}

// The status each form gives for what a wrong pass phrase or a damaged
// text produces. The two-argument form keeps 0 for stored scripts; the
// others say 1 whenever what was written is not the whole mnemonic, and 0
// when only junk after a complete text was dropped. Into a pipe the bytes
// are written in every case.
void AddStatusCases(std::vector<Case>& cases) {
  const std::string text(kTypical.text);
  const std::string cut_warning =
      "Warning: the encrypted text ends inside a group of four characters (from character 125): it looks cut "
      "there, and the mnemonic is cut short";
  // A text cut at a multiple of four characters decodes cleanly: only the
  // phrase can tell. 108 characters give 81 bytes: 65 of the phrase, ten
  // words and the first letter of the eleventh.
  struct Row {
    std::string name;
    std::string pass_phrase;
    std::string text;
    std::string out;
    std::vector<std::string> messages;
    int arguments_status;
    int script_status;
  };
  const Row rows[] = {
      // One slip from the right pass phrase: the other forms name the slip
      // (never a character), and write what the given one opens.
      {"AWrongPassPhrase", "Correct horse battery staple", text, S(kTypicalUnderWrongCase),
       {"Warning: a pass phrase with its 1st character changed opens the record; check the pass phrase",
        S(kNotTextWarning)},
       0, 3},
      // Three characters lost: the final group is one character, a cut.
      {"CutShort", S(kTypical.pass_phrase), text.substr(0, text.size() - 3), S(kTypical.mnemonic.substr(0, 77)),
       {cut_warning}, 0, 1},
      {"JunkAfterACompleteText", "", S(kEmptyPassPhrase.text) + " !", S(kEmptyPassPhrase.mnemonic),
       {"Warning: encrypted text malformed at character 65 (' '): the rest of the text was ignored"}, 0, 0},
      {"BlanksAfterACompleteText", "", S(kEmptyPassPhrase.text) + " \t\r\n", S(kEmptyPassPhrase.mnemonic), {}, 0, 0},
      {"AWholePhrase", S(kTwentyFour.pass_phrase), S(kTwentyFour.text), S(kTwentyFour.mnemonic), {}, 0, 0},
      {"APhraseCutAtAMultipleOfFourCharacters", S(kTwentyFour.pass_phrase), S(kTwentyFour.text.substr(0, 108)),
       S(kTwentyFour.mnemonic.substr(0, 65)),
       {"Warning: the mnemonic is not a whole BIP-39 phrase of the English list: word 11 is in no list; the text may "
        "be cut there; 11 words, where a phrase has 12, 15, 18, 21 or 24; the text may be cut"},
       0, 1},
      {"APhraseWhoseChecksumDoesNotMatch", S(kTwentyFourUnchecked.pass_phrase), S(kTwentyFourUnchecked.text),
       S(kTwentyFourUnchecked.mnemonic),
       {"Warning: the mnemonic is not a whole BIP-39 phrase of the English list: its checksum does not match; the "
        "phrase or the text is damaged"},
       0, 1},
      {"Whole", S(kTypical.pass_phrase), text, S(kTypical.mnemonic), {}, 0, 0},
  };
  for (const Row& row : rows) {
    // The two-argument form seeks no slip of the pass phrase.
    std::vector<std::string> arguments_messages;
    for (const std::string& m : row.messages) {
      if (!m.starts_with("Warning: a pass phrase ")) arguments_messages.push_back(m);
    }
    cases.push_back({"Status_" + row.name + "_TwoArguments", {row.pass_phrase, row.text}, "", std::nullopt,
                     row.out + "\n", row.arguments_status, arguments_messages});
    cases.push_back({"Status_" + row.name + "_Stdin", {"--stdin"}, row.pass_phrase + "\n" + row.text, std::nullopt,
                     row.out + "\n", row.script_status, row.messages});
    Case file{"Status_" + row.name + "_PassFile", {S(kPassFileOption)}, row.text, row.pass_phrase, row.out + "\n",
              row.script_status, row.messages};
    if (row.pass_phrase.empty()) file.messages.insert(file.messages.begin(), kEmptyPassFile);
    cases.push_back(file);
  }
  // A text whose padding was left off: its final group of three gives its
  // two bytes in every form but the two-argument one, which reads the
  // stored format as it stands (and keeps its status).
  const std::string unpadded = text.substr(0, text.size() - 1);
  cases.push_back({"Unpadded_TwoArguments", {S(kTypical.pass_phrase), unpadded}, "", std::nullopt,
                   S(kTypical.mnemonic.substr(0, 77)) + "\n", 0, {cut_warning}});
  cases.push_back({"Unpadded_Stdin", {"--stdin"}, S(kTypical.pass_phrase) + "\n" + unpadded, std::nullopt,
                   S(kTypical.mnemonic) + "\n", 0, {}});
  cases.push_back({"Unpadded_PassFile", {S(kPassFileOption)}, unpadded, S(kTypical.pass_phrase),
                   S(kTypical.mnemonic) + "\n", 0, {}});
  // A cut inside a multi-byte character: the bytes go into the pipe as they
  // were decrypted, incomplete character and all. The last group dropped,
  // the plaintext ends inside a character.
  const std::string multibyte(kMultiByte.text);
  const std::string cut = multibyte.substr(0, multibyte.size() - 4) + "A";
  const std::size_t kept = ((multibyte.size() - 4) / 4 * 3) - 16;
  cases.push_back({"ACutInsideACharacterKeepsItsBytesInAPipe", {"--stdin"}, S(kMultiByte.pass_phrase) + "\n" + cut,
                   std::nullopt, S(kMultiByte.mnemonic.substr(0, kept)) + "\n", 1,
                   {"Warning: the encrypted text ends inside a group of four characters (from character " +
                        std::to_string(cut.size()) + "): it looks cut there, and the mnemonic is cut short",
                    "Warning: the mnemonic is not a whole BIP-39 phrase of the Japanese list: word 12 is in no list; "
                    "the text may be cut there"}});
  // Where the mnemonic cannot go.
  for (const auto& [name, mode, error] : {std::tuple{"DevFull", Stdout::kDevFull, ENOSPC},
                                          std::tuple{"Closed", Stdout::kClosed, EBADF}}) {
    Case c{std::string("AMnemonicThatCannotBeWritten_") + name, {S(kTypical.pass_phrase), S(kTypical.text)}};
    c.status = 1;
    c.out_mode = mode;
    c.messages = {std::string("Error writing mnemonic: ") + std::strerror(error)};
    cases.push_back(c);
  }
  Case broken{"AClosedPipeEndsTheProcessWithSIGPIPE", {S(kTypical.pass_phrase), S(kTypical.text)}};
  broken.out_mode = Stdout::kBrokenPipe;
  broken.signal = SIGPIPE;
  cases.push_back(broken);
}

// Options and misuse: status 2, saying only why; nothing decrypted,
// nothing written.
void AddOptionCases(std::vector<Case>& cases) {
  for (const std::string flag : {"-h", "--help"}) {
    Case c{"Help_" + Replaced(Replaced(flag, "-", ""), "h", "H"), {flag}};
    c.out = "usage: getmnem PASS_PHRASE ENCRYPTED_MNEMONIC\n...";
    cases.push_back(c);
  }
  cases.push_back({"Version", {"--version"}, "", std::nullopt, "getmnem " GETMNEM_VERSION "\n"});
  for (const std::string flag : {"--help", "--version"}) {
    Case c{"AFailedWriteOf_" + Replaced(flag, "-", ""), {flag}};
    c.status = 1;
    c.out_mode = Stdout::kDevFull;
    c.messages = {"Error writing output: No space left on device"};
    cases.push_back(c);
  }
  cases.push_back({"NoArgument", {}, "", std::nullopt, "", 2, {}, Usage::kFollows});
  // A single argument that starts with '-' and cannot decode to an IV is a
  // mistyped option; a control byte in it is never written raw.
  struct Unknown {
    std::string name;
    std::vector<std::string> args;
    std::string shown;  // as the message quotes it
  };
  for (const Unknown& u : {Unknown{"V", {"-V"}, "-V"}, Unknown{"Verison", {"--verison"}, "--verison"},
                           Unknown{"SingleDashHelp", {"-help"}, "-help"},
                           Unknown{"StdinWithAValue", {"--stdin=x"}, "--stdin=x"},
                           Unknown{"AnEscapeSequence", {"-\x1b[2J"}, "-\\x1B[2J"},
                           Unknown{"AfterCheck", {"--check", "--stdn"}, "--stdn"}}) {
    cases.push_back({"UnknownOption_" + u.name, u.args, "", std::nullopt, "", 2,
                     {"Error: unknown option '" + u.shown + "' (see getmnem --help)"}, Usage::kAny});
  }
  // The forms that ask on the terminal, run without one (the runner
  // detaches the child from it), say so and never wait on a pipe.
  const std::string text(kTypical.text);
  for (const auto& [name, args] : {std::pair{"ATextArgument", std::vector<std::string>{text}},
                                   std::pair{"Dash", std::vector<std::string>{"-"}},
                                   std::pair{"CheckAText", std::vector<std::string>{"--check", text}},
                                   std::pair{"CheckAFileName", std::vector<std::string>{"--check", "record.enc"}}}) {
    cases.push_back({std::string("NoTerminal_") + name, args, text + "\n", std::nullopt, "", 2, {kNoTerminal},
                     Usage::kFollows});
  }
  // 16 bytes exactly: a text, though it starts with '-', not an option.
  cases.push_back({"NoTerminal_ASixteenByteTextThatStartsWithADash", {"-AAAAAAAAAAAAAAAAAAAAA=="}, "", std::nullopt, "",
                   2, {kNoTerminal}, Usage::kAny});
}

// --check through each script channel: nothing on standard output, one
// verdict line last, and the status a script can act on.
void AddCheckCases(std::vector<Case>& cases) {
  struct Row {
    std::string name;
    std::string pass_phrase;
    std::string text;
    std::vector<std::string> messages;  // the verdict last
    int status;
  };
  const Row rows[] = {
      {"AWholePhrase", S(kTwentyFour.pass_phrase), S(kTwentyFour.text),
       {"Check: the pass phrase opens the record: a whole BIP-39 phrase of 24 English words"}, 0},
      {"AnElectrumSeed", S(kElectrum.pass_phrase), S(kElectrum.text),
       {"Check: the pass phrase opens the record: an Electrum seed of 12 words, or a damaged BIP-39 phrase"}, 0},
      {"APlainText", S(kTypical.pass_phrase), S(kTypical.text),
       {"Check: the pass phrase opens the record: a text of 79 bytes; it is no BIP-39 or Electrum phrase, so "
        "whether it is whole cannot be told"},
       0},
      // Its bytes are counted, CR LF as two.
      {"APlainTextWithCRLF", S(kCRLFText.pass_phrase), S(kCRLFText.text),
       {"Check: the pass phrase opens the record: a text of 25 bytes; it is no BIP-39 or Electrum phrase, so "
        "whether it is whole cannot be told"},
       0},
      {"AWrongPassPhrase", "Correct horse battery staple", S(kTypical.text),
       {"Warning: a pass phrase with its 1st character changed opens the record; check the pass phrase",
        "Check failed: the pass phrase does not open the record: no part of what it gives is text, as a wrong pass "
        "phrase gives"},
       3},
      // Two slips from it: nothing is named.
      {"AWrongerPassPhrase", "Correct horse batery staple", S(kTypical.text),
       {"Check failed: the pass phrase does not open the record: no part of what it gives is text, as a wrong pass "
        "phrase gives"},
       3},
      {"ATextCutInsideAGroup", S(kTwentyFour.pass_phrase), S(kTwentyFour.text.substr(0, 101)),
       {CutInsideAGroup(101),
        "Warning: the mnemonic is not a whole BIP-39 phrase of the English list: 9 words, where a phrase has 12, 15, "
        "18, 21 or 24; the text may be cut",
        "Check failed: the pass phrase opens the record, but it is cut: the mnemonic it gives is not whole"},
       1},
      {"APhraseThatIsNotWhole", S(kTwentyFourUnchecked.pass_phrase), S(kTwentyFourUnchecked.text),
       {kNotWhole,
        "Check failed: the pass phrase opens the record, but the mnemonic is not a whole BIP-39 phrase: its checksum "
        "does not match; the phrase or the text is damaged"},
       1},
      {"TooShort", S(kTwentyFour.pass_phrase), "AAAA", {kTooShort, "Check failed: the text is too short to hold a mnemonic"},
       1},
  };
  // Nothing of the mnemonic's content in any line.
  const std::vector<std::string> content = {S(kTwentyFour.mnemonic.substr(0, 12)), S(kTypical.mnemonic.substr(0, 12))};
  for (const Row& row : rows) {
    Case stdin_form{"Check_" + row.name + "_Stdin", {"--check", "--stdin"}, row.pass_phrase + "\n" + row.text,
                    std::nullopt, "", row.status, row.messages};
    Case pass_file{"Check_" + row.name + "_PassFile", {"--check", S(kPassFileOption)}, row.text, row.pass_phrase, "",
                   row.status, row.messages};
    // Standard output closed is no error: nothing is written to it.
    Case closed = pass_file;
    closed.name += "StdoutClosed";
    closed.out.reset();
    closed.out_mode = Stdout::kClosed;
    for (Case* c : {&stdin_form, &pass_file, &closed}) {
      c->never_said = content;
      cases.push_back(*c);
    }
  }
}

std::vector<Case> AllCases() {
  std::vector<Case> cases;
  AddTwoArgumentCases(cases);
  AddMalformedTextCases(cases);
  AddChannelCases(cases);
  AddStatusCases(cases);
  AddOptionCases(cases);
  AddCheckCases(cases);
  return cases;
}

class EndToEnd : public ::testing::TestWithParam<Case> {};

TEST_P(EndToEnd, GivesWhatItMust) {
  const Case& c = GetParam();
  std::optional<PassFile> file;
  if (c.pass_file) file.emplace(*c.pass_file);
  std::vector<std::string> argv = {GETMNEM_BINARY};
  for (const std::string& arg : c.args) argv.push_back(file ? Replaced(arg, kPassFileOption, file->Option()) : arg);
  const Result r = testing_support::Run(argv, kEnv, c.out_mode, c.input);

  EXPECT_EQ(r.signal, c.signal) << r.err;
  if (c.signal == 0) {
    EXPECT_EQ(r.exit_status, c.status) << r.err;
  }
  if (c.out) {
    EXPECT_TRUE(Matches(r.out, *c.out)) << "standard output: " << r.out.substr(0, 200);
  }
  std::vector<std::string> dated;
  std::vector<std::string> undated;
  bool dated_after_undated = false;
  for (std::string& m : Messages(r.err)) {
    constexpr std::string_view kUndated = "not a log line: ";
    if (m.starts_with(kUndated)) {
      undated.push_back(m.substr(kUndated.size()));
    } else {
      dated_after_undated = dated_after_undated || !undated.empty();
      dated.push_back(std::move(m));
    }
  }
  ASSERT_EQ(dated.size(), c.messages.size()) << r.err;
  for (std::size_t i = 0; i < dated.size(); ++i) {
    const std::string pattern = file ? Replaced(c.messages[i], kPassFilePath, file->Path()) : c.messages[i];
    EXPECT_TRUE(Matches(dated[i], pattern)) << "message " << i + 1 << ": " << dated[i] << "\nwanted: " << pattern;
  }
  for (const std::string& secret : c.never_said) EXPECT_EQ(r.err.find(secret), std::string::npos) << r.err;
  switch (c.usage) {
    case Usage::kNone:
      EXPECT_TRUE(undated.empty()) << r.err;
      break;
    case Usage::kFollows:
      ASSERT_FALSE(undated.empty()) << r.err;
      EXPECT_TRUE(undated.front().starts_with("usage: getmnem")) << r.err;
      EXPECT_FALSE(dated_after_undated) << "the usage is not last: " << r.err;
      break;
    case Usage::kAny:
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, EndToEnd, ::testing::ValuesIn(AllCases()),
                         [](const ::testing::TestParamInfo<Case>& param) { return param.param.name; });

}  // namespace
}  // namespace testing_support

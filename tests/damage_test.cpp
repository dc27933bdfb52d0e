// Records damaged as copies and transfers damage them: the pass phrase is
// blamed only when no part of the result is text, a damaged record says
// where, and the statuses tell the cases apart.
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <tuple>

#include <string>
#include <string_view>
#include <vector>

#include "tests/fixtures/damage.h"
#include "tests/subprocess.h"

namespace {

using testing_support::kDamagedRecords;
using testing_support::kDamagePassPhrase;
using testing_support::Result;
using testing_support::Run;
using testing_support::Stdout;

const std::vector<std::string> kEnv = {"TZ=UTC0", "LC_ALL=C"};

Result WithStdin(std::vector<std::string> args, const testing_support::DamagedRecord& record) {
  args.insert(args.begin(), GETMNEM_BINARY);
  const std::string input = std::string(kDamagePassPhrase) + "\n" + std::string(record.text);
  return Run(args, kEnv, Stdout::kPipe, input);
}

// No two neighbouring words of `mnemonic` stand side by side in `err`: a
// message names positions and counts, never the words.
void ExpectNoWordsOf(std::string_view mnemonic, const std::string& err, std::string_view name) {
  std::vector<std::string_view> words;
  for (std::size_t at = 0; at < mnemonic.size();) {
    const std::size_t end = std::min(mnemonic.find_first_of(" \r\n", at), mnemonic.size());
    if (end > at) words.push_back(mnemonic.substr(at, end - at));
    at = end + 1;
  }
  for (std::size_t i = 0; i + 1 < words.size(); ++i) {
    const std::string pair = std::string(words[i]) + " " + std::string(words[i + 1]);
    EXPECT_EQ(err.find(pair), std::string::npos) << name << ": " << err;
  }
}

// Into a pipe the bytes come out as decrypted; the warning says what is
// wrong; the status says 0 whole, 1 opened but cut or damaged, 3 no part
// of it text.
TEST(Damage, TheStatusAndTheWarningSayWhatHappenedToTheRecord) {
  for (const auto& record : kDamagedRecords) {
    const Result r = WithStdin({"--stdin"}, record);
    EXPECT_EQ(r.exit_status, record.status) << record.name << ": " << r.err;
    EXPECT_TRUE(r.out == std::string(record.output) + "\n") << record.name;
    if (record.warning.empty()) {
      EXPECT_EQ(r.err, "") << record.name;
    } else {
      EXPECT_NE(r.err.find(record.warning), std::string::npos) << record.name << ": " << r.err;
    }
    if (record.status != 3) {
      EXPECT_EQ(r.err.find("wrong pass phrase"), std::string::npos) << record.name << ": " << r.err;
    }
    ExpectNoWordsOf(record.mnemonic, r.err, record.name);
  }
}

// --pass-file= writes what --stdin writes, with its status; and an
// export's line for the record gives the single check's verdict, mended
// or not (but a record no part of which is text, which an export, where
// such records are under other pass phrases, does not search).
TEST(Damage, EveryFormSaysTheSame) {
  const std::string pass_file = testing::TempDir() + "/damage-pass." + std::to_string(getpid());
  {
    std::ofstream(pass_file) << kDamagePassPhrase << "\n";
  }
  for (const auto& record : kDamagedRecords) {
    const Result stdin_form = WithStdin({"--stdin"}, record);
    const Result file = testing_support::Run({GETMNEM_BINARY, "--pass-file=" + pass_file}, kEnv, Stdout::kPipe, record.text);
    EXPECT_EQ(file.exit_status, stdin_form.exit_status) << record.name << ": " << file.err;
    EXPECT_TRUE(file.out == stdin_form.out) << record.name;

    if (record.name == "blanks around the text" || record.text.find('\n') != std::string_view::npos) continue;
    const Result check = WithStdin({"--check", "--stdin"}, record);
    const Result unmended = WithStdin({"--no-mend", "--check", "--stdin"}, record);
    const Result report = testing_support::Run({GETMNEM_BINARY, "--check", "--each-line", "--stdin"}, kEnv, Stdout::kPipe,
                              std::string(kDamagePassPhrase) + "\nx," + std::string(record.text) + "\n");
    const bool searched = record.status != 4 || unmended.exit_status != 3;
    EXPECT_EQ(report.exit_status, searched ? check.exit_status : 3) << record.name << ": " << report.out;
    const Result& alone = searched ? check : unmended;
    const std::string verdict = alone.err.substr(alone.err.rfind("Check"));
    const std::string detail = verdict.substr(verdict.find(": ") + 2, verdict.size() - verdict.find(": ") - 3);
    EXPECT_NE(report.out.find("\t" + detail), std::string::npos) << record.name << ":\n" << report.out << detail;
    // And that verdict is the one the record's truth calls for.
    if (searched) {
      const std::string_view truth = record.check.substr(record.check.find(": ") + 2);
      EXPECT_TRUE(detail.starts_with(truth)) << record.name << ": " << detail << "\nnot " << truth;
    }
  }
}

// The check says first whether the pass phrase opens the record, then what
// is wrong with it, with the same status and nothing on standard output.
TEST(Damage, TheCheckSaysThePassPhraseIsRightWheneverItIs) {
  for (const auto& record : kDamagedRecords) {
    const Result r = WithStdin({"--check", "--stdin"}, record);
    EXPECT_EQ(r.exit_status, record.status) << record.name << ": " << r.err;
    EXPECT_EQ(r.out, "") << record.name;
    const std::size_t line = r.err.rfind(std::string(record.check));
    EXPECT_NE(line, std::string::npos) << record.name << ": " << r.err;
    EXPECT_EQ(r.err.find("Check", line + 1), std::string::npos) << record.name << ": one verdict\n" << r.err;
    ExpectNoWordsOf(record.mnemonic, r.err, record.name);
    // A mend is said once, by the verdict that names it.
    if (record.status == 4) {
      EXPECT_EQ(r.err.find("was mended"), std::string::npos) << record.name << ": said twice\n" << r.err;
    }
  }
}

// The two-argument form writes what it decrypts, read as the stored format
// has it, and keeps status 0 for every result it writes, damaged or not;
// its warnings still say why, and it mends nothing.
TEST(Damage, TheTwoArgumentFormKeepsItsStatus) {
  for (const auto& record : kDamagedRecords) {
    if (record.name == "blanks around the text") continue;  // read as the format says: not a text
    const Result r = testing_support::Run({GETMNEM_BINARY, std::string(kDamagePassPhrase), std::string(record.text)}, kEnv);
    EXPECT_EQ(r.exit_status, 0) << record.name << ": " << r.err;
    EXPECT_TRUE(r.out == std::string(record.stored) + "\n") << record.name;
    EXPECT_EQ(r.err.find("mended"), std::string::npos) << record.name << ": " << r.err;
    if (!record.warning.empty() && record.status != 4 && record.output == record.stored) {
      EXPECT_NE(r.err.find(record.warning), std::string::npos) << record.name << ": " << r.err;
    }
  }
}

// --no-mend: no slip is sought, and the statuses are those of a search
// that finds none (1 for a damaged record the search would have mended, 3
// for one no part of which is text); the bytes are what python3 decrypts.
TEST(Damage, NoMendSeeksNoSlip) {
  for (const auto& record : kDamagedRecords) {
    if (record.status != 4) continue;
    const Result r = WithStdin({"--no-mend", "--stdin"}, record);
    EXPECT_EQ(r.exit_status, r.err.find("not text") != std::string::npos ? 3 : 1) << record.name << ": " << r.err;
    EXPECT_TRUE(r.out == std::string(record.decrypted) + "\n") << record.name;
    EXPECT_EQ(r.err.find("mended"), std::string::npos) << record.name << ": " << r.err;
    // What is wrong is said as without the search, and the bytes are those
    // python3 decrypts.
    bool said = false;
    for (const std::string_view damage : {"garbled", "not a whole", "not text"}) {
      said = said || r.err.find(damage) != std::string::npos;
    }
    EXPECT_TRUE(said) << record.name << ": " << r.err;
    const Result check = WithStdin({"--no-mend", "--check", "--stdin"}, record);
    EXPECT_EQ(check.exit_status, r.exit_status) << record.name << ": " << check.err;
  }
}

// A pass phrase one slip from the right one: every form that is given it
// names the slip (by kind and place, no character of either pass phrase),
// keeps status 3 and writes what the given one opens; --no-mend names none.
TEST(Damage, APassPhraseOneSlipAwayIsNamedInEveryForm) {
  const std::string pass_file = testing::TempDir() + "/slip-pass." + std::to_string(getpid());
  for (const auto& slip : testing_support::kPassSlips) {
    SCOPED_TRACE(slip.name);
    std::string said(slip.said);
    const auto with_source = [&](std::string_view source) {
      std::string s = said;
      if (const std::size_t at = s.find("{}"); at != std::string::npos) s.replace(at, 2, source);
      return s;
    };
    const std::string input = std::string(slip.given) + "\n" + std::string(testing_support::kSlipRecord);
    const Result stdin_form = testing_support::Run({GETMNEM_BINARY, "--stdin"}, kEnv, Stdout::kPipe, input);
    const Result check = testing_support::Run({GETMNEM_BINARY, "--check", "--stdin"}, kEnv, Stdout::kPipe, input);
    {
      std::ofstream(pass_file) << slip.given << "\n";
    }
    const Result file = testing_support::Run({GETMNEM_BINARY, "--pass-file=" + pass_file}, kEnv, Stdout::kPipe,
                            testing_support::kSlipRecord);
    const Result off = testing_support::Run({GETMNEM_BINARY, "--no-mend", "--check", "--stdin"}, kEnv, Stdout::kPipe, input);
    for (const auto& [form, r, source] : {std::tuple{"--stdin", &stdin_form, "it"}, std::tuple{"--check", &check, "it"},
                                          std::tuple{"--pass-file", &file, "the pass file"}}) {
      EXPECT_EQ(r->exit_status, 3) << form << ": " << r->err;
      if (said.empty()) {
        EXPECT_EQ(r->err.find("a pass phrase "), std::string::npos) << form << ": " << r->err;
      } else {
        EXPECT_NE(r->err.find("Warning: " + with_source(source) + "; check the pass phrase"), std::string::npos)
            << form << ": " << r->err;
      }
      EXPECT_EQ(r->err.find("Noir"), std::string::npos) << form << ": " << r->err;
      EXPECT_EQ(r->err.find("noir"), std::string::npos) << form << ": " << r->err;
      EXPECT_EQ(r->err.find("NOIR"), std::string::npos) << form << ": " << r->err;
    }
    // What the given pass phrase opens, as with no search: bytes of the
    // record's length that are no mnemonic.
    EXPECT_EQ(stdin_form.out, file.out);
    EXPECT_EQ(off.exit_status, 3) << off.err;
    EXPECT_EQ(off.err.find("a pass phrase "), std::string::npos) << off.err;
  }
}

}  // namespace

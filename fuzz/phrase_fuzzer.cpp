// Fuzz target for JudgePhrase: on any text, with or without a garbled
// marker in it, the verdict is consistent with itself:
//  - a whole BIP-39 phrase has a phrase's length, an Electrum seed 12
//    words or more, and neither has a problem;
//  - a garbled part is never whole;
//  - every word a problem names by number lies inside the text's words;
//  - the same text gives the same verdict.
// Input: one byte steering the marker (its low bit: whether there is one;
// the rest: where), then the text, of which the longest prefix that is
// text is judged.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "cmd/getmnem/examine/phrase.h"
#include "cmd/getmnem/io/text.h"
#include "fuzz/fuzz_check.h"

namespace {

constexpr std::string_view kGarbled = "[garbled]";

// Every number that follows "word " in `problem` lies in 1..words.
bool NumbersInside(const std::string& problem, std::size_t words) {
  constexpr std::string_view kWord = "word ";
  for (std::size_t at = problem.find(kWord); at != std::string::npos; at = problem.find(kWord, at + 1)) {
    std::size_t k = at + kWord.size();
    std::size_t number = 0;
    bool digits = false;
    while (k < problem.size() && problem[k] >= '0' && problem[k] <= '9') {
      number = (number * 10) + static_cast<std::size_t>(problem[k] - '0');
      digits = true;
      ++k;
    }
    if (digits && (number == 0 || number > words)) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t steer = data[0];
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): fuzzer bytes as text
  std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  bytes = bytes.substr(0, getmnem::TextPrefix(bytes));
  std::string text(bytes);
  const bool marked = (steer & 1U) != 0;
  if (marked) {
    // Between two characters, never inside one.
    std::size_t at = std::min<std::size_t>(steer >> 1U, text.size());
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0U) == 0x80U) ++at;
    text.insert(at, kGarbled);
  }
  const std::string_view garbled = marked ? kGarbled : std::string_view();
  const getmnem::PhraseVerdict verdict = getmnem::JudgePhrase(text, garbled);
  switch (verdict.kind) {
    case getmnem::PhraseKind::kNone:
      FUZZ_CHECK(verdict.words == 0 && verdict.problem.empty());
      break;
    case getmnem::PhraseKind::kBIP39:
      FUZZ_CHECK(!marked);
      FUZZ_CHECK(verdict.words >= 12 && verdict.words <= 24 && verdict.words % 3 == 0);
      FUZZ_CHECK(!verdict.list.empty() && verdict.problem.empty());
      break;
    case getmnem::PhraseKind::kElectrum:
      FUZZ_CHECK(!marked);
      FUZZ_CHECK(verdict.words >= 12 && verdict.list == "English" && verdict.problem.empty());
      break;
    case getmnem::PhraseKind::kNotWhole:
      FUZZ_CHECK(verdict.words >= 1 && !verdict.list.empty() && !verdict.problem.empty());
      FUZZ_CHECK(NumbersInside(verdict.problem, verdict.words));
      break;
  }
  const getmnem::PhraseVerdict again = getmnem::JudgePhrase(text, garbled);
  FUZZ_CHECK(again.kind == verdict.kind && again.words == verdict.words && again.list == verdict.list &&
             again.problem == verdict.problem);
  return 0;
}

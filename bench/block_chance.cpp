// How often a wrong pass phrase could pass for a right one. Under a wrong
// key AES gives random bytes; this measures, for random bytes:
//  - the share of 16-byte blocks that read as text, and from it the chance
//    that a result holds two neighbouring text blocks (the block map's
//    first rule for a right key);
//  - the share of random printable texts of a block whose whole words are
//    two or more words of one list (its second rule, beside the first's
//    text), and of a block and a short last one together (its third);
//  - for each result length from 1 to 31 bytes, the share that reads as
//    text whole (which a result that short must, to open), and the share
//    of those that would be words of a list.
// Prints the figures and the false "opens" rate a record of 12 and of 24
// words meets under all three rules.
#include <cstdint>
#include <cstdio>
#include <random>
#include <utility>
#include <string>

#include "cmd/getmnem/examine/blocks.h"
#include "cmd/getmnem/examine/phrase.h"

namespace {

// NOLINTNEXTLINE(cert-msc32-c,cert-msc51-cpp,cert-err58-cpp): the same figures each run; it cannot throw
std::mt19937_64 random_bits(20261217);

void Fill(std::string& bytes) {
  for (std::size_t k = 0; k < bytes.size(); k += 8) {
    const std::uint64_t r = random_bits();
    for (std::size_t b = 0; b < 8 && k + b < bytes.size(); ++b) bytes[k + b] = static_cast<char>(r >> (8 * b));
  }
}

// Printable ASCII, as most random text blocks are.
void FillPrintable(std::string& bytes) {
  for (char& c : bytes) c = static_cast<char>(' ' + (random_bits() % 95));
}

double Share(std::uint64_t hits, std::uint64_t of) { return static_cast<double>(hits) / static_cast<double>(of); }

void PrintOneIn(const char* what, std::uint64_t hits, std::uint64_t of) {
  if (hits == 0) {
    std::printf("%-58s 0 of %llu (below 1 in %.2g)\n", what, static_cast<unsigned long long>(of),
                static_cast<double>(of));
  } else {
    std::printf("%-58s %llu of %llu, 1 in %.3g\n", what, static_cast<unsigned long long>(hits),
                static_cast<unsigned long long>(of), 1 / Share(hits, of));
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::uint64_t blocks = argc > 1 ? std::stoull(argv[1]) : 200'000'000ULL;
  const std::uint64_t texts = blocks / 20;
  const std::uint64_t per_length = blocks / 40;

  std::string block(getmnem::kBlockSize, '\0');
  std::uint64_t text = 0;
  for (std::uint64_t i = 0; i < blocks; ++i) {
    Fill(block);
    if (getmnem::ReadsAsText(block)) ++text;
  }
  PrintOneIn("random 16-byte blocks that read as text:", text, blocks);
  const double p = Share(text, blocks);

  // The second and third rules ask for words of one list in text: random
  // printable text stands for a random text block.
  std::uint64_t words = 0;
  std::uint64_t words_long = 0;
  std::string part(getmnem::kBlockSize, ' ');
  std::string longer(getmnem::kBlockSize + getmnem::kShortestCountingBlock, ' ');
  for (std::uint64_t i = 0; i < texts; ++i) {
    FillPrintable(part);
    if (getmnem::WordsOfOneList(part, false, false)) ++words;
    FillPrintable(longer);
    if (getmnem::WordsOfOneList(longer, false, true)) ++words_long;
  }
  PrintOneIn("printable blocks whose whole words are 2+ of one list:", words, texts);
  PrintOneIn("printable 24 bytes (a block and 8 more) of words of one list:", words_long, texts);
  // A share measured as 0 counts as one hit, an upper bound.
  const double q = Share(words == 0 ? 1 : words, texts);
  const double q_long = Share(words_long == 0 ? 1 : words_long, texts);

  std::printf("\n%8s %30s\n", "bytes", "random results that read whole");
  for (std::size_t n = 1; n < 2 * getmnem::kBlockSize; ++n) {
    std::string result(n, '\0');
    std::uint64_t whole = 0;
    for (std::uint64_t i = 0; i < per_length; ++i) {
      Fill(result);
      if (getmnem::MapBlocks(result).readable == getmnem::Readable::kText) ++whole;
    }
    char share[64];
    if (whole == 0) {
      std::snprintf(share, sizeof share, "below 1 in %.2g", static_cast<double>(per_length));
    } else {
      std::snprintf(share, sizeof share, "1 in %.3g", 1 / Share(whole, per_length));
    }
    std::printf("%8zu %30s\n", n, share);
  }

  std::printf("\n%8s %8s %20s %20s %20s %20s\n", "words", "blocks", "two or three blocks", "one block of words",
              "a block and the last", "any (at most 1e-9)");
  int failed = 0;
  for (const auto& [word_count, bytes] : {std::pair{12, 79}, std::pair{24, 159}}) {  // English, about
    const auto size = static_cast<std::size_t>(bytes);
    const std::size_t whole = size / getmnem::kBlockSize;
    // Two neighbouring text blocks count with words of one list in them
    // (as rare in 32 bytes as in 16, at most), or with a third.
    const double two = (static_cast<double>(whole - 1) * p * p * q) + (static_cast<double>(whole - 2) * p * p * p);
    const double one = static_cast<double>(whole) * p * q;
    const double last = size % getmnem::kBlockSize >= getmnem::kShortestCountingBlock ? p * p * q_long : 0.0;
    const double any = two + one + last;
    std::printf("%8d %8zu %15s%.2g %15s%.2g %15s%.2g %15s%.2g\n", word_count, whole, "", two, "", one, "", last, "",
                any);
    if (any > 1e-9) failed = 1;
  }
  return failed;
}

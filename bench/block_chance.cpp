// How often a wrong pass phrase could pass for a damaged record: the share
// of random 16-byte blocks (what AES gives under a wrong key) that read as
// text, and from it the chance that a result of n bytes holds two
// neighbouring text blocks somewhere, which is what the block map takes
// for a right key.
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>

#include "cmd/getmnem/blocks.h"

int main(int argc, char** argv) {
  const std::uint64_t blocks = argc > 1 ? std::stoull(argv[1]) : 200'000'000ULL;
  std::mt19937_64 random(20261217);  // NOLINT(cert-msc32-c,cert-msc51-cpp): the same figures each run
  std::string block(getmnem::kBlockSize, '\0');
  std::uint64_t text = 0;
  for (std::uint64_t i = 0; i < blocks; ++i) {
    for (std::size_t k = 0; k < block.size(); k += 8) {
      const std::uint64_t r = random();
      for (std::size_t b = 0; b < 8; ++b) block[k + b] = static_cast<char>(r >> (8 * b));
    }
    if (getmnem::ReadsAsText(block)) ++text;
  }
  const double p = static_cast<double>(text) / static_cast<double>(blocks);
  std::printf("random 16-byte blocks that read as text: %llu of %llu, 1 in %.0f\n",
              static_cast<unsigned long long>(text), static_cast<unsigned long long>(blocks), p > 0 ? 1 / p : 0.0);
  std::printf("%10s %8s %28s\n", "bytes", "blocks", "wrong key taken for damage");
  for (const std::size_t bytes : {32U, 79U, 131U, 159U, 240U, 1024U, 65536U}) {
    const std::size_t whole = bytes / getmnem::kBlockSize;
    const double pairs = whole > 1 ? static_cast<double>(whole - 1) : 0.0;
    std::printf("%10zu %8zu %21s1 in %.2g\n", bytes, whole, "", 1 / (pairs * p * p));
  }
  return 0;
}

// In-process cost of the two routines: what DecryptString costs per call
// in allocations (counted through the global operator new) and in system
// calls (the secret pool's own counters), beside what the same decode and
// decrypt cost on wiped heap memory, and a bare CFB decrypt.
#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include <nettle/aes.h>
#include <nettle/cfb.h>

#include <cstring>

#include "utils/algorithm_utils.h"
#include "utils/base64_utils.h"
#include "utils/email_utils.h"
#include "utils/secret_pool.h"

namespace {
std::atomic<std::size_t> g_allocations{0};
}  // namespace

// GCC cannot see that this new and the deletes below are a pair.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t /*size*/) noexcept { std::free(p); }

namespace {

// A well-formed text of `length` characters (a multiple of four): every
// group decodes, so the whole text is decrypted.
std::string MakeText(std::size_t length) {
  constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string text(length, 'A');
  unsigned state = 12345;
  for (char& c : text) {
    state = state * 1103515245U + 12345U;
    c = kAlphabet[(state >> 16U) % 64U];
  }
  return text;
}

constexpr std::int64_t kTwentyFourWords = 224;  // the text of a 24-word English phrase
constexpr std::int64_t kLarge = std::int64_t{128} * 1024;

void BM_DecryptString(benchmark::State& state) {
  const std::string text = MakeText(static_cast<std::size_t>(state.range(0)));
  const std::vector<std::byte> key(32, std::byte{0x61});
  { auto warm = utils::DecryptString(key, text); }  // the pool's first arena
  const std::size_t before = g_allocations.load();
  const utils::secret_pool::Counters calls = utils::secret_pool::Count();
  for (auto _ : state) {
    auto result = utils::DecryptString(key, text);
    benchmark::DoNotOptimize(result);
  }
  const auto per_call = [&state](auto n) { return static_cast<double>(n) / static_cast<double>(state.iterations()); };
  const utils::secret_pool::Counters after = utils::secret_pool::Count();
  state.counters["allocs/call"] = per_call(g_allocations.load() - before);
  state.counters["maps/call"] = per_call(after.mappings - calls.mappings);
  state.counters["mlocks/call"] = per_call(after.locks - calls.locks);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_DecryptString)->Arg(32)->Arg(kTwentyFourWords)->Arg(4096)->Arg(kLarge);

// The same work on heap memory, wiped before it is freed, with Nettle's own
// CFB: what DecryptString would cost without the pool.
void BM_DecodeAndDecryptOnTheHeap(benchmark::State& state) {
  const std::string text = MakeText(static_cast<std::size_t>(state.range(0)));
  const std::vector<std::uint8_t> key(32, 0x61);
  for (auto _ : state) {
    std::vector<char> buffer(utils::Base64URLDecodedBound(text.size()));
    const std::size_t decoded = utils::DecodeBase64URLPrefix(text, buffer.data()).decoded;
    std::vector<std::uint8_t> plain(decoded - utils::kMnemonicIVSize);
    aes256_ctx ctx;
    aes256_set_encrypt_key(&ctx, key.data());
    std::array<std::uint8_t, AES_BLOCK_SIZE> iv{};
    std::memcpy(iv.data(), buffer.data(), iv.size());
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): Nettle works on uint8_t
    const auto* cipher = reinterpret_cast<const std::uint8_t*>(buffer.data() + utils::kMnemonicIVSize);
    cfb_decrypt(&ctx, reinterpret_cast<nettle_cipher_func*>(aes256_encrypt), AES_BLOCK_SIZE, iv.data(), plain.size(),
                plain.data(), cipher);
    benchmark::DoNotOptimize(plain.data());
    explicit_bzero(plain.data(), plain.size());
    explicit_bzero(buffer.data(), buffer.size());
    explicit_bzero(&ctx, sizeof ctx);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_DecodeAndDecryptOnTheHeap)->Arg(kTwentyFourWords)->Arg(kLarge);

// A bare CFB decrypt of bytes decoded once, before the loop.
void BM_BareCFB(benchmark::State& state) {
  const std::string text = MakeText(static_cast<std::size_t>(state.range(0)));
  std::vector<char> buffer(utils::Base64URLDecodedBound(text.size()));
  const std::size_t decoded = utils::DecodeBase64URLPrefix(text, buffer.data()).decoded;
  std::vector<std::uint8_t> plain(decoded - utils::kMnemonicIVSize);
  const std::vector<std::uint8_t> key(32, 0x61);
  aes256_ctx ctx;
  aes256_set_encrypt_key(&ctx, key.data());
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): Nettle works on uint8_t
  const auto* cipher = reinterpret_cast<const std::uint8_t*>(buffer.data() + utils::kMnemonicIVSize);
  for (auto _ : state) {
    std::array<std::uint8_t, AES_BLOCK_SIZE> iv{};
    std::memcpy(iv.data(), buffer.data(), iv.size());
    cfb_decrypt(&ctx, reinterpret_cast<nettle_cipher_func*>(aes256_encrypt), AES_BLOCK_SIZE, iv.data(), plain.size(),
                plain.data(), cipher);
    benchmark::DoNotOptimize(plain.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_BareCFB)->Arg(kTwentyFourWords)->Arg(kLarge);

// The decoding alone, which DecryptString does before CFB.
void BM_DecodeBase64URL(benchmark::State& state) {
  const std::string text = MakeText(static_cast<std::size_t>(state.range(0)));
  std::vector<char> buffer(utils::Base64URLDecodedBound(text.size()));
  for (auto _ : state) {
    benchmark::DoNotOptimize(utils::DecodeBase64URLPrefix(text, buffer.data()).decoded);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_DecodeBase64URL)->Arg(kTwentyFourWords)->Arg(kLarge);

// cppcheck-suppress constParameterCallback ; the framework passes a mutable State
void BM_HashMD5(benchmark::State& state) {
  const std::string pass_phrase = "correct horse battery staple";
  for (auto _ : state) {
    auto hex = utils::HashMD5(pass_phrase);
    benchmark::DoNotOptimize(hex);
  }
}
BENCHMARK(BM_HashMD5);

}  // namespace

BENCHMARK_MAIN();

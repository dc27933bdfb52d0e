// In-process cost of the two routines, and the allocations DecryptString
// makes per call (counted through the global operator new).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "utils/algorithm_utils.h"
#include "utils/email_utils.h"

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

void BM_DecryptString(benchmark::State& state) {
  const std::string text = MakeText(static_cast<std::size_t>(state.range(0)));
  const std::vector<std::byte> key(32, std::byte{0x61});
  const std::size_t before = g_allocations.load();
  for (auto _ : state) {
    auto result = utils::DecryptString(key, text);
    benchmark::DoNotOptimize(result);
  }
  const auto allocations = static_cast<double>(g_allocations.load() - before);
  state.counters["allocs/call"] = allocations / static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_DecryptString)->Arg(32)->Arg(200)->Arg(4096)->Arg(std::int64_t{128} * 1024);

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

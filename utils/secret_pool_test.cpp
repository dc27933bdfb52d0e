#include "utils/secret_pool.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "utils/secret.h"

namespace utils {
namespace {

// `n` bytes at `address`, read through /proc/self/mem: a second view of
// the pool, which reads what memory holds whatever the pool thinks of it.
std::string ReadMemory(const char* address, std::size_t n) {
  const int fd = open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
  std::string bytes(n, '\0');
  const ssize_t got = pread(fd, bytes.data(), n, static_cast<off_t>(reinterpret_cast<std::uintptr_t>(address)));
  close(fd);
  return got == static_cast<ssize_t>(n) ? bytes : std::string();
}

// The smaps entry of the mapping that holds `address`: its size, what of it
// is in memory and what of that is locked, and its flags.
struct Mapping {
  std::size_t size_kb = 0;
  std::size_t rss_kb = 0;
  std::size_t locked_kb = 0;
  std::string flags;
};

Mapping MappingOf(const void* address) {
  const auto at = reinterpret_cast<std::uintptr_t>(address);
  std::ifstream smaps("/proc/self/smaps");
  std::string line;
  bool inside = false;
  Mapping mapping;
  while (std::getline(smaps, line)) {
    std::uintptr_t begin = 0;
    std::uintptr_t end = 0;
    char dash = 0;
    std::istringstream head(line);
    if (head >> std::hex >> begin >> dash >> end && dash == '-') {
      if (inside) break;
      inside = at >= begin && at < end;
      continue;
    }
    if (!inside) continue;
    std::istringstream field(line);
    std::string name;
    field >> name;
    if (name == "Size:") field >> mapping.size_kb;
    if (name == "Rss:") field >> mapping.rss_kb;
    if (name == "Locked:") field >> mapping.locked_kb;
    if (name == "VmFlags:") mapping.flags = line;
  }
  return mapping;
}

// Secrets of every size class and larger, made and released in a shuffled
// order, each filled to its last byte: what a released one used is wiped
// before anything else can be given its room, and a new one is all zero.
TEST(SecretPool, ReleasedSecretsAreWipedAndNewOnesAreZero) {
  std::mt19937 random(20261217);  // NOLINT(cert-msc32-c,cert-msc51-cpp): the same order each run
  std::vector<std::size_t> sizes;
  for (std::size_t size = 1; size <= 3 * secret_pool::kLargestClass; size = size * 3 + 1) sizes.push_back(size);
  for (int round = 0; round < 4; ++round) {
    std::vector<Secret> secrets;
    std::vector<std::pair<const char*, std::size_t>> places;
    for (const std::size_t size : sizes) {
      Secret secret(size);
      ASSERT_GE(secret.capacity(), size);
      EXPECT_EQ(ReadMemory(secret.data(), secret.capacity()), std::string(secret.capacity(), '\0')) << size;
      secret.resize(size);
      std::fill_n(secret.data(), size, '\x5a');
      places.emplace_back(secret.data(), size);
      secrets.push_back(std::move(secret));
    }
    std::shuffle(secrets.begin(), secrets.end(), random);
    secrets.clear();
    // A freed block of a size class holds the free list's link in its
    // first 16 bytes, and nothing else.
    for (const auto& [address, size] : places) {
      const std::string bytes = ReadMemory(address, size);
      ASSERT_EQ(bytes.size(), size);
      const std::size_t link = size > secret_pool::kLargestClass ? 0 : std::min<std::size_t>(16, size);
      EXPECT_EQ(bytes.substr(link), std::string(size - link, '\0')) << size << ", round " << round;
      EXPECT_EQ(bytes.substr(0, link).find("\x5a\x5a"), std::string::npos) << size << ", round " << round;
    }
  }
}

// A secret that gives up bytes wipes them at once, not when it ends.
TEST(SecretPool, BytesGivenUpAreWipedAtOnce) {
  Secret secret(64);
  secret.resize(64);
  std::fill_n(secret.data(), 64, '\x5a');
  secret.resize(10);
  EXPECT_EQ(ReadMemory(secret.data() + 10, 54), std::string(54, '\0'));
}

// A result made with a state behind it in one Secret: the state lies
// aligned past the result's room, and taking the result wipes the state.
TEST(SecretPool, AResultTakenFromItsStateLeavesTheStateWiped) {
  struct alignas(32) State {
    std::array<char, 40> bytes;
  };
  SecretObject<State> made(5);
  ASSERT_EQ(made.bytes().size(), 5U);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(&*made) % alignof(State), 0U);
  EXPECT_GE(reinterpret_cast<const char*>(&*made), made.bytes().data() + 5);
  made->bytes.fill('s');
  std::copy_n("hello", 5, made.bytes().data());
  const char* state = made->bytes.data();
  const Secret result = std::move(made).TakeBytes();
  EXPECT_EQ(result.view(), "hello");
  EXPECT_EQ(ReadMemory(state, 40), std::string(40, '\0'));
}

// A secret that grows by appending moves to larger memory with all it
// held, and wipes the memory it leaves.
TEST(SecretPool, AGrowingSecretKeepsItsBytesAndWipesWhatItLeaves) {
  Secret secret(16);
  std::string expected;
  const char* first = nullptr;
  for (int i = 0; i < 700; ++i) {
    const std::string piece = "piece " + std::to_string(i) + "; ";
    secret.append(piece);
    expected += piece;
    if (first == nullptr) first = secret.data();
  }
  EXPECT_GT(secret.size(), std::size_t{6} * 1024);
  EXPECT_EQ(secret.view(), expected);
  EXPECT_NE(ReadMemory(first, 8), "piece 0;") << "the first memory was not wiped";
}

// The memory a growing secret leaves holds none of its bytes: past the
// free list's link (a pointer and a flag, which overwrite the first 16
// bytes whether or not they were wiped), every byte it used is zero.
TEST(SecretPool, TheMemoryAGrowingSecretLeavesIsWiped) {
  constexpr std::size_t kLink = 16;
  Secret secret(256);
  secret.append(std::string(secret.capacity(), 'x'));
  const char* left = secret.data();
  const std::size_t used = secret.size();
  secret.append("and one byte more than it had room for");
  ASSERT_NE(secret.data(), left) << "it did not move";
  EXPECT_EQ(ReadMemory(left + kLink, used - kLink), std::string(used - kLink, '\0'));
}

// Every arena, the first and those the pool grows by, is locked, left out
// of core dumps, and the secrets in it say they are locked. An arena's
// pages are made as secrets first touch them, each locked as it is made:
// every page in memory is a locked one.
// AddressSanitizer's mlock does nothing, so nothing it runs is locked.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kLockingWorks = false;
#else
constexpr bool kLockingWorks = true;
#endif

TEST(SecretPool, GrowingPastAnArenaKeepsEverySecretLocked) {
  if (!kLockingWorks) GTEST_SKIP() << "mlock is a no-op under AddressSanitizer";
  if (geteuid() != 0) GTEST_SKIP() << "needs CAP_IPC_LOCK to lock this much";
  std::vector<Secret> secrets;
  secrets.reserve((3 * secret_pool::kArenaSize / 1024) + 1);
  for (std::size_t i = 0; i < 3 * secret_pool::kArenaSize / 1024; ++i) secrets.emplace_back(1000);
  secrets.emplace_back(2 * secret_pool::kLargestClass);
  for (Secret& secret : secrets) secret.resize(secret.capacity());
  for (Secret& secret : secrets) std::fill_n(secret.data(), secret.size(), 'x');
  for (const Secret& secret : secrets) {
    ASSERT_TRUE(secret.locked());
    const Mapping mapping = MappingOf(secret.data());
    EXPECT_GE(mapping.rss_kb * 1024, secret.capacity());
    EXPECT_EQ(mapping.locked_kb, mapping.rss_kb);
    EXPECT_NE(mapping.flags.find(" lo"), std::string::npos) << mapping.flags;
    EXPECT_NE(mapping.flags.find(" dd"), std::string::npos) << mapping.flags;
  }
}

// Making and releasing small secrets costs no system call once the pool
// has its arena.
TEST(SecretPool, SmallSecretsCostNoSystemCall) {
  { const Secret warm(100); }
  const secret_pool::Counters before = secret_pool::Count();
  for (int i = 0; i < 1000; ++i) {
    Secret secret(32 + (i % 200));
    secret.resize(secret.capacity());
  }
  const secret_pool::Counters after = secret_pool::Count();
  EXPECT_EQ(after.mappings, before.mappings);
  EXPECT_EQ(after.locks, before.locks);
}

// The pages either side of an arena are inaccessible: a run past either end
// of a secret faults instead of reading or writing what lies there.
TEST(SecretPoolDeathTest, GuardPagesFault) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Secret large(2 * secret_pool::kLargestClass);  // an arena of its own: its ends are the arena's
  volatile char* data = large.data();
  EXPECT_DEATH(data[-1] = 1, "");
  EXPECT_DEATH(data[large.capacity()] = 1, "");
}

// Drops CAP_IPC_LOCK from the calling process, so that RLIMIT_MEMLOCK holds.
bool DropLockCapability() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  std::array<__user_cap_data_struct, 2> data{};
  if (syscall(SYS_capget, &header, data.data()) != 0) return false;
  for (auto& d : data) d.effective &= ~(1U << CAP_IPC_LOCK);
  return syscall(SYS_capset, &header, data.data()) == 0;
}

// No more locked memory than is locked now (RLIMIT_MEMLOCK).
bool LimitLockingToWhatIsLocked() {
  std::ifstream status("/proc/self/status");
  std::string line;
  std::size_t locked_kb = 0;
  while (std::getline(status, line)) {
    if (line.starts_with("VmLck:")) locked_kb = std::stoul(line.substr(6));
  }
  const rlimit limit{locked_kb * 1024, locked_kb * 1024};
  return setrlimit(RLIMIT_MEMLOCK, &limit) == 0;
}

int reports = 0;
void CountReport() { ++reports; }

// Locking refused later in a process, when the pool grows past what the
// limit allows: reported once, the run goes on, and each secret knows
// whether it is locked.
TEST(SecretPool, LockingRefusedLateIsReportedOnceAndKnown) {
  if (!kLockingWorks) GTEST_SKIP() << "mlock is a no-op under AddressSanitizer";
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    secret_pool::OnLockRefused(CountReport);
    std::vector<Secret> secrets;
    secrets.emplace_back(100);  // the arena this process has, or a new one
    if (!DropLockCapability()) _exit(10);
    if (!LimitLockingToWhatIsLocked()) _exit(11);
    for (std::size_t i = 0; i < 4 * secret_pool::kArenaSize / 1000; ++i) secrets.emplace_back(1000);
    if (!secrets.front().locked()) _exit(12);
    if (secrets.back().locked()) _exit(13);
    if (reports != 1) _exit(14);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "10 capget/capset, 11 setrlimit, 12 the first not locked, 13 the last "
                                       "locked, 14 not reported once";
}

// A secret gives back its whole block wiped, even bytes past its size
// that were written through data(): the wipe does not trust the size.
TEST(SecretPool, AReleasedBlockIsWipedWhole) {
  constexpr std::size_t kLink = 16;  // the free list's link, written after the wipe
  const char* left = nullptr;
  std::size_t capacity = 0;
  {
    Secret secret(256);
    secret.append("ab");
    capacity = secret.capacity();
    std::fill(secret.data() + kLink, secret.data() + capacity, 'x');
    left = secret.data();
  }
  EXPECT_EQ(ReadMemory(left + kLink, capacity - kLink), std::string(capacity - kLink, '\0'));
}

// A report of a refused lock may itself make secrets (the command's logs
// a line): it runs outside the pool's mutex, so that it does not wait on
// itself once the process has a second thread.
std::size_t made_in_report = 0;
void ReportWithASecret() {
  Secret line(200);
  line.append("locking refused");
  made_in_report = line.size();
}

TEST(SecretPool, TheLockRefusedReportRunsOutsideThePoolsMutex) {
  if (!kLockingWorks) GTEST_SKIP() << "mlock is a no-op under AddressSanitizer";
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    alarm(10);  // a report that waits on the mutex never ends
    std::thread([] {}).join();  // the process has had a second thread: the mutex is taken from now on
    secret_pool::OnLockRefused(ReportWithASecret);
    std::vector<Secret> secrets;
    secrets.emplace_back(100);
    if (!DropLockCapability()) _exit(10);
    if (!LimitLockingToWhatIsLocked()) _exit(11);
    for (std::size_t i = 0; i < 4 * secret_pool::kArenaSize / 1000; ++i) secrets.emplace_back(1000);
    _exit(made_in_report == 15 ? 0 : 12);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "10 capget/capset, 11 setrlimit, 12 the report made no secret";
}

// Threads that make, fill and give back secrets at once each keep their
// own bytes: no block is handed to two of them, and none is lost.
TEST(SecretPool, ThreadsGetBlocksOfTheirOwn) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 3000;
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  threads.reserve(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &wrong] {
      std::mt19937 random(static_cast<unsigned>(t));
      std::vector<Secret> held;
      const char mark = static_cast<char>('a' + t);
      for (int round = 0; round < kRounds; ++round) {
        const std::size_t size = 1 + (random() % (round % 100 == 0 ? 40000 : 3000));
        Secret secret(size);
        secret.resize(size);
        std::fill_n(secret.data(), size, mark);
        held.push_back(std::move(secret));
        if (held.size() > 20) held.erase(held.begin() + static_cast<std::ptrdiff_t>(random() % held.size()));
        for (const Secret& s : held) {
          if (std::count(s.view().begin(), s.view().end(), mark) != static_cast<std::ptrdiff_t>(s.size())) ++wrong;
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace utils

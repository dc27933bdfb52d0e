#include "utils/secret_pool.h"

#include <sys/mman.h>
#include <sys/single_threaded.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cstring>  // explicit_bzero too (glibc)
#include <mutex>
#include <new>
#include <utility>

namespace utils::secret_pool {
namespace {

constexpr std::size_t kSmallestClass = 32;
constexpr std::size_t kClasses = std::countr_zero(kLargestClass) - std::countr_zero(kSmallestClass) + 1;
// Freed arenas of their own kept for reuse, the largest requests'.
constexpr std::size_t kKeptLarge = 4;

// What a freed block of a size class holds while it waits: the next one
// and whether its arena is locked. Zeroed again when it is handed out.
struct FreeBlock {
  FreeBlock* next;
  bool locked;
};
static_assert(sizeof(FreeBlock) <= kSmallestClass);

struct Pool {
  std::mutex mutex;
  std::array<FreeBlock*, kClasses> free{};
  // What is left of the newest arena, carved from the front.
  char* next = nullptr;
  char* end = nullptr;
  bool locked = false;
  std::array<Block, kKeptLarge> kept{};
  Counters counters;
};

constinit Pool pool;
std::atomic<void (*)()> lock_refused_report{nullptr};
std::atomic<bool> lock_refused{false};
// The refusal this thread met while it held the pool's mutex, reported
// once the mutex is given back.
thread_local bool refusal_to_report = false;

void ReportRefusal() noexcept {
  if (!std::exchange(refusal_to_report, false)) return;
  if (auto* report = lock_refused_report.load()) report();
}

// The pool's mutex, taken only when the process may have other threads:
// while it has one, no other can be inside the pool, nor start but from
// this one. (Once a second thread has started, glibc never says the
// process has one again.)
class Hold {
 public:
  Hold() : taken_(__libc_single_threaded == 0) {
    if (taken_) pool.mutex.lock();
  }
  ~Hold() {
    if (taken_) pool.mutex.unlock();
  }
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;
  Hold(Hold&&) = delete;
  Hold& operator=(Hold&&) = delete;

 private:
  const bool taken_;
};

std::size_t PageSize() noexcept {
  static const auto size = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  return size;
}

// Locks `size` bytes at `data` page by page as each is first touched: the
// whole range counts against RLIMIT_MEMLOCK at once, as with mlock, but only
// the pages secrets use are ever made, and each is locked as it comes to
// be. A kernel without MLOCK_ONFAULT locks (and so makes) them all.
bool Lock(char* data, std::size_t size) noexcept {
  ++pool.counters.locks;
  if (mlock2(data, size, MLOCK_ONFAULT) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  ++pool.counters.locks;
  return mlock(data, size) == 0;
}

// An arena of `size` bytes (a multiple of the page size) between two
// inaccessible guard pages, locked and left out of core dumps. Called with
// the pool's mutex held.
Block MapArena(std::size_t size) {
  const std::size_t page = PageSize();
  if (size > SIZE_MAX - (2 * page)) throw std::bad_alloc();
  void* memory = mmap(nullptr, size + (2 * page), PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ++pool.counters.mappings;
  if (memory == MAP_FAILED) throw std::bad_alloc();
  char* data = static_cast<char*>(memory) + page;
  if (mprotect(data, size, PROT_READ | PROT_WRITE) != 0) {
    (void)munmap(memory, size + (2 * page));
    throw std::bad_alloc();
  }
  (void)madvise(data, size, MADV_DONTDUMP);
  const bool locked = Lock(data, size);
  if (!locked && !lock_refused.exchange(true)) refusal_to_report = true;
  return {data, size, locked};
}

void UnmapArena(const Block& block) noexcept {
  const std::size_t page = PageSize();
  (void)munmap(block.data - page, block.capacity + (2 * page));  // which unlocks it too
  ++pool.counters.mappings;
}

std::size_t ClassOf(std::size_t size) noexcept {
  const std::size_t rounded = std::bit_ceil(std::max(size, kSmallestClass));
  return static_cast<std::size_t>(std::countr_zero(rounded) - std::countr_zero(kSmallestClass));
}

std::size_t ClassSize(std::size_t index) noexcept { return kSmallestClass << index; }

Block AllocateLarge(std::size_t size) {
  const std::size_t page = PageSize();
  if (size > SIZE_MAX - page) throw std::bad_alloc();
  const std::size_t rounded = (size + page - 1) / page * page;
  for (Block& kept : pool.kept) {
    if (kept.data != nullptr && kept.capacity >= rounded && kept.capacity / 4 <= rounded) {
      return std::exchange(kept, Block{});
    }
  }
  return MapArena(rounded);
}

void ReleaseLarge(const Block& block) noexcept {
  for (Block& kept : pool.kept) {
    if (kept.data == nullptr) {
      kept = block;
      return;
    }
  }
  // None free: the smallest kept one makes room, unless this is smaller.
  Block* smallest = pool.kept.data();
  for (Block& kept : pool.kept) {
    if (kept.capacity < smallest->capacity) smallest = &kept;
  }
  if (smallest->capacity < block.capacity) {
    UnmapArena(*smallest);
    *smallest = block;
  } else {
    UnmapArena(block);
  }
}

}  // namespace

namespace {

Block AllocateHeld(std::size_t size) {
  const Hold hold;
  if (size > kLargestClass) return AllocateLarge(size);
  const std::size_t index = ClassOf(size);
  const std::size_t room = ClassSize(index);
  if (FreeBlock* block = pool.free[index]; block != nullptr) {
    pool.free[index] = block->next;
    const bool locked = block->locked;
    // The link was no secret, and the block is handed out at once: a plain
    // memset is enough, and two stores.
    std::memset(block, 0, sizeof(FreeBlock));
    return {reinterpret_cast<char*>(block), room, locked};  // NOLINT(cppcoreguidelines-pro-type-reinterpret-cast)
  }
  if (static_cast<std::size_t>(pool.end - pool.next) < room) {
    // What is left of the old arena is too small for this class; it is
    // given to the smaller classes, largest first, so nothing is lost.
    for (std::size_t k = index; k-- > 0 && pool.next != pool.end;) {
      while (static_cast<std::size_t>(pool.end - pool.next) >= ClassSize(k)) {
        pool.free.at(k) = new (pool.next) FreeBlock{pool.free.at(k), pool.locked};
        pool.next += ClassSize(k);
      }
    }
    const Block arena = MapArena(kArenaSize);
    pool.next = arena.data;
    pool.end = arena.data + arena.capacity;
    pool.locked = arena.locked;
  }
  char* data = pool.next;
  pool.next += room;
  return {data, room, pool.locked};
}

}  // namespace

Block Allocate(std::size_t size) {
  const Block block = AllocateHeld(size);
  ReportRefusal();
  return block;
}

void Release(const Block& block) noexcept {
  if (block.data == nullptr) return;
  explicit_bzero(block.data, block.capacity);
  const Hold hold;
  if (block.capacity > kLargestClass) {
    ReleaseLarge(block);
    return;
  }
  const std::size_t index = ClassOf(block.capacity);
  pool.free.at(index) = new (block.data) FreeBlock{pool.free.at(index), block.locked};
}

void OnLockRefused(void (*report)()) noexcept { lock_refused_report.store(report); }

Counters Count() noexcept {
  const Hold hold;
  return pool.counters;
}

}  // namespace utils::secret_pool

// The locked memory every Secret is carved from: one process-wide pool of
// arenas, each mapped once between two inaccessible guard pages, locked in
// memory (each page as it is first touched: mlock2 with MLOCK_ONFAULT) so
// that it never reaches swap, and left out of core dumps
// (MADV_DONTDUMP). Secrets are carved from an arena by size class with no
// system call; a released one is wiped (the whole block) and its room
// reused. A full pool grows by another arena of the same kind; a request
// larger than a class gets an arena of its own, kept for reuse once freed.
// A freed block holds nothing but the free list's link to the next one.
// The pool is safe to use from several threads.
#pragma once

#include <cstddef>
#include <cstdint>

namespace utils::secret_pool {

struct Block {
  char* data = nullptr;
  std::size_t capacity = 0;
  bool locked = false;  // its arena is locked in memory
};

// Room for at least `size` bytes (more than 0), all of them zero. Throws
// std::bad_alloc when no memory can be mapped.
Block Allocate(std::size_t size);

// Wipes the whole of `block`, whatever of it was used, and gives it back
// to the pool.
void Release(const Block& block) noexcept;

// Called once, the first time the system refuses to lock an arena, however
// late in the process that is; outside the pool's mutex, so that it may
// itself make secrets.
void OnLockRefused(void (*report)()) noexcept;

// What the pool has cost in system calls so far, for benchmarks.
struct Counters {
  std::uint64_t mappings = 0;  // mmap and munmap calls
  std::uint64_t locks = 0;     // mlock2 and mlock calls
};
Counters Count() noexcept;

// The room an arena of the pool gives the size classes.
inline constexpr std::size_t kArenaSize = std::size_t{64} * 1024;
// The largest size class; larger requests get an arena of their own.
inline constexpr std::size_t kLargestClass = kArenaSize / 2;

}  // namespace utils::secret_pool

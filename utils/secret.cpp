#include "utils/secret.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>  // explicit_bzero too (glibc)

namespace utils {
namespace {

std::atomic<void (*)()> lock_refused_report{nullptr};
std::atomic<bool> lock_refused{false};

std::size_t PageSize() noexcept {
  static const auto size = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  return size;
}

}  // namespace

Secret::Secret(std::size_t capacity) {
  if (capacity == 0) return;
  const std::size_t page = PageSize();
  if (capacity > SIZE_MAX - page) throw std::bad_alloc();
  const std::size_t mapped = (capacity + page - 1) / page * page;
  void* memory = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) throw std::bad_alloc();
  (void)madvise(memory, mapped, MADV_DONTDUMP);
  if (mlock(memory, mapped) != 0 && !lock_refused.exchange(true)) {
    if (auto* report = lock_refused_report.load()) report();
  }
  data_ = static_cast<char*>(memory);
  mapped_ = mapped;
}

Secret& Secret::operator=(Secret&& other) noexcept {
  if (this != &other) {
    Release();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    mapped_ = std::exchange(other.mapped_, 0);
  }
  return *this;
}

void Secret::resize(std::size_t size) noexcept {
  size = std::min(size, mapped_);
  if (size < size_) explicit_bzero(data_ + size, size_ - size);
  size_ = size;
}

void Secret::append(std::string_view more) {
  if (more.empty()) return;
  if (more.size() > mapped_ - size_) {
    Secret larger(std::max(mapped_ * 2, size_ + more.size()));
    std::memcpy(larger.data_, data_, size_);
    larger.size_ = size_;
    *this = std::move(larger);  // the old memory is wiped and unmapped
  }
  std::memcpy(data_ + size_, more.data(), more.size());
  size_ += more.size();
}

void Secret::Wipe() noexcept {
  if (data_ != nullptr) explicit_bzero(data_, mapped_);
  size_ = 0;
}

void Secret::Release() noexcept {
  if (data_ == nullptr) return;
  explicit_bzero(data_, mapped_);
  (void)munmap(data_, mapped_);  // which unlocks it too
  data_ = nullptr;
  size_ = 0;
  mapped_ = 0;
}

void Secret::OnLockRefused(void (*report)()) noexcept { lock_refused_report.store(report); }

}  // namespace utils

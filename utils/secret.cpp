/*
 * Secret's memory comes from secret_pool: the constructor takes a block, append grows by building
 * a larger Secret and move-assigning it in, and Release returns the whole block, leaving the
 * Secret empty so each block has one owner.
 */
#include "utils/secret.h"

#include <algorithm>
#include <cstring>  // explicit_bzero too (glibc)

namespace utils {

Secret::Secret(std::size_t capacity) {
  // Zero capacity maps nothing, since Allocate wants more than 0.
  if (capacity == 0) return;
  const secret_pool::Block block = secret_pool::Allocate(capacity);
  data_ = block.data;
  capacity_ = block.capacity;
  locked_ = block.locked;
}

Secret& Secret::operator=(Secret&& other) noexcept {
  if (this != &other) {
    Release();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
    locked_ = std::exchange(other.locked_, false);
  }
  return *this;
}

void Secret::resize(std::size_t size) noexcept {
  size = std::min(size, capacity_);
  // Shrinking zeroes what is given up: size 64 resized to 10 wipes 54 bytes.
  if (size < size_) explicit_bzero(data_ + size, size_ - size);
  size_ = size;
}

void Secret::append(std::string_view more) {
  if (more.empty()) return;
  if (more.size() > capacity_ - size_) {
    // Growth at least doubles: capacity 32, size 30, appending 5 gives max(64, 35) = 64.
    Secret larger(std::max(capacity_ * 2, size_ + more.size()));
    std::memcpy(larger.data_, data_, size_);
    larger.size_ = size_;
    *this = std::move(larger);  // the old memory is wiped and given back
  }
  std::memcpy(data_ + size_, more.data(), more.size());
  size_ += more.size();
}

void Secret::Release() noexcept {
  if (data_ == nullptr) return;
  // The whole block is wiped: whoever wrote past size() through data() is
  // no exception.
  secret_pool::Release({data_, capacity_, locked_});
  // Cleared so the destructor does not release the block twice.
  data_ = nullptr;
  size_ = 0;
  capacity_ = 0;
  locked_ = false;
}

void Secret::OnLockRefused(void (*report)()) noexcept { secret_pool::OnLockRefused(report); }

}  // namespace utils

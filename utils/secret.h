// The one home of every secret: pass phrase copies, the input that holds a
// pass phrase or a mnemonic, the key and its schedule, the decoded buffer,
// the mnemonic, and the working state of the steps that handle them.
//
// Each Secret's memory comes from one locked pool (secret_pool.h) that holds
// nothing but secrets: locked in memory (mlock) so that it never reaches
// swap, left out of core dumps (MADV_DONTDUMP), between guard pages, and
// never unlocked while the process lives. A Secret wipes the bytes it used
// when it ends, with no system call. Routines take a Secret by value or
// return one, so that a signature says who wipes it.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>

#include "utils/secret_pool.h"

namespace utils {

class Secret {
 public:
  // No bytes and no memory.
  Secret() noexcept = default;
  // Room for at least `capacity` bytes, none of them used. Throws
  // std::bad_alloc when no memory can be mapped, as the standard
  // allocators do.
  explicit Secret(std::size_t capacity);
  Secret(Secret&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)),
        size_(std::exchange(other.size_, 0)),
        capacity_(std::exchange(other.capacity_, 0)),
        locked_(std::exchange(other.locked_, false)) {}
  Secret& operator=(Secret&& other) noexcept;
  Secret(const Secret&) = delete;
  Secret& operator=(const Secret&) = delete;
  ~Secret() {
    if (data_ != nullptr) Release();  // a moved-from Secret has nothing to give back
  }

  [[nodiscard]] char* data() noexcept { return data_; }
  [[nodiscard]] const char* data() const noexcept { return data_; }
  [[nodiscard]] std::size_t size() const noexcept { return size_; }
  [[nodiscard]] std::size_t capacity() const noexcept { return capacity_; }
  // Whether its memory is locked: false only where the system refused
  // (RLIMIT_MEMLOCK, no CAP_IPC_LOCK), which OnLockRefused reports.
  [[nodiscard]] bool locked() const noexcept { return locked_; }
  [[nodiscard]] bool empty() const noexcept { return size_ == 0; }
  [[nodiscard]] std::string_view view() const noexcept { return {data_, size_}; }
  // Explicit, so that no copy into a std::string is one careless call away.
  explicit operator std::string_view() const noexcept { return view(); }
  [[nodiscard]] std::span<const std::byte> bytes() const noexcept { return std::as_bytes(std::span(data_, size_)); }
  [[nodiscard]] char& operator[](std::size_t i) noexcept { return data_[i]; }
  [[nodiscard]] char operator[](std::size_t i) const noexcept { return data_[i]; }
  friend bool operator==(const Secret& secret, std::string_view text) noexcept { return secret.view() == text; }

  // Sets how many bytes are used, at most capacity(); bytes given up are
  // zeroed, bytes taken on are as the memory holds them (zero when new).
  void resize(std::size_t size) noexcept;
  // Appends `more`, moving to larger memory (the old wiped) when needed.
  void append(std::string_view more);
  void push_back(char c) { append(std::string_view(&c, 1)); }

  // Called once, the first time the system refuses to lock the pool's
  // memory (RLIMIT_MEMLOCK, no CAP_IPC_LOCK), however late: the secret is
  // still made, in memory that may reach swap. The command logs it; this
  // library prints nothing.
  static void OnLockRefused(void (*report)()) noexcept;

 private:
  void Release() noexcept;

  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  bool locked_ = false;
};

// A plain object (a hash or cipher state, a table of a secret's parts)
// made in a Secret of its own, zeroed, and wiped with it. It may have room
// for a result before it, so that a result and the state it is made from
// take one Secret: one allocation, one wipe.
template <typename T>
  requires std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T> && (alignof(T) <= 32)
class SecretObject {
 public:
  SecretObject() : SecretObject(0) {}
  // Room for `bytes` bytes (zero) before the object; Secret's memory is
  // aligned for any T allowed here, and the object lies aligned past them.
  explicit SecretObject(std::size_t bytes) : bytes_(bytes), memory_(At(bytes) + sizeof(T)) {
    memory_.resize(At(bytes) + sizeof(T));
    object_ = std::construct_at(static_cast<T*>(static_cast<void*>(memory_.data() + At(bytes))));
  }
  ~SecretObject() = default;  // the Secret wipes the object's bytes
  SecretObject(const SecretObject&) = delete;
  SecretObject& operator=(const SecretObject&) = delete;
  SecretObject(SecretObject&&) = delete;
  SecretObject& operator=(SecretObject&&) = delete;
  T& operator*() noexcept { return *object_; }
  const T& operator*() const noexcept { return *object_; }
  T* operator->() noexcept { return object_; }
  const T* operator->() const noexcept { return object_; }
  // The room before the object.
  [[nodiscard]] std::span<char> bytes() noexcept { return {memory_.data(), bytes_}; }
  // That room as a Secret of its own, the object wiped: the result, once
  // made. The SecretObject holds nothing after it.
  [[nodiscard]] Secret TakeBytes() && noexcept {
    memory_.resize(bytes_);
    object_ = nullptr;
    return std::move(memory_);
  }

 private:
  static constexpr std::size_t At(std::size_t bytes) noexcept { return (bytes + alignof(T) - 1) / alignof(T) * alignof(T); }

  std::size_t bytes_;
  Secret memory_;
  T* object_ = nullptr;  // in memory_
};

}  // namespace utils

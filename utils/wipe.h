// Wiping of secret material once it has been used.
//
// The compiler may drop a plain memset of memory that is never read again;
// explicit_bzero is guaranteed to happen, so every secret buffer (key text,
// key schedule, hash state, decoded and decrypted bytes) goes through here.
#pragma once

#include <string.h>  // explicit_bzero (glibc)

#include <cstddef>
#include <string>
#include <type_traits>

namespace utils {

// Zeroes the bytes of a plain object such as a cipher or hash context.
template <typename T>
  requires std::is_trivially_copyable_v<T>
void Wipe(T& object) noexcept {
  explicit_bzero(&object, sizeof object);
}

// Zeroes every byte the string's buffer holds, up to its capacity (bytes
// left there by earlier, longer contents included), then empties it.
inline void Wipe(std::string& text) noexcept {
  text.resize(text.capacity());  // never reallocates: size <= capacity
  explicit_bzero(text.data(), text.size());
  text.clear();
}

// Wipes the object it guards when the scope ends, on every path out.
template <typename T>
class WipeOnExit {
 public:
  explicit WipeOnExit(T& object) noexcept : object_(object) {}
  ~WipeOnExit() { Wipe(object_); }
  WipeOnExit(const WipeOnExit&) = delete;
  WipeOnExit& operator=(const WipeOnExit&) = delete;
  WipeOnExit(WipeOnExit&&) = delete;
  WipeOnExit& operator=(WipeOnExit&&) = delete;

 private:
  T& object_;
};

}  // namespace utils

#pragma once

#include "engine/story_file.h"

#include <algorithm>
#include <cstddef>
#include <new>
#include <utility>

namespace velmora {

// Zeroed memory for a large table read at random, in huge pages where the
// system gives them: a page walk per lookup would cost as much as the lookup.
template <typename T>
class BigArray {
 public:
  BigArray() = default;
  explicit BigArray(std::size_t n) : bytes_(std::max<std::size_t>(n * sizeof(T), 1)) {
    // Only a table of a huge page or more gains from them; a small story's
    // table keeps its small size.
    constexpr std::size_t kHuge = std::size_t{2} << 20;
    const bool huge = bytes_ >= kHuge;
    if (huge) bytes_ = (bytes_ + kHuge - 1) / kHuge * kHuge;
    void* p = AllocatePages(bytes_, huge);
    if (p == nullptr) throw std::bad_alloc();
    data_ = static_cast<T*>(p);
  }
  BigArray(BigArray&& o) noexcept : data_(std::exchange(o.data_, nullptr)), bytes_(std::exchange(o.bytes_, 0)) {}
  BigArray& operator=(BigArray&& o) noexcept {
    std::swap(data_, o.data_);
    std::swap(bytes_, o.bytes_);
    return *this;
  }
  ~BigArray() {
    if (data_ != nullptr) FreePages(data_, bytes_);
  }
  T& operator[](std::size_t i) { return data_[i]; }
  const T& operator[](std::size_t i) const { return data_[i]; }
  T* data() { return data_; }

 private:
  T* data_ = nullptr;
  std::size_t bytes_ = 0;
};

}  // namespace velmora
